#pragma once
// A Game over the standard roster (roster_data_builder.hpp) and a stage whose sortie section opens
// every slot and every unlock bit, with helpers to read the roster's records and tables.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/roster_data_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mr::test {

inline FrontEndData roster_data(const RosterData& roster = RosterData::standard()) {
    FrontEndData data;
    roster.put(data);
    put_stage_sortie(data, 0x0000, 0xFFFFFFFF);
    return data;
}

struct RosterRig {
    std::unique_ptr<FrontEndGame> machine;

    explicit RosterRig(const FrontEndData& data = roster_data(), GameOptions options = {})
        : machine(std::make_unique<FrontEndGame>(data, std::move(options))) {}

    Game& game() const { return *machine->game; }
    BootImage& boot() const { return machine->boot(); }
    FrontEnd fe() const { return machine->fe(); }
    EeView ee() const { return boot().ee(); }

    std::uint32_t record(std::uint32_t p) const { return roster_address() + roster_ee::kRecordSize * p; }
    std::uint8_t rank(std::uint32_t p) const { return ee().read8(record(p)); }
    std::uint32_t band(std::uint32_t p) const { return (ee().read32(record(p)) >> 10) & 0x3F; }
    std::uint8_t at(std::uint32_t address) const { return ee().read8(address); }
    void set(std::uint32_t address, std::uint8_t value) const { ee().write8(address, value); }
    // The Game's message lines that start with `prefix`.
    std::vector<std::string> messages(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : game().messages())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    bool noted(const std::string& text) const {
        for (const std::string& note : game().notes())
            if (note == text) return true;
        return false;
    }
};

// One edge case: what it changes in the data, the roster and the options before the Game starts,
// and what it checks on the built roster.
struct RosterCase {
    const char* name;
    std::function<void(FrontEndData&, RosterData&, GameOptions&)> setup;
    std::function<void(const RosterRig&)> check;
};

// Each case on a Game of its own over the standard roster (built before the check).
inline void run_roster_cases(const std::vector<RosterCase>& cases) {
    for (const RosterCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrontEndData data = roster_data();
        RosterData roster = RosterData::standard();
        GameOptions options;
        c.setup(data, roster, options);
        roster.put(data);
        RosterRig r(data, options);
        r.fe().roster_base();
        c.check(r);
    }
}

}  // namespace mr::test
