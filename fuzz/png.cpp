// The PNG decoder on any bytes: picture files in the data folder may be damaged or replaced.
#include <cstddef>
#include <cstdint>
#include <span>

#include "store/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = fen::decode_png(std::span<const uint8_t>(data, size));
    if (picture) {
        // A decoded picture is always whole RGBA rows.
        if (picture->rgba.size() != uint64_t(picture->width) * picture->height * 4) __builtin_trap();
    }
    return 0;
}
