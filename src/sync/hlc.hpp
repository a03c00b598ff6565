#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace fen {

// A hybrid logical clock's reading: wall-clock milliseconds, a counter for changes within one
// millisecond (or while the wall clock stands behind a reading seen from elsewhere), and the
// device that made it, so that no two devices' readings are ever equal.
struct Stamp {
    int64_t wall = -1;
    int64_t count = 0;
    std::string device;

    auto operator<=>(const Stamp&) const = default;
    bool operator==(const Stamp&) const = default;
    // Before every reading: what a field never set has.
    bool unset() const { return wall < 0; }
};

// [wall, count, device]; anything else reads as none.
nlohmann::json stamp_json(const Stamp& stamp);
std::optional<Stamp> read_stamp(const nlohmann::json& json);

// The clock of one device. Every reading it gives is after every reading it gave or saw, so a
// change made after seeing another's change always wins over it, whatever the wall clocks say.
class Hlc {
public:
    explicit Hlc(std::string device, int64_t wall = -1, int64_t count = 0)
        : device_(std::move(device)), wall_(wall), count_(count) {}
    // A new reading at wall-clock time `now`.
    Stamp tick(int64_t now);
    // Takes in a reading from elsewhere.
    void observe(const Stamp& stamp);
    int64_t wall() const { return wall_; }
    int64_t count() const { return count_; }

private:
    std::string device_;
    int64_t wall_;
    int64_t count_;
};

}  // namespace fen
