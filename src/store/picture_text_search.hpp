#pragma once
// Search over the words recognised in pictures, joined with the search over clip texts.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/clip_row.hpp"
#include "store/query.hpp"
#include "store/store.hpp"

namespace fen {

// How the texts are matched: through their full-text index (the vault is off), or opened in
// memory (the vault is on; nothing matches while it is locked).
enum class PictureSearch { Index, Memory };

// A picture whose recognised text holds every search word.
struct PictureMatch {
    int64_t id = 0;
    bool pinned = false;
    int64_t usedAt = 0;
    std::string excerpt;
};

// The first `count` matching pictures that pass the filters, in history order.
Result<std::vector<PictureMatch>> picture_text_matches(Store& store, const Filters& filters, std::string_view text,
                                                       PictureSearch how, uint32_t count);

// The page of a search with the pictures whose recognised text matches joined in, in history
// order, each such picture with its excerpt and `inPicture` set. `clip_page` gives a page of
// the search over clip texts (limit, offset); when no picture matches it is asked for exactly
// this page, so a search that finds no picture costs what it cost before.
using ClipPage = std::function<Result<std::vector<ClipRow>>(uint32_t limit, uint32_t offset)>;
Result<std::vector<ClipRow>> search_with_pictures(Store& store, const Filters& filters, std::string_view text,
                                                  uint32_t limit, uint32_t offset, PictureSearch how,
                                                  const ClipPage& clip_page);

}  // namespace fen
