#pragma once
// The player's squad items and orders: each of the three player squads carries ten
// `SquadItemEntry`s (EE 0x340B80 + 40 s) and a copy of its current one (EE 0x340B70 + 4 s), matched
// to its list entry by item id. The devices (lock breaker, support strike, rush) and unit orders
// are carried out by the squad's current member; the unit code marks and uses up items by kind
// (the type byte of the id's item table entry; the operations address kinds 14..28 only).

#include <cstdint>

namespace mr {

class Simulation;
struct UiSystems;

// One squad item entry as it lies in EE.
struct SquadItemEntry {
    std::int16_t id = -1;    // 1..33, 65..88 or 129..158; 255 or -1 for none
    std::int8_t count = 0;   // count left
    std::uint8_t state = 0;  // 1 ready, 0 not ready
};

namespace squad_item_ee {
inline constexpr std::uint32_t kEntrySize = 4;
inline constexpr std::uint32_t kListSize = 40;             // ten entries per squad
inline constexpr std::uint32_t kCount = 2;                 // s8
inline constexpr std::uint32_t kState = 3;                 // u8
inline constexpr std::uint32_t kSpecialAction = 0x3A9510;  // u32: 1 after a rush, 0 after a support strike
}  // namespace squad_item_ee

// EE addresses of squad s's entry i and of its current entry.
std::uint32_t squad_item_address(std::int32_t squad, std::int32_t i);
std::uint32_t squad_current_item_address(std::int32_t squad);

// The state byte of squad `squad`'s first item of `kind` (and of its current item when the same);
// 0 done, 1 nothing done (squad outside 0..2, kind outside 14..28 or no item of the kind).
std::int32_t set_squad_item_state(Simulation& sim, std::int32_t squad, std::int32_t kind, std::int32_t state);
// One item of `kind` of the squad used up (and of its current item when the same); 0 done, 1 when
// the first item of the kind has none left or there is none. Under the unlimited-ammo cheat
// nothing is used up and the answer is 0.
std::int32_t consume_squad_item(Simulation& sim, std::int32_t squad, std::int32_t kind);
// The squad's lock-breaking device: the other side's units that aim at the squad's current member
// lose their lock for a while; true when it was used.
bool break_enemy_locks(Simulation& sim, std::int32_t squad);
// The rush: the squad's current member charges its lock target; true when it started.
bool squad_rush_target(Simulation& sim, std::int32_t squad);

// Order kind `kind` for `unit` toward the point 10 units along `angle` (radians) from it, unless an
// order of kind 1 is pending in its command record.
void write_unit_command(Simulation& sim, std::int32_t unit, std::int16_t kind, float angle);
// write_unit_command facing along the camera yaw for the focused unit, else along the unit's yaw
// plus its turret angle.
void issue_member_command(UiSystems& ui, std::int32_t unit, std::int16_t kind);
// Carries out the selected squad's current item.
void use_squad_command(UiSystems& ui);

}  // namespace mr
