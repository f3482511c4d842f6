// Squad selection and member view: choosing a usable member of a squad, stepping to the next usable
// squad, the pad's squad switch and the held member-view buttons.
#include "game/mission/squads/input/squad_focus.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <stdexcept>

namespace mr {

using camera_ee::kFocusCameraFlag;
using camera_ee::kUsableWithoutHp;
using input_ee::kNextSquad;
using input_ee::kPreviousSquad;
using input_ee::kViewMember2;
using input_ee::kViewMember3;

namespace {

constexpr std::uint64_t kFocusedMemberBit = std::uint64_t{1} << 35;  // of unit_field::kFlagsA
constexpr std::uint16_t kCommandNumber = 0x3F00;                     // bits 8..13 of the command word
constexpr std::uint16_t kCommandHoldsFocus = 0x100;
constexpr std::uint16_t kTargetDisplayReset = 3;

}  // namespace

GroupRecord& group_record_at(World& world, std::int32_t n) {
    // The sign is tested before the cast, which would turn a negative n into a huge index.
    if (n < 0 || static_cast<std::size_t>(n) >= world.groups.size())
        throw std::out_of_range("invalid vector subscript");
    return world.groups[static_cast<std::size_t>(n)];
}

namespace {

bool masked(SimMemory& mem, std::int32_t g) {
    // The mask has 16 bits, so a squad numbered 16 or more counts as unmasked and the shift stays
    // in range.
    return g >= 0 && g < 16 && ((mem.read16(squad_ee::kGroupMask) >> g) & 1u) != 0;
}

bool usable_squad(InputSystems& in, std::int32_t g) {
    // The range tests must come first, because group_record_at throws on an index outside the
    // vector.
    return g >= 0 && g < in.world->group_count &&
           group_record_at(*in.world, g).s16(group_field::kActiveCount) > 0 && !masked(in.mem, g);
}

bool fade_running(SimMemory& mem) { return mem.read16(kEeFadeFrames) != 0; }

bool command_holds_focus(SimMemory& mem) {
    return (mem.read16(squad_ee::kCommandWord) & kCommandNumber) == kCommandHoldsFocus;
}

bool any_pressed(SimMemory& mem, const std::uint32_t (&bindings)[2]) {
    for (const std::uint32_t b : bindings)
        if (pad_action_test(mem, input_ee::kMsgPadPressed, b)) return true;
    return false;
}

}  // namespace

// Does not ask whether the squad is usable, and stores the selection before a member is found.
// After a failure the selected squad is therefore g with a count of 0, which squad_switch_step
// treats as empty. Squad g owns units 3g to 3g + 2, so squad 2 has units 6 to 8.
bool InputSystems::choose_squad_member(std::int32_t g) {
    mem.write16(ee_sound::kSelectedSquad, static_cast<std::uint16_t>(g));
    // The bit is cleared on all three members first, so at most one of them carries it afterwards.
    for (std::int32_t i = 0; i < 3; ++i) {
        UnitRecord& u = world->units.at(static_cast<std::size_t>(3 * g + i));
        u.set<std::uint64_t>(unit_field::kFlagsA,
                             u.get<std::uint64_t>(unit_field::kFlagsA) & ~kFocusedMemberBit);
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t n = 3 * g + i;
        UnitRecord& u = world->units.at(static_cast<std::size_t>(n));
        if ((u.get<std::uint64_t>(unit_field::kFlagsB) & kUsableWithoutHp) == 0 &&
            u.get<std::int8_t>(unit_field::kHitPoints) <= 0)
            continue;
        // Only the camera flag survives from the old focus word; the unit number is replaced.
        world->focused_unit = static_cast<std::uint16_t>((world->focused_unit & kFocusCameraFlag) | n);
        u.set<std::uint64_t>(unit_field::kFlagsA,
                             u.get<std::uint64_t>(unit_field::kFlagsA) | kFocusedMemberBit);
        // The leader is kept as an EE address, which squad_leader_slot turns back into a unit
        // index.
        group_record_at(*world, g).set<std::uint32_t>(
            group_field::kLeader, world->unit_array + static_cast<std::uint32_t>(n) * kUnitBytes);
        mem.write16(damage_ee::kHitIndicator, kTargetDisplayReset);
        return true;
    }
    // With the count at 0, usable_squad refuses this squad in later searches.
    group_record_at(*world, g).set<std::int16_t>(group_field::kActiveCount, 0);
    return false;
}

// An unusable squad is refused before anything is written, so the current selection stays.
bool InputSystems::select_squad(std::int32_t g) {
    if (!usable_squad(*this, g)) return false;
    return choose_squad_member(g);
}

bool InputSystems::focus_group_step(std::int32_t step, std::int32_t first, std::int32_t last, bool wrap) {
    // The first move uses the full step and retries go on by one in the same direction. A step of
    // 0 stays on the same squad.
    const std::int32_t s = step > 0 ? 1 : (step < 0 ? -1 : 0);
    // The selection is sign-extended, so 0xFFFF is -1 and a step of 1 lands on squad 0.
    std::int32_t t = static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad)) + step;
    bool any = false;
    // Leaves early when no squad in the range is usable, with selection and focus untouched.
    for (std::int32_t g = first; g <= last && !any; ++g) any = usable_squad(*this, g);
    if (!any) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::int32_t g = t;
        // Wraps by one range length: for squads 0 to 2, 3 becomes 0 and -1 becomes 2. Without
        // wrapping the target is clamped, so stepping past the last squad chooses the last one
        // again.
        if (wrap) {
            if (g > last)
                g = g - last - 1 + first;
            else if (g < first)
                g = g - first + 1 + last;
        } else {
            g = g > last ? last : (g < first ? first : g);
        }
        // A squad with a positive count can still have no usable member. The search then goes on
        // from g, not from the selection, which the failed choice has overwritten.
        if (usable_squad(*this, g) && choose_squad_member(g)) return true;
        t = g + s;
    }
    return false;
}

