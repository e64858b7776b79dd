/*
 * Cuts the name at its last blank at least once, repeating while over 40 characters; a name
 * without a blank stays whole.
 */
#include "app/ShortTitle.h"

namespace kelvara {

QString ShortTitle(const QString& productName) {
    QString title = productName;
    do {
        const qsizetype lastBlank = title.lastIndexOf(u' ');
        if (lastBlank < 0)
            break;
        title.truncate(lastBlank);
    } while (title.size() > 40);
    return title;
}

} // namespace kelvara
