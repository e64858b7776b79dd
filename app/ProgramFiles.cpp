#include "app/ProgramFiles.h"

#include "app/ErrorReport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>

namespace kelvara {

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).lastModified().isValid();
}

namespace {

// A .CUR file is an icon directory whose type word is 2; the two words that
// hold planes and bit count in an icon hold the hot spot instead.
QPoint CursorHotSpot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray head = file.read(22);
    if (head.size() < 22 || qFromLittleEndian<quint16>(head.constData() + 2) != 2)
        return {0, 0};
    return {qFromLittleEndian<quint16>(head.constData() + 10),
            qFromLittleEndian<quint16>(head.constData() + 12)};
}

} // namespace

QCursor LoadPointerImage(const QString& path, qreal scale) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        throw StepFailure(QStringLiteral("Invalid picture: ") + reader.errorString());
    QPoint hotSpot = CursorHotSpot(path);
    if (scale > 1.0) {
        // Whole multiples keep the drawing's hard edges; others are smoothed.
        const bool whole = qFuzzyCompare(scale, qRound(scale) * 1.0);
        image = image.scaled(qRound(image.width() * scale), qRound(image.height() * scale),
                             Qt::IgnoreAspectRatio,
                             whole ? Qt::FastTransformation : Qt::SmoothTransformation);
        hotSpot = QPoint(qRound(hotSpot.x() * scale), qRound(hotSpot.y() * scale));
    }
    return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}

qreal PointerScale(qreal devicePixelRatio, int desktopPointerSize) {
    return std::max({1.0, devicePixelRatio, desktopPointerSize / 32.0});
}

int DesktopPointerSize() {
    bool ok = false;
    const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE", &ok);
    return ok && size > 0 && size <= 512 ? size : 0;
}

} // namespace kelvara
