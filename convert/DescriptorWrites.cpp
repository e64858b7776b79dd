/*
 * Writes a whole buffer to a file descriptor, either at its current position or at a given offset.
 * Both share one loop that keeps calling a small write lambda until every byte is out.
 */
#include "convert/DescriptorWrites.h"

#include <cerrno>

#include <unistd.h>

namespace kelvara {

namespace {

// `writeSome(bytes, count, done)` writes part of what is left, as write(2).
template <typename WriteSome>
bool WriteEach(const void* data, size_t size, int* errorNumber, WriteSome writeSome) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        // `done` is passed so the positioned write can aim at offset + done; the plain write
        // ignores it, since the descriptor's own position moves on by itself.
        const ssize_t written = writeSome(bytes + done, size - done, done);
        if (written < 0) {
            // An interrupted call is tried again with the same remaining bytes; any other error
            // ends the write.
            if (errno == EINTR)
                continue;
            *errorNumber = errno;
            return false;
        }
        done += size_t(written);
    }
    return true;
}

} // namespace

bool WriteAll(int descriptor, const void* data, size_t size, int* errorNumber) {
    return WriteEach(data, size, errorNumber,
                     [descriptor](const unsigned char* bytes, size_t count, size_t) {
                         return ::write(descriptor, bytes, count);
                     });
}

bool WriteAllAt(int descriptor, const void* data, size_t size, off_t offset, int* errorNumber) {
    return WriteEach(data, size, errorNumber,
                     [descriptor, offset](const unsigned char* bytes, size_t count, size_t done) {
                         return ::pwrite(descriptor, bytes, count, offset + off_t(done));
                     });
}

} // namespace kelvara
