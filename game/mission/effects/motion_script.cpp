// The motion script interpreter: halfword records that start track sets, set the speed, wait for
// the tracks, the motion flags or a random draw, and branch; then the tracks and the rotation slots.

#include "game/machine/ee_math.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <stdexcept>

namespace mr {

namespace {

using namespace instance_field;
constexpr std::uint32_t kRotationSlotCount = 10;
// The test comes before the increment, so 100001 records can run in one call before the next one
// throws. It catches a script that branches in a circle without reaching a wait.
constexpr int kMotionRecordLimit = 100000;

}  // namespace

// The instance keeps the script cursor, and a wait leaves it on its record so that the next call
// tests the same record again. With a zero motion count nothing runs, neither the tracks nor the
// rotation slots.
void Animator::run_motion_script(std::uint32_t inst, bool rotation_slots) {
    if (mem_.read32(inst + kMotionCount) == 0) return;
    mem_.write16(inst + kMotionStatus, 0);
    int executed = 0;
    for (std::uint32_t d = mem_.read32(inst + kMotion); d != 0; d = mem_.read32(inst + kMotion)) {
        if (executed > kMotionRecordLimit) throw std::runtime_error("motion script does not yield");
        ++executed;
        const std::int16_t op = static_cast<std::int16_t>(mem_.read16(d));
        const std::int16_t e = static_cast<std::int16_t>(mem_.read16(d + 2));
        const std::int16_t m = static_cast<std::int16_t>(mem_.read16(d + 4));
        const std::int16_t o = static_cast<std::int16_t>(mem_.read16(d + 6));
        const std::uint16_t flags = mem_.read16(inst + kMotionFlags);
        const bool flags_match = static_cast<std::uint16_t>(flags & e) == static_cast<std::uint16_t>(m);
        // Offsets count bytes from the start of the current record, not from its end, so a
        // negative one loops back.
        const auto go = [&](std::int32_t offset) {
            mem_.write32(inst + kMotion, d + static_cast<std::uint32_t>(offset));
        };
        if (op == 0) {
            mem_.write32(inst + kMotion, 0);
            break;
        }
        // Starting a set also ends the script for this call, so run_tracks below works on the new
        // set before a following record can wait for it. The speed is in sixteenths: m = 24 gives
        // 1.5.
        if (op == 1 || op == 7) {
            const std::uint64_t mask = op == 7 ? 0
                                               : (std::uint64_t{mem_.read32(inst + kTrackMaskHigh)} << 32 |
                                                  mem_.read32(inst + kTrackMaskLow));
            animate_sub_objects(inst, e, mask);
            mem_.write_float(inst + kSpeed, static_cast<float>(m) * 0.0625f);
            go(6);
            break;
        }
        if (op == 2) {
            if (!tracks_done(inst)) break;
            go(2);
            mem_.write16(inst + kMotionStatus, mem_.read16(inst + kMotionStatus) | 1u);
        } else if (op == 3) {
            go(e);
        } else if (op == 4) {
            go(6);
            // Keeps the bits in e, then sets those in m: flags 0x11 with e = 0x10 and m = 2 become
            // 0x12.
            mem_.write16(inst + kMotionFlags, static_cast<std::uint16_t>((flags & e) | m));
        } else if (op == 5) {
            if (!flags_match) break;
            go(6);
        } else if (op == 6) {
            go(flags_match ? o : 8);
        } else if (op == 8) {
            // A failed draw leaves the cursor here, so the next call draws again. With e = 3,
            // draws of 0 to 2 pass and 3 waits.
            const std::uint32_t r = hooks_->random(static_cast<std::uint16_t>(m));
            if (e < static_cast<std::int16_t>(r + 1)) break;
            go(6);
        } else if (op == 9) {
            go(mem_.read32(inst + kTracksBusy) != 0 ? e : 4);
        } else {
            break;  // an unknown record: the script stays on it
        }
    }
    run_tracks(inst);
    if (!rotation_slots) return;
    const std::int32_t count = static_cast<std::int32_t>(mem_.read32(inst + kInstanceBoneCount));
    for (std::uint32_t c = 0; c < kRotationSlotCount; ++c) {
        const std::int32_t bone = static_cast<std::int32_t>(mem_.read32(inst + kSlotBones + 4 * c));
        if (bone < 0) continue;
        if (bone >= count) {
            hooks_->report("rotation slot bone outside the instance");
            continue;
        }
        float angles[3];
        // The angles lie in rows of ten floats, one row per axis: slot 2's third angle is 80 + 8 =
        // 88 bytes after kSlotX.
        for (std::uint32_t k = 0; k < 3; ++k) angles[k] = wrap_stored_angle(inst + kSlotX + 40 * k + 4 * c);
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float m[16];
        matrix_rotate_euler(m, kIdentity, angles[0], angles[1], angles[2], 1);
        const std::uint32_t local =
            mem_.read32(inst + kInstanceBones) + static_cast<std::uint32_t>(bone) * kBoneRecordSize + 64;
        for (std::uint32_t k = 0; k < 16; ++k) mem_.write_float(local + 4 * k, m[k]);
    }
}

}  // namespace mr
