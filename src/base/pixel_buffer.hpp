#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fen {

// Sizes a buffer for a picture's worth of bytes. Memory the process has not touched before
// costs a page fault per 4 KiB page on first use, which in a virtual machine comes to 25 ms
// and more for the 8 MB of a full-HD picture's pixels; a large buffer therefore asks the
// kernel for 2 MiB pages (transparent huge pages, given on request by default), which cuts that
// to about a millisecond. Where the kernel has none to give, the buffer is an ordinary one.
void size_pixel_buffer(std::vector<uint8_t>& buffer, size_t size);

}  // namespace fen
