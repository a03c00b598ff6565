/*
 * Merges the states of an item field by field, tells from the readings whether it lives, and
 * converts states to JSON and back. Merging goes through set, so one comparison of readings
 * decides both local and merged changes. Reading refuses the whole state when one field is
 * malformed.
 */
#include "sync/item_state.hpp"

namespace fen {

Stamp ItemState::stamp(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? Stamp{} : it->second.stamp;
}

nlohmann::json ItemState::value(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nlohmann::json() : it->second.value;
}

bool ItemState::set(const std::string& name, const Stamp& stamp, nlohmann::json value) {
    auto& field = fields[name];
    // An equal reading changes nothing, so merging the same state twice reports no change the
    // second time.
    if (!field.stamp.unset() && !(field.stamp < stamp)) return false;
    field = Field{stamp, std::move(value)};
    return true;
}

bool ItemState::merge(const ItemState& other) {
    bool changed = false;
    for (const auto& [name, field] : other.fields) changed |= set(name, field.stamp, field.value);
    return changed;
}

bool ItemState::alive() const {
    Stamp deleted = stamp("deleted");
    // A missing field has the unset reading, before every real one: a clip never deleted lives
    // once it has "seen", and one without "seen" does not live.
    if (type == ItemType::Clip) return deleted < stamp("seen");
    for (const auto& [name, field] : fields) {
        if (name != "deleted" && deleted < field.stamp) return true;
    }
    return false;
}

nlohmann::json state_json(const ItemState& state) {
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& [name, field] : state.fields) {
        // The value goes after the reading's three parts, which makes the four elements that
        // read_state asks for.
        nlohmann::json entry = stamp_json(field.stamp);
        entry.push_back(field.value);
        fields[name] = std::move(entry);
    }
    return {{"t", static_cast<int>(state.type)}, {"f", std::move(fields)}};
}

std::optional<ItemState> read_state(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto type = json.find("t");
    auto fields = json.find("f");
    if (type == json.end() || !type->is_number_integer() || fields == json.end() || !fields->is_object()) {
        return std::nullopt;
    }
    int t = type->get<int>();
    // Checked before the cast, so that state.type is one of the enum's named values.
    if (t < 0 || t > 2) return std::nullopt;
    ItemState state;
    state.type = static_cast<ItemType>(t);
    for (const auto& [name, entry] : fields->items()) {
        if (!entry.is_array() || entry.size() != 4) return std::nullopt;
        auto stamp = read_stamp(nlohmann::json::array({entry[0], entry[1], entry[2]}));
        if (!stamp) return std::nullopt;
        state.fields[name] = Field{*stamp, entry[3]};
    }
    return state;
}

}  // namespace fen
