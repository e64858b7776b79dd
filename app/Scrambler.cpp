/*
 * Scrambles and unscrambles text byte by byte against a repeating key, both directions sharing
 * Transform. Bytes wrap by 255 rather than 256, keeping every result byte in 1..255. ScrambleText
 * reads UTF-8 and gives one Latin-1 character per byte; UnscrambleText takes that Latin-1 form
 * back to bytes and decodes the result as UTF-8.
 */
#include "app/Scrambler.h"

#include <QByteArray>

namespace kelvara {

namespace {

enum class Direction { Scramble, Unscramble };

QByteArray Transform(const QByteArray& input, const QByteArray& key, Direction direction,
                     const std::function<void()>& yieldEachCharacter) {
    QByteArray output;
    output.reserve(input.size());
    // Advances by one per input byte and wraps at the key's length, so a three-byte key repeats
    // every third byte; an empty key adds nothing.
    qsizetype keyPosition = 0;
    for (const char byte : input) {
        if (yieldEachCharacter)
            yieldEachCharacter();
        const int code = static_cast<unsigned char>(byte);
        const int keyCode = key.isEmpty() ? 0 : static_cast<unsigned char>(key[keyPosition]);
        if (!key.isEmpty())
            keyPosition = (keyPosition + 1) % key.size();
        int value = 0;
        if (direction == Direction::Scramble) {
            // Example: byte 200 with key byte 100 gives 300, over 255, so 45; unscrambling 45
            // gives -55, under 1, so 200 again.
            value = code + keyCode;
            if (value > 255)
                value -= 255;
        } else {
            value = code - keyCode;
            if (value < 1)
                value += 255;
        }
        output.append(char(value));
    }
    return output;
}

} // namespace

QString ScrambleText(const QString& text, const QString& key,
                     const std::function<void()>& yieldEachCharacter) {
    return QString::fromLatin1(
        Transform(text.toUtf8(), key.toUtf8(), Direction::Scramble, yieldEachCharacter));
}

QString UnscrambleText(const QString& text, const QString& key,
                       const std::function<void()>& yieldEachCharacter) {
    // Characters above 255 cannot come from ScrambleText; they become "?"
    // and the result simply names no file.
    return QString::fromUtf8(
        Transform(text.toLatin1(), key.toUtf8(), Direction::Unscramble, yieldEachCharacter));
}

} // namespace kelvara
