#pragma once
// This computer's rows as both directions of a sync pass find them. The caller holds the store
// lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/folders.hpp"
#include "store/snippets.hpp"
#include "store/store.hpp"

namespace fen {

// A text clip's sync id: "t:" and the digest of its text.
std::string text_uid(std::string_view text);
// The hash this computer's row of that content has: the plain form, or keyed by the vault.
std::string local_hash_of(Store& store, const std::string& uid);
Result<std::optional<Folder>> local_folder(Store& store, int64_t id);
Result<std::optional<Snippet>> local_snippet(Store& store, int64_t id);

// The subfolder of a computer's that holds its formats in files of their own.
constexpr std::string_view kFormatsFolder = "formats";

}  // namespace fen
