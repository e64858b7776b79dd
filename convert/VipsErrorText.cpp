/*
 * Turns the imaging library's error text into one plain report per file, and keeps one file's
 * failure text from mixing with another's. LoadFailureText picks a sentence by matching known
 * phrases and adds the library's own lines, each kept once. One process-wide gate, with a single
 * mutex and condition variable, is shared by LibraryWork and LibraryWorkAlone. It lets any number
 * of ordinary scopes in at once, but admits an alone scope only when none are inside. A
 * thread-local depth makes nested scopes on one thread do nothing.
 */
#include "convert/VipsErrorText.h"

#include "convert/InputFile.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <vips/vips8>

#include <condition_variable>
#include <mutex>

namespace kelvara {

namespace {

// Newlines become "; " so a multi-line buffer fits on one report line; text that is empty after
// trimming gets a fixed reason.
QString TidyMessage(const char* text) {
    QString message = QString::fromUtf8(text).trimmed();
    message.replace(QLatin1Char('\n'), QLatin1String("; "));
    if (message.isEmpty())
        message = QStringLiteral("the imaging library failed without giving a reason");
    return message;
}

// Work waiting to run alone goes first, so a steady stream of files cannot
// keep a failed one waiting until the end of the batch.
struct LibraryGate {
    std::mutex mutex;
    std::condition_variable changed;
    int workInside = 0;
    // While this is nonzero, new LibraryWork is kept out even though work is still inside, so a
    // waiting alone scope gets in once the current work drains.
    int aloneWaiting = 0;
    bool aloneInside = false;
};

// A function-local static is built once, on first use, even when several threads reach it at the
// same time.
LibraryGate& Gate() {
    static LibraryGate gate;
    return gate;
}

// Counts the scopes of either kind this thread holds; only the outermost one touches the gate.
thread_local int scopeDepth = 0;

constexpr qsizetype kMaxDetailLength = 240;

// The library's lines, each once (lines that differ only in their numbers,
// such as one "bad seek to N" per strip, count as one), joined and cut short.
QString LibraryDetail(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QStringList kept;
    QSet<QString> seen;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // The library's name for the source it read from says nothing here.
        line = line.trimmed().remove(QLatin1String("source_custom: "));
        if (line.endsWith(QLatin1String("unable to open source for input")))
            continue;
        if (line.endsWith(QLatin1Char(':')))
            line.chop(1);
        QString key = line;
        // Example: "bad seek to 4096" and "bad seek to 8192" both give the key "bad seek to #", so
        // only the first is kept.
        key.replace(digits, QStringLiteral("#"));
        if (line.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        kept << line;
    }
    QString detail = kept.join(QStringLiteral("; "));
    if (detail.size() > kMaxDetailLength)
        detail = detail.left(kMaxDetailLength - 1).trimmed() + QChar(0x2026);
    return detail;
}

bool ContainsAny(const QString& text, std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases) {
        if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The order of the checks decides the sentence: a text holding both "out of memory" and
// "truncated" is reported as a memory failure.
QString PlainSentence(const QString& text) {
    if (ContainsAny(text, {"out of memory", "unable to allocate", "insufficient memory",
                           "not enough memory", "memory allocation"}))
        return QStringLiteral("not enough memory for this picture");
    if (ContainsAny(text, {"premature end", "unexpected end", "end of file", "truncated",
                           "not enough data", "out of data", "short read", "unexpected eof",
                           "ends early", "insufficient data", "bad seek", "seek error"}))
        return QStringLiteral("the file ends before its picture data does: cut short or "
                              "damaged");
    if (ContainsAny(text, {"crc", "checksum", "adler", "incorrect data check"}))
        return QStringLiteral("the picture data is damaged: a checksum does not match");
    if (ContainsAny(text, {"no frames"}))
        return QStringLiteral("the file holds no picture: it has no frames");
    if (ContainsAny(text, {"unsupported", "not supported", "not implemented", "cannot handle",
                           "can't handle", "can not handle", "not handled"}))
        return QStringLiteral("the file uses a variant of its format this program does not "
                              "read");
    if (text.trimmed().isEmpty())
        return QStringLiteral("the picture cannot be decoded: a damaged file, or a variant of "
                              "its format this program does not read");
    return QStringLiteral("the picture data is damaged");
}

} // namespace

QString LoadFailureText(const QString& libraryText) {
    const QString sentence = PlainSentence(libraryText);
    const QString detail = LibraryDetail(libraryText);
    return detail.isEmpty() ? sentence : QStringLiteral("%1 (%2)").arg(sentence, detail);
}

QString LoadFailureText(const vips::VError& error, const InputFile* input) {
    // The text is copied before the shared buffer is cleared. A failed read of the input file is
    // reported in place of the decoder's text.
    const QString libraryText = QString::fromUtf8(error.what());
    vips_error_clear();
    if (input && input->readError() != 0)
        return input->readFailure();
    return LoadFailureText(libraryText);
}

QString MessageFromVipsError(const vips::VError& error) {
    const QString message = TidyMessage(error.what());
    vips_error_clear();
    return message;
}

QString TakeVipsErrorMessage() {
    char* text = vips_error_buffer_copy();
    const QString message = TidyMessage(text);
    g_free(text);
    return message;
}

LibraryWork::LibraryWork() {
    // Only the outermost scope waits. It stays out while an alone scope is inside or waiting.
    if (scopeDepth++ > 0)
        return;
    LibraryGate& gate = Gate();
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return !gate.aloneInside && gate.aloneWaiting == 0; });
    ++gate.workInside;
}

LibraryWork::~LibraryWork() {
    if (--scopeDepth > 0)
        return;
    LibraryGate& gate = Gate();
    {
        std::lock_guard lock(gate.mutex);
        --gate.workInside;
    }
    // Wakes every waiter, so a waiting alone scope can see that workInside has reached zero.
    gate.changed.notify_all();
}

LibraryWorkAlone::LibraryWorkAlone() {
    // Because the depth check comes first, a thread still inside LibraryWork returns here at once
    // and gets no exclusive access.
    if (scopeDepth++ > 0)
        return;
    LibraryGate& gate = Gate();
    std::unique_lock lock(gate.mutex);
    // Counted before the wait, so new LibraryWork stays out from now on; a second alone scope
    // waits until aloneInside is false again.
    ++gate.aloneWaiting;
    gate.changed.wait(lock, [&] { return !gate.aloneInside && gate.workInside == 0; });
    --gate.aloneWaiting;
    gate.aloneInside = true;
    vips_error_clear(); // lines other threads left before they finished
}

LibraryWorkAlone::~LibraryWorkAlone() {
    if (--scopeDepth > 0)
        return;
    LibraryGate& gate = Gate();
    {
        std::lock_guard lock(gate.mutex);
        gate.aloneInside = false;
    }
    // Waiting alone scopes still hold aloneWaiting above zero, so they get in before ordinary work
    // does.
    gate.changed.notify_all();
}

} // namespace kelvara
