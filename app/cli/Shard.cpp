/*
 * Parses "K/N" with at most nine digits on each side, which keeps toInt within int. It refuses
 * zero and any K above N: "3/2" and "0/4" give nothing.
 */
#include "app/cli/Shard.h"

#include <QRegularExpression>

namespace kelvara {

std::optional<Shard> ShardFromText(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int index = match.captured(1).toInt();
    const int count = match.captured(2).toInt();
    if (index < 1 || count < 1 || index > count)
        return std::nullopt;
    return Shard{index, count};
}

} // namespace kelvara
