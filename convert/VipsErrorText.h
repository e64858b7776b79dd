#pragma once

#include <QString>

namespace vips {
class VError;
}

namespace kelvara {

class InputFile;

// The message a failed libvips call left, trimmed, for one file's report.
// The library's error buffer is shared by all threads, so it is cleared right
// away to keep this file's text out of the next file's report.
QString MessageFromVipsError(const vips::VError& error);

// Same, for a failed call of the C interface: takes and clears the buffer.
QString TakeVipsErrorMessage();

// Why a picture could not be read, in one plain sentence about the file
// (cut short, damaged, a variant not read, not enough memory), with the
// library's own text once after it as a detail: repeated lines (libtiff
// repeats its warnings, one "bad seek" per strip) kept once, the whole
// detail kept short. A failed read of `input` is reported as that instead,
// whatever the decoder made of it. Clears the library's error buffer.
QString LoadFailureText(const vips::VError& error, const InputFile* input);

// The same for a text the library left.
QString LoadFailureText(const QString& libraryText);

// The library keeps one error buffer for the whole process, and a pipeline
// raises its errors on the library's own worker threads, so while several
// files are converted at once a failing file's message may hold another
// file's lines, or lose its own to another thread that cleared the buffer.
// Work that calls the library runs inside a LibraryWork scope (any number at
// once). A failed file is then tried once more inside a LibraryWorkAlone
// scope, which waits until no other work is inside the library and keeps new
// work out meanwhile, so the message that try leaves is that file's alone.
// Scopes nest on one thread (an inner one does nothing); a thread must leave
// its LibraryWork before it asks to work alone.
class LibraryWork {
public:
    LibraryWork();
    ~LibraryWork();
    LibraryWork(const LibraryWork&) = delete;
    LibraryWork& operator=(const LibraryWork&) = delete;
};

class LibraryWorkAlone {
public:
    LibraryWorkAlone();
    ~LibraryWorkAlone();
    LibraryWorkAlone(const LibraryWorkAlone&) = delete;
    LibraryWorkAlone& operator=(const LibraryWorkAlone&) = delete;
};

// Runs `attempt` alongside other work; when `failedThroughLibrary` says its
// result is a failure whose message may come from the library, runs it once
// more alone and gives that result (which may also be a success, when the
// first failure was passing, such as a disk that had filled up for a moment).
template <typename Attempt, typename FailedThroughLibrary>
auto WithOwnLibraryMessage(Attempt attempt, FailedThroughLibrary failedThroughLibrary) {
    {
        LibraryWork work;
        auto result = attempt();
        if (!failedThroughLibrary(result))
            return result;
    }
    LibraryWorkAlone alone;
    return attempt();
}

} // namespace kelvara
