#pragma once
// The Game's record of the last team roll: which supplies each pilot may take in TEAM SETUP and how
// much room they have. One record, overwritten by every roll; the deployment of a new mission
// switches it off until the next roll.

#include <array>
#include <bitset>
#include <cstdint>

namespace mr {

struct SupplyAllowance {
    bool active = false;                             // in force; the roll's `supplies` switch
    std::array<std::bitset<160>, 30> choices{};      // per pilot: the item ids on offer
    std::array<std::int32_t, 30> space{};            // per pilot: the supply space
    std::array<std::bitset<160>, 30> cannon_gear{};  // per suit code: its cannons' combat gear ids
};

}  // namespace mr
