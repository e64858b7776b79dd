#pragma once

#include <cstddef>

#include <sys/types.h>

namespace kelvara {

// Writes all `size` bytes to `descriptor` at its position, going on after a
// short write or a signal. False with the failure's errno in `errorNumber`.
bool WriteAll(int descriptor, const void* data, size_t size, int* errorNumber);

// The same at `offset`, leaving the descriptor's position alone.
bool WriteAllAt(int descriptor, const void* data, size_t size, off_t offset, int* errorNumber);

} // namespace kelvara
