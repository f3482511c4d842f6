// The mission clock (frames left of a stage's time limit, two console frames a tick), its time
// announcements as trigger flags, and the setting and clearing of one trigger flag. Divisions are
// those of signed 32-bit integers, truncating toward zero.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <array>
#include <utility>

namespace mr {

namespace {

using namespace flow_ee;

// Flags raised at whole seconds left, and at whole seconds gone.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kRemainingFlags = {
    {{60, 6}, {120, 7}, {180, 8}, {240, 9}, {300, 10}, {600, 11}, {900, 12}, {1200, 13}}};
// The seconds differ between entries, so at most one flag matches a given elapsed second.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 10> kElapsedFlags = {
    {{60, 14}, {120, 15}, {180, 16}, {240, 17}, {300, 18}, {600, 19}, {900, 20}, {1200, 21}, {1500, 22}, {1800, 23}}};
constexpr std::int32_t kTimeOutFlag = 4;

std::int32_t s32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// The limit is kept in hundredths of a second and the clock in frames, 60 to the second: 90
// seconds gives a limit of 9000 and 5400 frames. A negative value clears the enabled byte and
// leaves limit and frames as they were.
void MissionSystems::set_time_limit(std::int32_t seconds) {
    if (seconds < 0) {
        mem.write8(kClockEnabled, 0);
        return;
    }
    const std::int32_t limit = seconds * 100;
    mem.write32(kClockLimit, static_cast<std::uint32_t>(limit));
    mem.write8(kClockEnabled, 1);
    mem.write32(kClockFrames, static_cast<std::uint32_t>(limit / 100 * 60));
}

// Takes effect once, as the started byte blocks later calls, and refills the frames from the
// limit.
void MissionSystems::start_clock() {
    if (mem.read8(kClockEnabled) == 0 || mem.read8(kClockStarted) != 0) return;
    mem.write8(kClockStarted, 1);
    mem.write32(kClockFrames, static_cast<std::uint32_t>(s32(mem.read32(kClockLimit)) / 100 * 60));
    mem.write8(kClockStopped, 0);
    mem.write8(kClockRunning, 1);
}

void MissionSystems::stop_clock() {
    if (mem.read8(kClockEnabled) != 0 && mem.read8(kClockRunning) != 0 && mem.read8(kClockStarted) != 0)
        mem.write8(kClockStopped, 1);
}

// Works out both second counts from the frames left and raises the flags that match. A flag is
// written again at each call while its second lasts, so one cleared within that second comes back.
void MissionSystems::clock_announcements() {
    // Hundredths of a second left: 5398 frames give 8996.
    const std::int32_t left = s32(mem.read32(kClockFrames)) * 100 / 60;
    mem.write32(kElapsedSeconds, static_cast<std::uint32_t>((s32(mem.read32(kClockLimit)) - left) / 100));
    // Rounded up, while elapsed is rounded down, so zero is reached only when no hundredth is
    // left: 2 frames are 3 hundredths and still count as 1 second.
    mem.write32(kRemainingSeconds, static_cast<std::uint32_t>((left + 99) / 100));
    const std::int32_t remaining = s32(mem.read32(kRemainingSeconds));
    const std::int32_t elapsed = s32(mem.read32(kElapsedSeconds));
    if (remaining == 0) {
        // Once the outcome is decided, running out of time no longer raises the flag.
        if (mem.read8(kOutcomeDecided) == 0) set_trigger(kTimeOutFlag);
    } else {
        for (const auto& [seconds, flag] : kRemainingFlags)
            if (remaining == seconds) set_trigger(flag);
    }
    for (const auto& [seconds, flag] : kElapsedFlags) {
        if (elapsed == seconds) {
            mem.write8(kTriggers + static_cast<std::uint32_t>(flag), 1);
            break;
        }
    }
}

void MissionSystems::set_trigger(std::int32_t n) { mem.write8(kTriggers + static_cast<std::uint32_t>(n), 1); }

// Clears the shadow byte too, which set_trigger doesn't write.
void MissionSystems::clear_trigger(std::int32_t n) {
    mem.write8(kTriggers + static_cast<std::uint32_t>(n) + kTriggerShadow, 0);
    mem.write8(kTriggers + static_cast<std::uint32_t>(n), 0);
}

// Counts down only while running and not stopped, and holds at zero so that the announcements
// never see negative time.
void Simulation::mission_clock_step() {
    SimMemory mem = memory();
    if (mem.read8(kClockRunning) == 0 || mem.read8(kClockStopped) != 0) return;
    const std::int32_t left = s32(mem.read32(kClockFrames)) - 2;
    mem.write32(kClockFrames, static_cast<std::uint32_t>(left < 0 ? 0 : left));
}

// Time left in hundredths of a second, the unit of the limit.
std::int32_t Simulation::mission_time() { return s32(memory().read32(kClockFrames)) * 100 / 60; }

}  // namespace mr
