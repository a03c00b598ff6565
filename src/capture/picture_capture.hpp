#pragma once
#include <optional>
#include <string>

#include "base/picture.hpp"
#include "capture/capture.hpp"

namespace fen {

// Stores, refreshes or drops one picture: a PNG of the whole picture and a thumbnail of at
// most 360 pixels a side in the images folder (sealed while the data key is present), and a
// row of kind "image". Takes the store lock itself.
Outcome capture_picture(const CaptureContext& app, const Picture& picture, const std::optional<std::string>& source);

// "Picture {width}×{height}".
std::string picture_preview(uint32_t width, uint32_t height);

}  // namespace fen
