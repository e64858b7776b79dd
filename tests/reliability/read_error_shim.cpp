// Loaded into the batch child with LD_PRELOAD: every read() or pread() of the
// file whose path ends in $KELVARA_READ_ERROR_FILE fails with EIO once it
// would reach byte $KELVARA_READ_ERROR_AFTER, as a failing disk or a network
// file system that drops out does. Every other read goes to the C library
// untouched.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

bool IsTheFailingFile(int descriptor) {
    const char* suffix = std::getenv("KELVARA_READ_ERROR_FILE");
    if (!suffix || !*suffix)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    const size_t suffixLength = std::strlen(suffix);
    return length > 0 && size_t(length) >= suffixLength &&
           std::memcmp(path + length - ssize_t(suffixLength), suffix, suffixLength) == 0;
}

// True when reading `count` bytes at `position` of `descriptor` must fail.
bool Fails(int descriptor, off_t position, size_t count) {
    if (position < 0 || !IsTheFailingFile(descriptor))
        return false;
    const char* after = std::getenv("KELVARA_READ_ERROR_AFTER");
    return position + off_t(count) > off_t(std::atoll(after ? after : "0"));
}

} // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
    static const auto realRead = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (Fails(descriptor, ::lseek(descriptor, 0, SEEK_CUR), count)) {
        errno = EIO;
        return -1;
    }
    return realRead(descriptor, buffer, count);
}

extern "C" ssize_t pread(int descriptor, void* buffer, size_t count, off_t position) {
    static const auto realPread = reinterpret_cast<PreadFunction>(::dlsym(RTLD_NEXT, "pread"));
    if (Fails(descriptor, position, count)) {
        errno = EIO;
        return -1;
    }
    return realPread(descriptor, buffer, count, position);
}

extern "C" ssize_t pread64(int descriptor, void* buffer, size_t count, off_t position) {
    static const auto realPread = reinterpret_cast<PreadFunction>(::dlsym(RTLD_NEXT, "pread64"));
    if (Fails(descriptor, position, count)) {
        errno = EIO;
        return -1;
    }
    return realPread(descriptor, buffer, count, position);
}
