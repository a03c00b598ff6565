#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/picture.hpp"
#include "store/capture.hpp"

namespace fen {

struct App;

// Stores, refreshes or drops one picture: a PNG of the whole picture and a thumbnail of at
// most 360 pixels a side in the images folder (sealed while the data key is present), and a
// row of kind "image". Takes the store lock itself. `digest` is the plain digest of the pixels
// when the caller has it already (the watcher does), saving a second pass over them.
Outcome capture_picture(App& app, const Picture& picture, const std::optional<std::string>& source,
                        std::string_view digest = {});

// "Picture {width}×{height}".
std::string picture_preview(uint32_t width, uint32_t height);

}  // namespace fen
