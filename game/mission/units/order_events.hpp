#pragma once
// Order events, devices and sensor events: a squad leader's order event bits become new orders for
// the leader (chain attack, lobbed rounds) and the squad's lock-breaking device, each gated by the
// target's state, distance and a skill-weighted draw; a device action places and starts the squad's
// device unit (unit 21 + squad) and files its sensor event in the squad-AI event row of the squad.
//
// Everything runs inside a unit's turn; a missing device unit or a too short event block is reported
// (the unit loop then rolls the turn back). Indexes outside the World's vectors are std::out_of_range.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace order_ee {
inline constexpr std::uint32_t kChainRange = 0x3A7994;  // f32 (image)
inline constexpr std::uint32_t kDeviceYaw = 0x39D7B0;   // f64 yaw offset of a placed device (image)
inline constexpr std::uint32_t kItemEntries = 0x30A9B0; // 4 bytes per item id from 65: s16 value, s8 kind, u8 extra
}  // namespace order_ee

// The device unit of player squad s is unit 21 + s.
inline constexpr std::int32_t kFirstDeviceUnit = 21;

// bits: the unit's order event word; chance and gate: the signed skill bytes 2 and 3.
void order_events(UnitSystems& u, std::int32_t unit, std::int32_t bits, std::int32_t chance, std::int32_t gate);
// Places the squad's device unit in front of the unit with device code k (14..18 choose its state).
void device_use(UnitSystems& u, std::int32_t unit, std::int32_t k);
// Files the device's sensor event of the squad's current item into the squad's event row.
void sensor_events(UnitSystems& u, std::int32_t unit);

}  // namespace mr
