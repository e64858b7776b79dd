#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kelvara {

struct MeasuredSize {
    bool ok = false;
    int width = 0;
    int height = 0;
    QString message; // why the picture cannot be measured, when !ok
};

// The picture's pixel size as a viewer shows it (turned upright by its EXIF
// orientation), from its header only: no pixel is decoded, so measuring costs
// about the same for a photo as for an icon.
MeasuredSize MeasurePicture(const QString& path);

// Measures every path, `workers` files at a time (0 or less: one per core).
// The result has one entry per path, in the same order.
std::vector<MeasuredSize> MeasurePictures(const QStringList& paths, int workers = 0);

// Same, handing each size over as soon as it is known, on the worker thread
// that measured it; `onMeasured` must be safe to call from several threads.
void MeasurePictures(const QStringList& paths, int workers,
                     const std::function<void(qsizetype index, const MeasuredSize&)>& onMeasured);

} // namespace kelvara
