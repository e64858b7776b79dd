#pragma once

#include <QString>

namespace kelvara {

class InputFile;

// Why a PNG that the imaging library could not read is damaged, told from
// its chunks, since the library says only "libpng read error" whatever the
// fault: a chunk that runs past the end of the file (cut short), a chunk
// whose checksum does not match its bytes, no end chunk. When the chunks
// are sound the fault lies in the picture data itself and `libraryFailure`
// is given back. Reads the whole file: run it only after a failure.
QString PngStructureFailure(const InputFile& input, const QString& libraryFailure);

} // namespace kelvara
