#include "vault/sealed.hpp"

#include <nlohmann/json.hpp>

#include "vault/seal.hpp"

namespace fen {

std::string write_sealed_json(std::string_view text, std::string_view preview) {
    nlohmann::ordered_json json = {{"text", text}, {"preview", preview}};
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<SealedContent> read_sealed_json(std::string_view text) {
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    auto body = json.find("text");
    auto preview = json.find("preview");
    if (body == json.end() || preview == json.end() || !body->is_string() || !preview->is_string()) {
        return std::nullopt;
    }
    return SealedContent{body->get<std::string>(), preview->get<std::string>()};
}

std::vector<uint8_t> seal_content(std::span<const uint8_t, kKeyBytes> key, std::string_view text,
                                  std::string_view preview) {
    return seal(key, write_sealed_json(text, preview));
}

Result<SealedContent> open_sealed(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> blob) {
    auto plain = unseal(key, blob);
    if (!plain) return fail(plain.error().text);
    auto content = read_sealed_json(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!content) return fail(kUndecryptable);
    return std::move(*content);
}

}  // namespace fen
