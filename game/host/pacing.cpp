/*
 * Timing arithmetic for ticks and frames, in nanoseconds. Time and state come in as arguments, so
 * the functions keep nothing between calls.
 */
#include "game/host/pacing.hpp"

#include <algorithm>

namespace mr {

std::int64_t period_ns(int rate) { return kNsPerSecond / std::max(rate, 1); }

VsyncPlan vsync_plan(int display_hz, int target_fps) {
    VsyncPlan plan;
    if (target_fps <= 0 || display_hz < target_fps || display_hz % target_fps != 0) return plan;
    const int q = display_hz / target_fps;
    // Takes the largest interval from 4 down that divides the ratio: 240 Hz at 30 FPS gives 8, so
    // interval 4 with 2 presents. A ratio of 5 falls to interval 1 with 5 presents.
    for (int n = 4; n >= 1; --n) {
        if (q % n == 0) {
            plan.sync_interval = n;
            plan.presents_per_frame = q / n;
            break;
        }
    }
    return plan;
}

std::int64_t limiter_wait(LoopClock& clock, std::int64_t now, std::int64_t deadline) {
    if (now >= deadline) return now;
    const std::int64_t remaining = deadline - now;
    // With 5 ms left this sleeps 4 ms and leaves the last one to the loop below.
    if (remaining > 2'000'000) clock.sleep_ms(static_cast<int>(remaining / 1'000'000 - 1));
    // The rest is spun: a sleep would overshoot it by up to a timer period.
    do {
        now = clock.now_ns();
    } while (now < deadline);
    return now;
}

std::int64_t next_frame_deadline(std::int64_t deadline, std::int64_t now, std::int64_t frame_period) {
    deadline += frame_period;
    // Small delays are caught up, large ones dropped: with a 10 ms period and a new deadline of
    // 110 ms, 125 ms keeps it, while 131 ms moves it to 141 ms.
    if (now - deadline > 2 * frame_period) deadline = now + frame_period;
    return deadline;
}

int run_due_ticks(TickSchedule& schedule, std::int64_t now, std::int64_t period,
                  const std::function<void()>& tick, const std::function<bool()>& stop) {
    int ran = 0;
    while (now >= schedule.next_tick) {
        if (ran == kMaxTicksPerPass || stop()) {
            // Time lost while stalled (or while a movie takes over) is dropped, not replayed.
            schedule.restart(now, period);
            break;
        }
        tick();
        ++ran;
        // Records the scheduled time, not the actual one, so late passes do not shift the tick
        // grid.
        schedule.last_tick = schedule.next_tick;
        schedule.next_tick += period;
    }
    return ran;
}

float interpolation_factor(std::int64_t now, std::int64_t last_tick, std::int64_t period) {
    const double factor = (static_cast<double>(now - last_tick) / 1e9) / (static_cast<double>(period) / 1e9);
    return std::clamp(static_cast<float>(factor), 0.0f, 1.0f);
}

std::uint16_t buttons_past_held_mask(std::uint16_t& held_mask, std::uint16_t pad_buttons) {
    if (held_mask == 0) return pad_buttons;
    // Released buttons leave the mask for good: a button held since the mask was set stays hidden,
    // and its next press after a release passes.
    held_mask &= pad_buttons;
    return static_cast<std::uint16_t>(pad_buttons & ~held_mask);
}

}  // namespace mr
