// The main loop's rules of time, under a fake clock.
#include "game/host/pacing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mr {
namespace {

// A clock that moves only when read (by `step` ns) or slept on.
struct FakeClock final : LoopClock {
    std::int64_t now = 0;
    std::int64_t step = 100'000;  // each read: 0.1 ms of spinning
    std::vector<int> sleeps;
    std::int64_t now_ns() override { return now += step; }
    void sleep_ms(int ms) override {
        sleeps.push_back(ms);
        now += std::int64_t{ms} * 1'000'000;
    }
};

TEST(Pacing, VsyncOnlyAtWholeMultiplesOfTheTargetRate) {
    struct Case {
        int hz, fps, sync, presents;
    } cases[] = {
        {144, 60, 0, 1},  // no multiple: the frame limiter
        {120, 60, 2, 1}, {240, 30, 4, 2}, {300, 60, 1, 5}, {60, 60, 1, 1},
        {360, 30, 4, 3}, {180, 60, 3, 1}, {30, 60, 0, 1},  // below the target
        {0, 60, 0, 1},                                     // the refresh rate is unknown
    };
    for (const Case& c : cases) {
        const VsyncPlan plan = vsync_plan(c.hz, c.fps);
        EXPECT_EQ(plan.sync_interval, c.sync) << c.hz << " Hz at " << c.fps;
        EXPECT_EQ(plan.presents_per_frame, c.presents) << c.hz << " Hz at " << c.fps;
    }
}

TEST(Pacing, PeriodsAreTruncatedNanoseconds) {
    EXPECT_EQ(period_ns(30), 33'333'333);
    EXPECT_EQ(period_ns(60), 16'666'666);
    EXPECT_EQ(period_ns(0), kNsPerSecond);  // never a division by zero
}

TEST(Pacing, LimiterSleepsAllButTheLastMillisecondThenSpinsToTheDeadline) {
    struct Case {
        std::int64_t remaining;
        std::vector<int> sleeps;
    } cases[] = {
        {10'500'000, {9}},  // 10.5 ms: sleep 9 ms, spin the rest
        {2'000'000, {}},    // exactly 2 ms: spin only
        {2'000'001, {1}},
        {0, {}},  // the deadline has come: no wait at all
    };
    for (const Case& c : cases) {
        FakeClock clock;
        const std::int64_t start = 5'000'000'000;
        clock.now = start;
        const std::int64_t deadline = start + c.remaining;
        const std::int64_t reached = limiter_wait(clock, start, deadline);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.remaining;
        EXPECT_GE(reached, deadline);
        EXPECT_LT(reached, deadline + clock.step + 1) << "spun past the deadline";
    }
}

TEST(Pacing, FrameDeadlineStepsByOnePeriodUnlessFarBehind) {
    const std::int64_t p = 16'666'666;
    EXPECT_EQ(next_frame_deadline(1000, 1000, p), 1000 + p);
    // Exactly two periods behind the new deadline still keeps the rhythm...
    EXPECT_EQ(next_frame_deadline(0, 3 * p, p), p);
    // ... more than that starts again from now.
    EXPECT_EQ(next_frame_deadline(0, 3 * p + 1, p), 4 * p + 1);
}

TEST(Pacing, OneSecondStallRunsFourTicksAndRestartsTheSchedule) {
    const std::int64_t period = period_ns(30);
    TickSchedule schedule;
    schedule.restart(0, period);
    int ticks = 0;
    const std::int64_t now = kNsPerSecond;  // 30 ticks are due
    EXPECT_EQ(run_due_ticks(
                  schedule, now, period, [&] { ++ticks; }, [] { return false; }),
              4);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(schedule.next_tick, now + period);
    EXPECT_EQ(schedule.last_tick, now);
    // The 26 others are dropped: a pass shortly after runs none.
    EXPECT_EQ(run_due_ticks(
                  schedule, now + period / 2, period, [&] { ++ticks; }, [] { return false; }),
              0);
}

TEST(Pacing, TicksKeepTheirScheduledTimes) {
    const std::int64_t period = 1000;
    TickSchedule schedule;
    schedule.restart(0, period);
    // Two ticks due (at 1000 and 2000), the clock a little later: both run, the schedule stays on its grid.
    EXPECT_EQ(run_due_ticks(
                  schedule, 2300, period, [] {}, [] { return false; }),
              2);
    EXPECT_EQ(schedule.last_tick, 2000);
    EXPECT_EQ(schedule.next_tick, 3000);
    EXPECT_EQ(run_due_ticks(
                  schedule, 2999, period, [] {}, [] { return false; }),
              0);
}

TEST(Pacing, AMovieStartedByATickEndsTheTicksAndRestartsAtNow) {
    const std::int64_t period = 1000;
    TickSchedule schedule;
    schedule.restart(0, period);
    bool movie = false;
    int ticks = 0;
    EXPECT_EQ(run_due_ticks(
                  schedule, 3500, period, [&] { ++ticks, movie = true; }, [&] { return movie; }),
              1);
    EXPECT_EQ(schedule.next_tick, 4500);
    EXPECT_EQ(schedule.last_tick, 3500);
}

TEST(Pacing, InterpolationFactorIsTheClampedShareOfTheTickPeriod) {
    const std::int64_t period = 33'333'333;
    struct Case {
        std::int64_t since_tick;
        float factor;
    } cases[] = {{0, 0.0f},      {period / 4, 0.25f}, {period / 2, 0.5f},
                 {period, 1.0f}, {3 * period, 1.0f},  {-5000, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(interpolation_factor(1'000'000'000 + c.since_tick, 1'000'000'000, period), c.factor,
                    1e-6f)
            << c.since_tick;
}

TEST(Pacing, ButtonHeldWhileAMenuClosesIsHiddenUntilReleased) {
    constexpr std::uint16_t kCross = 0x40, kCircle = 0x20;
    std::uint16_t mask = 0xFFFF;  // a menu closed
    struct Step {
        std::uint16_t held;
        std::uint16_t seen;
        std::uint16_t mask_after;
    } steps[] = {
        {kCross, 0, kCross},                      // held through the close: hidden
        {kCross | kCircle, kCircle, kCross},      // a new button is seen at once
        {kCircle, kCircle, 0},                    // Cross released
        {kCross | kCircle, kCross | kCircle, 0},  // pressed again: seen
    };
    for (const Step& s : steps) {
        EXPECT_EQ(buttons_past_held_mask(mask, s.held), s.seen) << std::hex << s.held;
        EXPECT_EQ(mask, s.mask_after) << std::hex << s.held;
    }
}

}  // namespace
}  // namespace mr
