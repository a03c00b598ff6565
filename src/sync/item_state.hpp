#pragma once
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sync/hlc.hpp"

namespace fen {

// What sync keeps of one clip, folder or snippet: each field's last value with the reading of
// the clock that set it. Merging keeps, field by field, the value with the later reading, so
// any two devices that have seen the same changes hold the same state, in whatever order the
// changes came.
//
// Fields: a clip has "seen" (its last capture or use, ms), "uses", "pinned", "folder" (the
// folder's sync id or null); a folder "name" and "color"; a snippet "name", "keyword", "body";
// every item "deleted". A clip lives while its last capture or use is later than its
// deletion: pinning or filing it does not bring it back, copying it again does. A folder or
// snippet lives while any of its fields was set after its deletion.
enum class ItemType { Clip = 0, Folder = 1, Snippet = 2 };

struct Field {
    Stamp stamp;
    nlohmann::json value;
};

struct ItemState {
    ItemType type = ItemType::Clip;
    std::map<std::string, Field> fields;

    // The field's reading; unset when it was never set.
    Stamp stamp(const std::string& name) const;
    // The field's value, or null.
    nlohmann::json value(const std::string& name) const;
    // Sets a field when the reading is later than the one it has; gives whether it changed.
    bool set(const std::string& name, const Stamp& stamp, nlohmann::json value);
    // Takes in every field of another state of the same item; gives whether anything changed.
    bool merge(const ItemState& other);
    bool alive() const;
};

nlohmann::json state_json(const ItemState& state);
// None for a state that does not read (unknown type, a field without a valid reading).
std::optional<ItemState> read_state(const nlohmann::json& json);

}  // namespace fen
