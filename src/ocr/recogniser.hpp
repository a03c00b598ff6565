#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/picture.hpp"

namespace fen {

// Pictures with more pixels than this are not read: recognition would take minutes and
// hundreds of megabytes, and a screenshot of even a large screen is well below it.
constexpr uint64_t kMaxRecognisedPixels = 40'000'000;

// Finds the words in a picture. One picture at a time, on the thread that calls it.
class Recogniser {
public:
    virtual ~Recogniser() = default;
    // The text in the picture, its lines separated by "\n"; empty when it holds none. An error
    // only when nothing can be recognised at all now (no recognition library, none of the
    // languages installed), never for the picture itself.
    virtual Result<std::string> recognise(const Picture& picture, const std::vector<std::string>& languages) = 0;
    // No picture is waiting: memory kept between pictures (language models) may go.
    virtual void rest() {}
};

}  // namespace fen
