/*
 * Translates the engine's failure kinds into the line numbers the window's reports quote, one
 * switch per kind. A write failure's line depends on the output format, so it goes through
 * WriteLineFor. Any value the switches do not name, ConversionStage::None and OutputFormat::None
 * included, falls through to 0.
 */
#include "app/ReportLines.h"

namespace kelvara {

namespace {

int WriteLineFor(OutputFormat format) {
    switch (format) {
    case OutputFormat::Bmp:
        return 174;
    case OutputFormat::Jpeg:
        return 178;
    case OutputFormat::Gif:
        return 182;
    case OutputFormat::Png:
        return 186;
    case OutputFormat::Tiff:
        return 190;
    case OutputFormat::Webp:
        return kWebpWriteLine;
    case OutputFormat::None:
        break;
    }
    // Reached for OutputFormat::None and for any value outside the enumeration.
    return 0;
}

} // namespace

int ReportLineFor(ConversionStage stage, OutputFormat format) {
    switch (stage) {
    case ConversionStage::Load:
        return kLoadLine;
    case ConversionStage::Canvas:
        return kCanvasSizeLine;
    case ConversionStage::Write:
        return WriteLineFor(format);
    case ConversionStage::None:
        break;
    }
    return 0;
}

int ReportLineFor(FolderAddFailure failure) {
    switch (failure) {
    case FolderAddFailure::ListFiles:
        return 122;
    case FolderAddFailure::ReadAttributes:
        return 136;
    }
    return 0;
}

QString FolderWalkLocation() {
    // Returned exactly as quoted, trailing blank included.
    return QStringLiteral("in Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 ");
}

} // namespace kelvara
