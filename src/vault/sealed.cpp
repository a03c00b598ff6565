/*
 * Packs a clip's text and preview into JSON and seals it, and undoes this by unsealing and then
 * reading the JSON as a stream. The reader is driven by the parser's events: it tracks the nesting
 * depth and which outer member the next value belongs to, and returning false from an event stops
 * the parse.
 */
#include "vault/sealed.hpp"

#include <nlohmann/json.hpp>

#include "vault/seal.hpp"

namespace fen {

std::string write_sealed_json(std::string_view text, std::string_view preview) {
    nlohmann::ordered_json json = {{"text", text}, {"preview", preview}};
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// Takes the two strings straight from the parser's events instead of building a document:
// a search over a sealed history opens one of these per row. Only the outer object's members
// count; a repeated member counts as its last occurrence, as in a parsed document.
class SealedReader {
public:
    using Json = nlohmann::json;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool string(Json::string_t& value) {
        if (depth_ == 1) take(std::move(value));
        return depth_ > 0;
    }
    bool start_object(size_t) {
        if (depth_ == 0) outer_is_object_ = true;
        // An object is no string, so it clears what an earlier repeat of the member stored. Tested
        // before the depth goes up, as a nested object would otherwise stand at 2 and be missed.
        if (depth_ == 1) take(std::nullopt);
        ++depth_;
        return true;
    }
    bool key(Json::string_t& name) {
        // Keys of nested objects are passed over, so a deeper "text" cannot stand in for the outer
        // one.
        if (depth_ == 1) member_ = name == "text" ? Member::Text : name == "preview" ? Member::Preview : Member::Other;
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool start_array(size_t) {
        if (depth_ == 1) take(std::nullopt);
        ++depth_;
        // An outermost array brings the depth to 1 and ends the parse; one inside the outer object
        // reaches at least 2 and is read through.
        return depth_ > 1;
    }
    bool end_array() {
        --depth_;
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // Moves the strings out, so call it once, after a parse that succeeded.
    std::optional<SealedContent> content() {
        if (!outer_is_object_ || !text_ || !preview_) return std::nullopt;
        return SealedContent{std::move(*text_), std::move(*preview_)};
    }

private:
    enum class Member { Other, Text, Preview };

    // A scalar outside any object means the text is not an object at all.
    bool scalar() {
        if (depth_ == 1) take(std::nullopt);
        return depth_ > 0;
    }
    // An empty value overwrites too: "text" given first as a string and then as 5 ends up missing,
    // and the content is refused.
    void take(std::optional<std::string> value) {
        if (member_ == Member::Text) text_ = std::move(value);
        if (member_ == Member::Preview) preview_ = std::move(value);
        member_ = Member::Other;
    }

    int depth_ = 0;
    bool outer_is_object_ = false;
    Member member_ = Member::Other;
    std::optional<std::string> text_, preview_;
};

}  // namespace

std::optional<SealedContent> read_sealed_json(std::string_view text) {
    SealedReader reader;
    // The parse is strict by default, so anything but whitespace after the object fails as well.
    if (!nlohmann::json::sax_parse(text, &reader)) return std::nullopt;
    return reader.content();
}

std::vector<uint8_t> seal_content(std::span<const uint8_t, kKeyBytes> key, std::string_view text,
                                  std::string_view preview) {
    return seal(key, write_sealed_json(text, preview));
}

Result<SealedContent> open_sealed(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> blob) {
    auto plain = unseal(key, blob);
    if (!plain) return fail(plain.error().text);
    // The view borrows the unsealed bytes, which must outlive the parse; the content gets strings
    // of its own.
    auto content = read_sealed_json(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!content) return fail(kUndecryptable);
    return std::move(*content);
}

}  // namespace fen
