#pragma once

#include <QByteArray>
#include <QString>

namespace kelvara {

// File names are bytes; Qt's own conversion reads them as UTF-8 and turns
// every byte that is not valid UTF-8 into U+FFFD, so such a name no longer
// reaches its file. These two keep the bytes: a byte that is not part of
// valid UTF-8 becomes the lone surrogate U+DC00 + byte (which no valid UTF-8
// text decodes to) and turns back into that byte, so bytes -> text -> bytes
// gives the bytes back for any name.
QString FileNameFromBytes(const QByteArray& bytes);
QByteArray FileNameBytes(const QString& name);

// True when `name` holds no kept byte, so Qt's own file functions reach the
// same file as FileNameBytes().
bool IsPlainUnicodeName(const QString& name);

} // namespace kelvara
