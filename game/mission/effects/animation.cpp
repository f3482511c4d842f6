/*
 * Starts motions on model instances and answers whether their tracks are done. A motion's number
 * leads through the instance's table to a script, which becomes current at +104 if none is running
 * or if its own first opcode allows it. Random conditions draw through AnimBridge, which advances
 * the seed and draw count shared with the caller.
 */
#include "game/mission/effects/animation.hpp"

#include "game/machine/simulation.hpp"
#include "game/mission/effects/model_instances.hpp"

namespace mr {

// The result comes from the high half of the seed: from 0x10000 it steps to 0x70005, and n = 5
// gives 7 mod 5 = 2.
std::uint32_t AnimBridge::random(std::uint16_t n) {
    *seed_ = *seed_ * 7 + 5;
    ++*draw_count_;
    return (*seed_ >> 16) % (n == 0 ? 1u : std::uint32_t{n});
}

void AnimBridge::report(std::string_view text) { sim_->report_not_ported(text, unit_); }

void AnimBridge::count(const char* text) { sim_->count_hit(text); }

std::int32_t Animator::start_motion(std::uint32_t instance, std::int32_t n) {
    if (mem_.read32(instance + 92) == 0 || mem_.read32(instance + 68) == 0) return -1;
    if (n <= 0) return 0;
    const std::uint32_t table = mem_.read32(instance + 96);
    const std::uint32_t script = table + mem_.read32(table + 4 * static_cast<std::uint32_t>(n));
    const auto start = [&] {
        mem_.write32(instance + 100, 0);
        mem_.write32(instance + 104, script);
        return 1;
    };
    if (mem_.read32(instance + 104) == 0) return start();
    // Stored before the opcode is examined, so a refused motion stays waiting here.
    mem_.write32(instance + 100, script);
    if (script == 0) return 0;
    const std::int16_t op = static_cast<std::int16_t>(mem_.read16(script));
    switch (op) {
    case 2:
        return tracks_done(instance) ? start() : 0;
    case 5: {
        const std::uint16_t mask = mem_.read16(script + 2);
        const std::uint16_t want = mem_.read16(script + 4);
        // With mask 3 and wanted value 1, a halfword of 5 at +108 passes, since 5 & 3 = 1.
        return static_cast<std::uint16_t>(mask & mem_.read16(instance + 108)) == want ? start() : 0;
    }
    case 8: {
        const std::uint32_t r = hooks_->random(mem_.read16(script + 4));
        const std::int16_t limit = static_cast<std::int16_t>(mem_.read16(script + 2));
        // r runs from 0, hence the + 1: a limit of 3 with a range of 10 starts on draws 0, 1 and
        // 2.
        return limit >= static_cast<std::int16_t>(r + 1) ? start() : 0;
    }
    case 0: case 1: case 3: case 4: case 6: case 7: case 10:
        return start();
    default:  // 9, negative, above 10
        return 0;
    }
}

bool Animator::tracks_done(std::uint32_t instance) {
    const std::uint32_t lo = mem_.read32(instance + 112);
    const std::uint32_t hi = mem_.read32(instance + 116);
    if (lo == 0 && hi == 0) return mem_.read32(instance + 72) == 0;
    return (mem_.read32(instance + 84) & ~lo) == 0 && (mem_.read32(instance + 88) & ~hi) == 0;
}

void Animator::bind_tracks(std::uint32_t instance, std::uint32_t tracks) { instance_bind_tracks(mem_, instance, tracks); }

std::int32_t start_motion(UnitSystems& u, std::int32_t unit, std::uint32_t instance, std::int32_t n) {
    AnimBridge bridge(*u.sim, u.seed, u.draw_count, unit);
    Animator animator(u.mem, bridge, u.frame_delta, u.frame_delta_float);
    return animator.start_motion(instance, n);
}

}  // namespace mr
