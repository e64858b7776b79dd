#pragma once

#include <QString>

namespace kelvara {

// The application title used as the caption of notices: the product name
// cut at its last blank, again and again, until it is at most 40
// characters long (cut at least once). A name without a blank is used
// whole.
QString ShortTitle(const QString& productName);

} // namespace kelvara
