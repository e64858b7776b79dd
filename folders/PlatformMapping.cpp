/*
 * Maps between Qt strings and the platform's UTF-8 byte paths, checks path and name lengths, and
 * builds an attribute word from stat results. ReadAttributeWord reads the status of a path itself
 * and of its link target, then passes both, with the last name, to AttributeWordFromStatus.
 */
#include "folders/PlatformMapping.h"

#include <QStringDecoder>

#include <climits>

namespace kelvara {

namespace {

QString LastName(const QString& path) {
    qsizetype end = path.size();
    // Trailing separators are skipped first, so "/a/b//" gives "b".
    while (end > 0 && path[end - 1] == u'/')
        --end;
    const qsizetype start = path.lastIndexOf(u'/', end - 1) + 1;
    return path.mid(start, end - start);
}

bool IsHiddenName(const QString& name) {
    return name.startsWith(u'.') && name != u"." && name != u"..";
}

} // namespace

std::optional<QByteArray> EncodePlatformPath(const QString& path) {
    // A NUL would end the byte path early in the system calls, and unpaired surrogates have no
    // UTF-8 form, so both give no path.
    if (path.contains(QChar(0)) || !path.isValidUtf16())
        return std::nullopt;
    return path.toUtf8();
}

std::optional<QString> DecodePlatformName(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString name = decoder.decode(bytes);
    // Invalid UTF-8 gives no name, so callers skip the entry instead of listing a mangled name.
    if (decoder.hasError())
        return std::nullopt;
    return name;
}

bool FitsPathLimit(const QString& path) {
    const auto encoded = EncodePlatformPath(path);
    // The limit counts bytes, not characters, and leaves room for the terminating NUL; a name of
    // 100 "é" is 200 bytes.
    return encoded && encoded->size() < PATH_MAX;
}

bool FitsNameLimit(const QString& name) {
    const auto encoded = EncodePlatformPath(name);
    return encoded && encoded->size() <= NAME_MAX;
}

bool IsRootFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    // Any run of separators, such as "//", is the root; the empty string is not.
    for (QChar c : path) {
        if (c != u'/')
            return false;
    }
    return true;
}

std::optional<int> ReadAttributeWord(const QString& path) {
    const auto encoded = EncodePlatformPath(path);
    if (!encoded || encoded->isEmpty())
        return std::nullopt;

    struct stat own {};
    if (::lstat(encoded->constData(), &own) != 0)
        return std::nullopt;

    struct stat target = own;
    // A dangling link still has a word of its own; it is just neither
    // folder nor file.
    if (S_ISLNK(own.st_mode) && ::stat(encoded->constData(), &target) != 0)
        target = own;
    return AttributeWordFromStatus(LastName(path), own, target);
}

int AttributeWordFromStatus(const QString& lastName, const struct stat& own,
                            const struct stat& target) {
    int word = 0;
    if (S_ISLNK(own.st_mode))
        word |= kAttributeAlias;
    if (S_ISDIR(target.st_mode))
        word |= kAttributeFolder;
    else if (S_ISREG(target.st_mode))
        word |= kAttributeArchive;
    // Read-only is set only for regular files whose owner lacks write permission.
    if (S_ISREG(target.st_mode) && (target.st_mode & S_IWUSR) == 0)
        word |= kAttributeReadOnly;
    if (IsHiddenName(lastName)) {
        word |= kAttributeHidden;
        // A hidden folder also gets the system bit, while a hidden file gets only the hidden bit.
        if (S_ISDIR(target.st_mode))
            word |= kAttributeSystem;
    }
    return word;
}

} // namespace kelvara
