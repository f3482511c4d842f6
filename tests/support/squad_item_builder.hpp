#pragma once
// Squad item lists in a running mission's EE: an entry of a player squad's list or its current
// entry, and the kind byte (the type byte of the item table entry) of an item id. Each call goes
// through a fresh SimMemory: a view kept across other writers may miss the pages they add.

#include "game/frontend/item_tables.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/squad_items.hpp"

#include <cstdint>
#include <vector>

namespace mr::test {

inline void put_item_kind(Simulation& sim, std::int16_t id, std::uint8_t kind) {
    sim.memory().write8(item_entry_address(id) + 2, kind);
}

inline void put_squad_entry(Simulation& sim, std::uint32_t address, std::int16_t id, std::int8_t count,
                            std::uint8_t state) {
    SimMemory m = sim.memory();
    m.write16(address, static_cast<std::uint16_t>(id));
    m.write8(address + squad_item_ee::kCount, static_cast<std::uint8_t>(count));
    m.write8(address + squad_item_ee::kState, state);
}

// Entry `slot` of squad `squad`'s list; every other entry of the list keeps what it held.
inline void put_squad_item(Simulation& m, int squad, int slot, std::int16_t id, std::int8_t count,
                           std::uint8_t state) {
    put_squad_entry(m, squad_item_address(squad, slot), id, count, state);
}

// Ten empty entries (id -1) for each player squad and empty current entries.
inline void clear_squad_items(Simulation& m) {
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 10; ++i) put_squad_item(m, s, i, -1, 0, 0);
        put_squad_entry(m, squad_current_item_address(s), -1, 0, 0);
    }
}

// Every player squad's list empty but for items 138 (kind 22) and 141 (kind 23), the support
// rounds that the unit code marks ready, both in state `state`.
inline void put_support_items(Simulation& sim, std::uint8_t state) {
    clear_squad_items(sim);
    put_item_kind(sim, 138, 22);
    put_item_kind(sim, 141, 23);
    for (int s = 0; s < 3; ++s) {
        put_squad_item(sim, s, 0, 138, 1, state);
        put_squad_item(sim, s, 1, 141, 1, state);
    }
}

inline SquadItemEntry read_squad_entry(Simulation& sim, std::uint32_t address) {
    SimMemory m = sim.memory();
    return {static_cast<std::int16_t>(m.read16(address)),
            static_cast<std::int8_t>(m.read8(address + squad_item_ee::kCount)),
            m.read8(address + squad_item_ee::kState)};
}

// The states of squad `squad`'s two support round entries (put_support_items).
inline std::vector<std::uint8_t> support_item_states(Simulation& sim, int squad) {
    return {read_squad_entry(sim, squad_item_address(squad, 0)).state,
            read_squad_entry(sim, squad_item_address(squad, 1)).state};
}

}  // namespace mr::test
