#pragma once
#include <span>
#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/picture.hpp"
#include "capture/capture.hpp"

namespace fen {

// The work on a picture that needs nothing from the store: its thumbnail's PNG, and the whole
// picture's PNG encoding when it did not come as a PNG. Started at once on threads of its own,
// so that it can run while the caller still works out the digest and screens the change.
// Dropping it stops the encoding and waits for both. The picture must outlive it.
class PictureWork {
public:
    explicit PictureWork(const Picture& picture);
    ~PictureWork();
    PictureWork(const PictureWork&) = delete;
    PictureWork& operator=(const PictureWork&) = delete;

    // The encoding, or empty when the picture came as a PNG; waits for it. Once only.
    Result<std::vector<uint8_t>> encoding();
    // The thumbnail's PNG; waits for it. Once only.
    Result<std::vector<uint8_t>> thumbnail();

private:
    std::atomic<bool> stop_{false};
    std::future<Result<std::vector<uint8_t>>> encoding_;
    std::future<Result<std::vector<uint8_t>>> thumbnail_;
};

// Stores, refreshes or drops one picture: a PNG of the whole picture and a thumbnail of at
// most 360 pixels a side in the images folder (sealed while the data key is present), and a
// row of kind "image". Takes the store lock itself. `digest` is the plain digest of the pixels
// when the caller has it already (the watcher does), saving a second pass over them; `work`
// the picture's work when the caller has started it, else it is started here. `formats` are
// kept beside it (a browser's text/html of a copied picture), the newest on a refresh.
Outcome capture_picture(const CaptureContext& app, const Picture& picture,
                        const std::optional<std::string>& source, std::string_view digest = {}, PictureWork* work = nullptr,
                        std::span<const ClipFormat> formats = {});


}  // namespace fen