bool InputSystems::squad_switch_step() {
    const auto selected = static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad));
    const bool empty = selected < 0 || selected >= world->group_count ||
                       group_record_at(*world, selected).s16(group_field::kActiveCount) <= 0;
    // An empty selection is replaced before the command and fade checks, so neither can leave the
    // player on a squad with no one in it.
    if (empty && !focus_group_step(1, 0, 2, true)) return false;
    if (command_holds_focus(mem) || fade_running(mem)) return true;
    if (any_pressed(mem, kNextSquad)) return focus_group_step(1, 0, 2, true);
    if (any_pressed(mem, kPreviousSquad)) return focus_group_step(-1, 0, 2, true);
    return true;
}

void InputSystems::member_view(std::int32_t base, std::int32_t slot) {
    if (!command_holds_focus(mem)) {
        if (fade_running(mem)) return;
        // Member 2 is tested first and wins when both buttons are held.
        for (const auto& [binding, member] : {std::pair{kViewMember2, 1}, std::pair{kViewMember3, 2}}) {
            if (!pad_action_test(mem, input_ee::kMsgPadHeld, binding)) continue;
            const std::int32_t n = base + member;
            // A negative status leaves the focus as it was, without trying the other button or
            // returning to the base slot.
            if (world->aux.at(static_cast<std::size_t>(n)).s16(aux_field::kStatus) < 0) return;
            world->focused_unit = static_cast<std::uint16_t>(n);
            return;
        }
    }
    // Reached with no view button held, or while the command holds the focus, so letting go
    // returns to the given slot. With base 3 and slot 0 that is unit 3, where the member 3 view
    // showed unit 5.
    world->focused_unit = static_cast<std::uint16_t>(base + slot);
}

std::int32_t InputSystems::squad_leader_slot(std::int32_t g) {
    if (g < 0 || g >= world->group_count) return -1;
    const GroupRecord& group = group_record_at(*world, g);
    if (group.s16(group_field::kActiveCount) <= 0) return -1;
    const std::uint32_t leader = group.u32(group_field::kLeader);
    // Undoes the address stored by choose_squad_member: unit_array + 4 * kUnitBytes gives unit 4.
    // The slot then comes from that unit's own record.
    const std::uint32_t n = (leader - world->unit_array) / kUnitBytes;
    return world->units.at(n).s16(unit_field::kMemberSlot);
}

bool focus_next_group(Simulation& sim, std::int32_t step, std::int32_t first, std::int32_t last, bool wrap) {
    InputSystems in(sim);
    return in.focus_group_step(step, first, last, wrap);
}

}  // namespace mr
