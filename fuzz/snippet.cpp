// Snippet expansion on any body and clipboard text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/clock.hpp"
#include "store/expand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte 0 (when present) splits the body from the clipboard text.
    auto split = input.find('\0');
    std::string_view body = input.substr(0, split);
    std::string_view clipboard = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    fen::LocalTime when{2025, 12, 6, 14, 5, 9, 6};
    (void)fen::expand_snippet(body, when, clipboard);
    return 0;
}
