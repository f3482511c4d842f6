#pragma once
// The main loop's rules of time: the vsync plan for a monitor's refresh rate, the frame limiter,
// the fixed tick schedule with its catch-up limit, and the interpolation factor between two ticks.
// Times are steady-clock nanoseconds; the clock and the sleeps come from the caller, so the rules
// run alike under a fake clock.

#include <cstdint>
#include <functional>

namespace mr {

inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// Ticks one pass may run before the schedule restarts at the present.
inline constexpr int kMaxTicksPerPass = 4;

// 1e9 / rate, truncated (a rate below 1 counts as 1).
std::int64_t period_ns(int rate);

// How the display is paced: a sync interval of 0 means the frame limiter.
struct VsyncPlan {
    int sync_interval = 0;
    int presents_per_frame = 1;
};
// Vsync when the refresh rate is a whole multiple q of the target rate: the first n of 4, 3, 2, 1
// that divides q gives the sync interval n and q / n presents per frame; else the limiter.
VsyncPlan vsync_plan(int display_hz, int target_fps);

// The clock the loop reads and sleeps on.
class LoopClock {
public:
    virtual ~LoopClock() = default;
    virtual std::int64_t now_ns() = 0;
    virtual void sleep_ms(int milliseconds) = 0;
};

// The frame limiter's wait: before the deadline, sleeps the whole milliseconds remaining less one
// when more than 2 ms remain, then reads the clock until the deadline. Returns the time read last
// (`now` itself when the deadline has passed).
std::int64_t limiter_wait(LoopClock& clock, std::int64_t now, std::int64_t deadline);

// The next frame deadline: one frame period on, or now + one period when now has fallen more
// than two periods behind it.
std::int64_t next_frame_deadline(std::int64_t deadline, std::int64_t now, std::int64_t frame_period);

// The fixed tick schedule.
struct TickSchedule {
    std::int64_t next_tick = 0;  // when the next tick is due
    std::int64_t last_tick = 0;  // scheduled time of the tick run last, or of the restart

    // Starts the schedule at `now`: the first tick is due one period later.
    void restart(std::int64_t now, std::int64_t period) {
        next_tick = now + period;
        last_tick = now;
    }
};

// Runs the ticks due at `now` (read once, before the ticks). `tick` runs one tick; `stop` is asked
// before each tick and ends the run when true (a movie started). After `kMaxTicksPerPass` ticks or
// a stop, the schedule restarts at `now`, dropping the ticks still due. Returns the ticks run.
int run_due_ticks(TickSchedule& schedule, std::int64_t now, std::int64_t period,
                  const std::function<void()>& tick, const std::function<bool()>& stop);

// clamp((now - last tick) / period, 0, 1) in single precision.
float interpolation_factor(std::int64_t now, std::int64_t last_tick, std::int64_t period);

// The buttons the game sees while `held_mask` holds the buttons that were down when a menu or the
// prompt closed: each such bit stays hidden until its button has been released once. Updates the
// mask and returns the visible buttons.
std::uint16_t buttons_past_held_mask(std::uint16_t& held_mask, std::uint16_t pad_buttons);

}  // namespace mr
