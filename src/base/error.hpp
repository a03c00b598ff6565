#pragma once
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace fen {

// A failure carries the text shown to the user: one of our own sentences, or the
// database's, file system's or platform's error text passed on unchanged.
struct Error {
    std::string text;
};

template <class T>
using Result = tl::expected<T, Error>;

// For operations that succeed with nothing to give back.
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(std::string text) {
    return tl::unexpected<Error>(Error{std::move(text)});
}

}  // namespace fen
