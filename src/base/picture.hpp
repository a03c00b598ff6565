#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fen {

// A picture as 8-bit RGBA pixels, rows from top to bottom, width × height × 4 bytes.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    // A PNG that decodes to exactly these pixels, when the picture came as one (the
    // clipboard's, or a stored picture file): stored or offered as it is instead of being
    // encoded again. Empty otherwise. Not part of what the picture is: equality compares the
    // pixels only.
    std::vector<uint8_t> png{};
    // What the decoder of a copied picture worked out alongside the pixels, so that capture
    // need not make it afterwards: the SHA-256 of rgba in hexadecimal (else empty) and the
    // picture scaled to thumbnail size (else null). Whoever changes the pixels clears both.
    std::string digest{};
    std::shared_ptr<const Picture> thumbnail{};

    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && rgba == other.rgba;
    }
};

}  // namespace fen
