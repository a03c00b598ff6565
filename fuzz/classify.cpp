// The classifier on whatever another program may put on the clipboard: the repaired and
// trimmed text the capture pipeline hands it, and the raw bytes, valid UTF-8 or not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "classify/kind.hpp"
#include "classify/secret.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::string valid = fen::make_valid_utf8(raw);
    for (std::string_view text : {fen::trim(valid), raw}) {
        (void)fen::detect_kind(text);
        (void)fen::detect_secret(text);
    }
    return 0;
}
