#pragma once
#include <cstdint>
#include <vector>

namespace fen {

// A picture as 8-bit RGBA pixels, rows from top to bottom, width × height × 4 bytes.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    bool operator==(const Picture&) const = default;
};

}  // namespace fen
