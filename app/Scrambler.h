#pragma once

#include <QString>

#include <functional>

namespace kelvara {

// The key the sample list is stored under.
inline const QString kSampleListKey = QStringLiteral("quorvant");

// Scrambles text byte by byte with a repeating key: each byte of the text's
// UTF-8 form gets the key byte added, and 255 (not 256) taken off when the
// sum passes 255, so every byte of the result lies in 1..255. The result
// holds one character per scrambled byte (codes 1 to 255), which the
// settings store keeps and gives back unchanged, so any path, also one
// outside ASCII, reads back byte for byte.
//
// yieldEachCharacter, when given, runs once per byte (the window lets its
// events run there).
QString ScrambleText(const QString& text, const QString& key,
                     const std::function<void()>& yieldEachCharacter = {});

// The inverse: subtracts the key and adds 255 back below 1.
QString UnscrambleText(const QString& text, const QString& key,
                       const std::function<void()>& yieldEachCharacter = {});

} // namespace kelvara
