// The mission frame around the tick, and the mode machine: the mission's top-level state machine
// from the opening fade through play, the cleared, failed, quit and restart roads, the results
// screen and the stage epilogue to the exit code. A mode set during a step takes effect in the
// next frame.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/sim_stages.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/epilogue_services.hpp"
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera_services.hpp"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace mr {

namespace {

using namespace flow_ee;

// Unit record fields.
constexpr std::size_t kUnitHp = 0x84;       // s8
constexpr std::size_t kUnitFlags = 0x88;    // u64
constexpr std::size_t kUnitFlagsB = 0x90;   // u32; bit 9 while the unit is still falling
constexpr std::size_t kUnitAction = 0x36;   // s16
constexpr std::size_t kUnitModel = 0x18;    // u32, the first model instance
constexpr std::size_t kAuxFocus = 0x32;     // s16 of the unit's AuxRecord
constexpr std::uint32_t kBodyClass = 0x64;  // u32 of the body record
constexpr std::uint64_t kStartedFlag = 1ull << 43;
constexpr std::uint32_t kFallingBit = 1u << 9;

// EE constants of the game's image that the end cameras use.
constexpr std::uint32_t kEndYaw = 0x3A7710;           // f32
constexpr std::uint32_t kEndPitchCleared = 0x39C368;  // f64
constexpr std::uint32_t kEndPitchFocus = 0x39C370;    // f64

// Music cue state reset in mode 0: words, then halfwords.
constexpr std::uint32_t kCueWordsZero[] = {0x1ED8150, 0x1ED8154, 0x1ED8160};
// These four are set to 0xFFFFFFFF, which reads as -1 when signed; the lists beside them are set
// to 0.
constexpr std::uint32_t kCueWordsNone[] = {0x1ED815C, 0x1ED8158, 0x3A8734, 0x3A8730};
constexpr std::uint32_t kCueHalfwordsZero[] = {0x1ED8164, 0x3A93A2, 0x3A93A0};

// The pad button that ends a running epilogue script.
constexpr std::uint16_t kPadEpilogueSkip = 0x800;
// Bits 22..23 of this word are 1 when a stage's time-out ends it as failed with banner 4.

// Whether the stage has an epilogue: the first byte of its epilogue names, located by the index
// file's word +4 (held to the file at the mission boot, stage_epilogue_names).
bool stage_has_epilogue(SimMemory& mem) {
    // The word at kEpilogueNames is an offset from the start of the index, so it is added to the
    // index address before the byte is read. An empty first name, whose first byte is 0, means the
    // stage has none.
    const std::uint32_t index = mem.read32(kStageIndex);
    return mem.read8(index + mem.read32(index + stage_index::kEpilogueNames)) != 0;
}

// Rethrows an out_of_range error with the name of the frame step in front, so that the message
// tells which part of the frame failed. Exceptions of other types pass through unchanged.
template <class Step>
void with_prefix(const char* prefix, Step&& step) {
    try {
        step();
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(std::string(prefix) + e.what());
    }
}

}  // namespace

// Tells mission_frame in which window states to skip the simulation tick. States 12 and 15, which
// the banner code here opens, are not among them, so the world keeps moving behind a banner.
bool holds_tick(std::uint8_t window_state) {
    switch (window_state) {
        case 2:
        case 6:
        case 11:
        case 14:
        case 17:
        case 18:
            return true;
        default:
            return false;
    }
}

namespace {

// One step of the mode machine. It is built anew each frame and holds only references, so whatever
// a mode must remember while it waits has to live in EE memory or in the Simulation.
struct ModeStep {
    MissionSystems& ms;
    Simulation& sim;
    SimMemory& mem;

    // The reason the mission is ending, kept until the exit modes copy it to kExitCode: mode 0
    // clears it, mode 6 sets 4, mode 15 sets 5, mode 23 sets 1 and mode 26 sets 2.
    std::uint8_t exit_request() { return mem.read8(kExitRequest); }
    void set_exit_request(std::uint8_t v) { mem.write8(kExitRequest, v); }
    void hide_hud() { mem.write8(kHudHide, 7); }
    std::int16_t banner_step() { return static_cast<std::int16_t>(mem.read16(kBannerStep)); }
    std::uint8_t window() { return mem.read8(kWindowState); }
    // A window that is already up is left alone; the request is then dropped, not queued.
    void open_window_if_idle(std::uint8_t state) {
        if (window() == 0) ms.set_window_state(state);
    }
    void event(std::uint32_t step, std::uint32_t state) {
        mem.write32(kEventStep, step);
        mem.write32(kEventState, state);
    }
    void set_countdown(std::int16_t frames) { mem.write16(kEndCountdown, static_cast<std::uint16_t>(frames)); }
    // While the end countdown is at least 1: one frame off it, and the step ends (true).
    bool counting_down() {
        // The signed read matters because frame_delta can step past zero: 1 left with a delta of 2
        // stores 0xFFFF, which reads back as -1 and ends the wait on the next frame. The frame
        // that reaches zero still returns true.
        const auto left = static_cast<std::int16_t>(mem.read16(kEndCountdown));
        if (left < 1) return false;
        mem.write16(kEndCountdown, static_cast<std::uint32_t>(left) - (sim.world().frame_delta & 0xFFFF));
        return true;
    }
    bool streams_idle() { return sound_stream_status(sim, -1) == 0; }
    bool has_epilogue() { return stage_has_epilogue(mem); }
    // kMissionResults holds the address of the results record, so the rank takes two reads.
    std::int16_t rank() { return static_cast<std::int16_t>(mem.read16(mem.read32(kMissionResults) + kResultsRank)); }
    std::int32_t unit_count() { return sim.world().unit_count; }
    // The checked access throws out_of_range for a bad index, which mission_frame then labels with
    // its prefix.
    UnitRecord& unit(std::int32_t u) { return sim.world().units.at(static_cast<std::size_t>(u)); }
    void stop_unit_sounds() { sim.unit_sounds_stop(); }
    void mode(std::uint8_t m) { ms.set_mission_mode(m); }

    void run();
    void mode0();
    void mode7();
    void mode8();
    void mode11();
    void mode16();
    void mode33();
    // Called every frame from modes 35 and 36 until the fade is done and the sound streams are
    // idle. Moving to mode 37 in the same step is what keeps the release from running twice.
    void release_when_done() {
        if (ms.fade_done(1) && streams_idle()) {
            sim.epilogue_release();
            sim.count_hit("FUN_001ee8d0 results screen freed");
            mode(37);
        }
    }
    void exit_when_done() {
        // mission_frame clears kExitCode before each step, so the value is written again on every
        // frame spent in this mode. Once it is non-zero it also holds the tick for that frame.
        if (ms.fade_done(1) && streams_idle()) mem.write32(kExitCode, exit_request());
    }
};

void ModeStep::mode0() {
    set_exit_request(0);
    mem.write8(kHudHide, 0);
    const std::int32_t part = ms.campaign_part();
    const std::uint32_t flags = mem.read32(kCampaignFlags);
    // The event starts at step 8 when bit 0 of the campaign flags is set or the part is 2 or 3.
    // Otherwise it starts at step 4 and sets the bit: stage 5 with flags 0 gets step 4, and gets
    // step 8 next time if the bit is still set.
    if ((flags & 1) != 0 || part == 2 || part == 3) {
        mem.write32(kEventStep, 8);
    } else {
        mem.write32(kEventStep, 4);
        mem.write32(kCampaignFlags, flags | 1);
    }
    // Mode 2 and try_start_play both wait for this word to return to 0, so play cannot begin while
    // the opening event runs.
    mem.write32(kEventState, 1);
    for (const std::uint32_t at : kCueWordsZero) mem.write32(at, 0);
    for (const std::uint32_t at : kCueWordsNone) mem.write32(at, 0xFFFFFFFFu);
    for (const std::uint32_t at : kCueHalfwordsZero) mem.write16(at, 0);
    stop_unit_sounds();
    mode(1);
}

void ModeStep::mode7() {
    // Set before the focus test, so mode 8 waits the same time whether or not the camera finds a
    // unit to show.
    set_countdown(300);
    const auto v = static_cast<std::int32_t>(mem.read32(kEndFocusUnit));
    // The range test comes first because unit() throws on a bad index. A negative number or a unit
    // without hit points leaves the camera and the HUD as they are.
    if (v >= 0 && v < unit_count() && unit(v).s8(kUnitHp) >= 1) {
        World& w = sim.world();
        // Taken before the focus is overwritten, because camera_set_mode is also given the
        // previous unit. The mask drops bit 15, leaving the unit index.
        const std::uint32_t previous = w.focused_unit & 0x7FFFu;
        w.focused_unit = static_cast<std::uint16_t>(v);
        camera_set_mode(sim, 8, 0, previous);
        camera_set_yaw_from_unit(sim, mem.read_float(kEndYaw));
        camera_set_height(sim, -20.0f, 4);
        camera_set_pitch(sim, ms.random_angle(kEndPitchCleared), false);
        camera_set_distance(sim, 28.0f);
        hide_hud();
    }
    mode(8);
}

void ModeStep::mode8() {
    if (counting_down()) return;
    // Mode 9 has no step of its own in run(); ending_mode_step moves it on to 10 once no window is
    // open.
    mode(9);
    if (ms.end_variant(true) != 1 && ms.campaign_part() == 3) {
        // Gives a number from 2 to 7: rank 0 gives 2, rank 5 gives 7, and ranks outside 0..5 are
        // held to those ends.
        const std::int32_t n = std::clamp(rank() + 1, 1, 6) + 1;
        ms.radio_request(n, 0);
    }
}

void ModeStep::mode11() {
    const std::int32_t part = ms.campaign_part();
    // Part 2 skips the countdown, the banner and the music, and picks its next mode on the first
    // frame.
    if (part != 2) {
        if (counting_down()) return;
        ms.show_banner(2);
        open_window_if_idle(12);
        std::int32_t track = 25;
        std::int32_t flag = 0;
        if (part == 3) {
            const std::int16_t r = rank();
            // In part 3 the rank picks the track: 0 gives 36, 1 to 3 give 26, and every other
            // value, negative ones included, gives 28.
            track = r == 0 ? 36 : (r >= 1 && r <= 3 ? 26 : 28);
        } else {
            const std::uint16_t mission = mem.read16(kEeStageNumber);
            if (mission == 22) {
                // Mission 22 gets track 28 in round 0 and the usual 25 in later rounds. Mission 27
                // below is the one case that passes a stream flag of 1.
                track = mem.read8(kEeRoundNumber) != 0 ? 25 : 28;
            } else if (mission == 27) {
                track = 0x1062;
                flag = 1;
            }
        }
        ms.bgm_start(0, track, flag, 0, 0);
    }
    // Variant 1 goes by mode 12 to the fade in mode 29 and skips the results screen here; if an
    // epilogue follows, mode 33 leads to the results afterwards. Variants 0 and 2 show the results
    // first, in mode 13.
    if (ms.end_variant(true) == 1) {
        mode(12);
        set_countdown(45);
    } else {
        mode(13);
    }
}

void ModeStep::mode16() {
    const std::uint32_t u = sim.world().focused_unit & 0x7FFFu;
    World& w = sim.world();
    // The index is tested by hand because the operator[] below does not check it. The same holds
    // for the aux table further down, which is needed only when the unit is dead.
    if (u >= w.units.size()) throw std::out_of_range("invalid vector subscript");
    const UnitRecord& focused = w.units[u];
    if (focused.s8(kUnitHp) < 1) {
        // A dead unit that is still falling keeps the machine in mode 16, so the end camera is not
        // placed until it has landed.
        if ((focused.u32(kUnitFlagsB) & kFallingBit) != 0) return;
        if (u >= w.aux.size()) throw std::out_of_range("invalid vector subscript");
        mem.write32(kEndFocusKind, 1);
        // The halfword is sign-extended, so a stored -1 stays negative and end_camera rejects it
        // instead of reading it as unit 65535.
        mem.write32(kEndFocusUnit, static_cast<std::uint32_t>(static_cast<std::int32_t>(w.aux[u].s16(kAuxFocus))));
    }
    // Mode 17 runs these 120 down before it stops the unit sounds and moves to 18.
    set_countdown(120);
    ms.end_camera();
    mode(17);
}

void ModeStep::mode33() {
    if (epilogue_script_running(sim)) {
        // While the script runs, only the skip button gets past this line; the mode is left
        // unchanged otherwise.
        if ((mem.read16(kPad0Buttons) & kPadEpilogueSkip) == 0) return;
        for (std::int32_t c = 0; c < 2; ++c) ms.fade_in(1, c);
        for (std::int32_t s = 0; s < 2; ++s) ms.screen_transition(0, 0, s);
        sound_stream_stop_all(sim, 0);
        // Variant 2 has already shown its results in mode 13, so it fades out and goes to the
        // release in mode 36. Other variants still have theirs to show, in mode 34. The same
        // choice follows below when the script ends by itself.
        if (ms.end_variant(true) != 2) {
            ms.bgm_start(0, 9, 0, 0, 0);
            mode(34);
        } else {
            ms.screen_fade(1, 1);
            mode(36);
        }
        return;
    }
    if (ms.end_variant(true) != 2) {
        mode(34);
    } else {
        sound_stream_stop_all(sim, 0);
        ms.screen_fade(1, 1);
        mode(36);
    }
}

void ModeStep::run() {
    // Cases that share code compare this copy, because mode() changes sim.mission_mode at once.
    // Reading the field again after a mode() call would give the new mode.
    const std::uint8_t m = sim.mission_mode;
    switch (m) {
        case 0:
            mode0();
            break;
        case 1:
            if (mem.read_float(kCameraBlend) == 1.0f) {
                ms.screen_fade(0, 0);
                mode(2);
            }
            break;
        case 2:
            if (ms.fade_done(0) && mem.read32(kEventState) == 0) mode(3);
            break;
        // Nothing is done here in these modes. try_start_play takes the machine out of 3, and
        // ending_mode_step takes it out of 9 and 18.
        case 3:
        case 5:
        case 9:
        case 18:
            break;
        case 4:
            if (banner_step() == 0) {
                mode(5);
                event(0xFFFFFFFFu, 0);
                World& w = sim.world();
                // A negative unit_count becomes 0 and one larger than the vector is cut to its
                // size, so the unchecked indexing below stays in range.
                const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int16_t>(w.unit_count, 0)),
                                                         w.units.size());
                for (std::size_t i = 0; i < count; ++i)
                    w.units[i].set<std::uint64_t>(kUnitFlags, w.units[i].get<std::uint64_t>(kUnitFlags) & ~kStartedFlag);
                ms.start_clock();
                // Mode 15 tests this countdown: a value still above zero there costs one extra
                // frame.
                set_countdown(300);
            }
            break;
        case 6:
            // Request 4 marks the cleared road. Mode 29 needs it to allow an epilogue, and
            // mode_machine turns it into bit 3 of the mission flags.
            set_exit_request(4);
            event(1, 1);
            hide_hud();
            ms.stop_clock();
            mode(7);
            break;
        case 7:
            mode7();
            break;
        case 8:
            mode8();
            break;
        case 10:
            sim.count_hit("FUN_001d1a48 HUD");
            event(2, 1);
            set_countdown(6);
            stop_unit_sounds();
            mode(11);
            break;
        case 11:
            mode11();
            break;
        case 12:
            // The banner is tested first, so the 45 set by mode 11 does not start to run down
            // until the banner has finished.
            if (banner_step() == 0 && !counting_down()) mode(29);
            break;
        case 13:
        case 34:
            // results_screen is stepped once per frame, and only after the banner has gone; a
            // non-zero result means it can be faded out. Mode 13 is the results before an epilogue
            // or exit, mode 34 the results after one.
            if (banner_step() == 0 && ms.results_screen() != 0) {
                ms.screen_fade(1, 1);
                ms.bgm_stop_all();
                mode(m == 13 ? 14 : 35);
            }
            break;
        case 14:
            // The screen is still stepped while the fade covers it; its result no longer matters.
            // Mode 35 does the same.
            ms.results_screen();
            if (ms.fade_done(1)) {
                mode(has_epilogue() ? 31 : 30);
                sim.count_hit("FUN_001ee8d0 results screen release (heap)");
            }
            break;
        case 15:
            set_exit_request(5);
            hide_hud();
            // A countdown left running is zeroed and the step ends, so mode 16 is reached one
            // frame later. The second pass finds 0 and goes on.
            if (static_cast<std::int16_t>(mem.read16(kEndCountdown)) >= 1) {
                set_countdown(0);
                break;
            }
            // Focus kind 2 gets its camera one frame before the others, which wait for the call in
            // mode 16.
            if (mem.read32(kEndFocusKind) == 2) ms.end_camera();
            mode(16);
            break;
        case 16:
            mode16();
            break;
        case 17:
            if (counting_down()) break;
            stop_unit_sounds();
            mode(18);
            break;
        case 19:
            hide_hud();
            if (window() == 0) {
                ms.screen_fade(1, 0);
                ms.bgm_stop_all();
                // Only requests 2 and 5 go on to the exit from here; mode 15 has set 5 on the
                // failed road.
                if (exit_request() == 2 || exit_request() == 5) mode(30);
            }
            break;
        case 23:
        case 26:
            set_exit_request(m == 23 ? 1 : 2);
            hide_hud();
            stop_unit_sounds();
            sound_stream_stop_all(sim, 0);
            // Gives 24 after 23 and 27 after 26, each of which picks its own banner.
            mode(m + 1);
            break;
        case 24:
            hide_hud();
            // Without a banner in part 2, mode 25 finds the banner step at 0 and moves straight
            // on.
            if (ms.campaign_part() != 2) {
                ms.show_banner(5);
                open_window_if_idle(12);
            }
            mode(25);
            break;
        case 25:
        case 28:
            hide_hud();
            if (banner_step() == 0) mode(29);
            break;
        case 27:
            hide_hud();
            ms.show_banner(6);
            open_window_if_idle(12);
            mode(28);
            break;
        case 29: {
            ms.screen_fade(1, 0);
            // The cleared, quit and restart roads meet in this mode, so the request must be 4
            // before an epilogue is allowed. A request of 1 on a stage that has an epilogue goes
            // to mode 30.
            const bool epilogue = ms.campaign_part() < 2 && has_epilogue() && exit_request() == 4;
            mode(epilogue ? 31 : 30);
            ms.bgm_stop_all();
            break;
        }
        case 30:
        case 38:
            exit_when_done();
            break;
        case 31:
            // The units, effects and sounds are changed only once the screen has faded out and the
            // streams are idle.
            if (ms.fade_done(1) && streams_idle()) {
                World& w = sim.world();
                // Goes over the whole vector, not just the first unit_count records.
                for (UnitRecord& u : w.units) u.set<std::int16_t>(kUnitAction, 52);
                stop_unit_sounds();
                sim.clear_effects();
                epilogue_start(sim, static_cast<std::int8_t>(mem.read8(kEpilogueArgument)));
                ms.screen_fade(0, 2);
                mode(32);
            }
            break;
        case 32:
            if (ms.fade_done(0)) mode(33);
            break;
        case 33:
            mode33();
            break;
        case 35:
            ms.results_screen();
            release_when_done();
            break;
        case 36:
            release_when_done();
            break;
        case 37:
            // mission_frame skips the tick as soon as the mode is 38, so the tick is already held
            // on the frame that makes this change.
            if (ms.fade_done(1) && streams_idle()) mode(38);
            break;
        default:  // 20, 21, 22 and anything above 38
            ms.mode_not_ported("mission flow state");
            break;
    }
}

}  // namespace

// The mode is kept twice, in the Simulation and in EE memory, and both must be written together.
// run() reads the first; code that reads EE memory would see an old mode if the second were left
// out.
void Simulation::set_mission_mode(std::uint8_t mode) {
    mission_mode = mode;
    memory().write8(sim_ee::kMissionMode, mode);
}

void MissionSystems::set_mission_mode(std::uint8_t mode) {
    sim->mission_mode = mode;
    mem.write8(sim_ee::kMissionMode, mode);
}

// Groups the modes for callers: 1 covers the failed road up to its camera wait, 2 and 3 its two
// following modes, and 4 the leaving modes 20, 29, 30 and 37. All others, 38 included, give 0.
std::int32_t MissionSystems::mission_phase() {
    const std::uint8_t m = sim->mission_mode;
    if (m >= 15 && m <= 17) return 1;
    if (m == 18) return 2;
    if (m == 19) return 3;
    if (m == 20 || m == 29 || m == 30 || m == 37) return 4;
    return 0;
}

// Sorts the stage number into ranges, so stage 45 is part 2 and stage 51 part 3. Numbers outside
// 1..99 count as part 0.
std::int32_t MissionSystems::campaign_part() {
    const std::uint16_t mission = mem.read16(kEeStageNumber);
    if (mission >= 1 && mission <= 20) return 0;
    if (mission >= 21 && mission <= 40) return 1;
    if (mission >= 41 && mission <= 50) return 2;
    if (mission >= 51 && mission <= 99) return 3;
    return 0;
}

// Returns 0 without an epilogue, 2 when the results come before it, and 1 otherwise. Value 2 needs
// the special argument and mission 6, 22 or 27, so mission 22 gives 2 with special and 1 without.
std::int32_t MissionSystems::end_variant(bool special) {
    if (!stage_has_epilogue(mem)) return 0;
    const std::uint16_t mission = mem.read16(kEeStageNumber);
    if (special && campaign_part() < 2 && (mission == 6 || mission == 22 || mission == 27)) return 2;
    return 1;
}

std::int32_t Simulation::mission_phase() { return MissionSystems(*this).mission_phase(); }
std::int32_t Simulation::campaign_part() { return MissionSystems(*this).campaign_part(); }
std::int32_t Simulation::end_variant() { return MissionSystems(*this).end_variant(true); }

void MissionSystems::mode_not_ported(const char* label) {
    char text[96];
    // snprintf cuts a long label to fit the buffer and still ends it with a zero.
    std::snprintf(text, sizeof text, "mode 0x%02X: %s not ported", static_cast<unsigned>(sim->mission_mode), label);
    sim->report_not_ported(text, -1);
}

// Moves mode 3 to 4 once no window, event or flash is active and the camera blend has reached 1.
// It returns true only on the call that makes the change.
bool MissionSystems::try_start_play() {
    if (sim->mission_mode != 3 || mem.read8(kWindowState) != 0 || mem.read32(kEventState) != 0 ||
        !(mem.read_float(kCameraBlend) >= 1.0f) || mem.read16(kFlashState) != 0)
        return false;
    set_mission_mode(4);
    if (campaign_part() != 2) {
        show_banner(1);
        if (mem.read8(kWindowState) == 0) set_window_state(12);
    }
    return true;
}

// Points the camera at the unit chosen by the focus kind. Kind 1 needs a living unit, kind 3 only
// a valid index, and kind 2 uses kSecondFocus with camera mode 9. Any other kind, or a failed
// test, leaves the camera, the focus and the random seed untouched.
void MissionSystems::end_camera() {
    const std::uint32_t kind = mem.read32(kEndFocusKind);
    const auto v = static_cast<std::int32_t>(mem.read32(kEndFocusUnit));
    World& w = *world;
    const std::uint32_t previous = w.focused_unit & 0x7FFFu;
    const auto count = static_cast<std::int32_t>(w.unit_count);
    auto unit = [&](std::int32_t i) -> const UnitRecord& { return w.units.at(static_cast<std::size_t>(i)); };
    if (kind == 1) {
        if (!(v >= 0 && v < count && unit(v).s8(kUnitHp) >= 1)) return;
    } else if (kind == 2) {
        const auto second = static_cast<std::int16_t>(mem.read16(kSecondFocus));
        // The second unit must have a model instance; its hit points are not looked at.
        if (second >= 0 && second < count && unit(second).u32(kUnitModel) != 0) {
            w.focused_unit = static_cast<std::uint16_t>(second);
            camera_set_mode(*sim, 9, 0, previous);
        }
        return;
    } else if (kind != 3 || v < 0) {
        return;
    }
    if (v >= count) return;
    w.focused_unit = static_cast<std::uint16_t>(v);
    camera_set_mode(*sim, 8, 0, previous);
    camera_set_yaw_from_unit(*sim, 0.0f);
    camera_set_height(*sim, 0.0f, 4);
    camera_set_pitch(*sim, random_angle(kEndPitchFocus), false);
    const auto type = static_cast<std::uint32_t>(unit(v).s16(sim_ee::kUnitType));
    // The type entries start 4 bytes into the table. The first word of an entry is the address of
    // the body record, whose class decides the distance: 48 for class 3, 28 for the rest.
    const std::uint32_t entry = sim->start_tables[0] + 4 + type * sim_ee::kUnitTypeSize;
    const std::uint32_t body = mem.read32(entry);
    camera_set_distance(*sim, mem.read32(body + kBodyClass) == 3 ? 48.0f : 28.0f);
    mem.write8(kHudHide, 7);
}

// Advances the simulation's shared seed and scales a whole number from -8 to 0 by the f64 at the
// address. With seed 0x10000 the new seed is 0x70005, its upper half is 7, and the result is -1
// times the factor. Each call shifts the later draws, so adding or dropping one changes what
// follows.
float MissionSystems::random_angle(std::uint32_t address) {
    sim->seed = sim->seed * 7 + 5;
    ++sim->draw_count;
    // The f64 is put together from two words, the low one first.
    const std::uint64_t bits = std::uint64_t{mem.read32(address)} | std::uint64_t{mem.read32(address + 4)} << 32;
    double factor;
    std::memcpy(&factor, &bits, sizeof factor);
    // The draw uses the bits from 16 up, not the low ones, and the remainder by 9 gives 0 to 8.
    const auto r = static_cast<std::int32_t>((sim->seed >> 16) % 9);
    return ee_d2f(ee_dmul(ee_dsub(static_cast<double>(r), 8.0), factor));
}

// Moves the waiting modes on once the window has closed: 9 to 10 on the cleared road, 18 to 19 on
// the failed one. It returns 1 only when it changed the mode.
std::int32_t MissionSystems::ending_mode_step() {
    if (mem.read8(kWindowState) != 0) return 0;
    if (sim->mission_mode == 9) {
        set_mission_mode(10);
        return 1;
    }
    if (sim->mission_mode != 18) return 0;
    set_mission_mode(19);
    // Both tests must hold: no clock frames left, and the two-bit field equal to exactly 1. Flags
    // of 0x400000 pass, while 0xC00000 gives 3 and takes the ordinary failed banner and track.
    const bool clock_out = static_cast<std::int32_t>(mem.read32(kClockFrames)) <= 0 &&
                           ((mem.read32(msgee::kHudFlags) >> 22) & 3) == 1;
    show_banner(clock_out ? 4 : 3);
    bgm_start(0, clock_out ? 34 : 27, 0, 0, 0);
    if (mem.read8(kWindowState) == 0) set_window_state(15);
    return 1;
}

void MissionSystems::show_banner(std::uint16_t kind) {
    // The first banner wins: while a kind is set, later requests are dropped. Step 1 is what keeps
    // the modes that test banner_step waiting until it returns to 0.
    if (mem.read16(kBannerKind) != 0) return;
    mem.write16(kBannerStep, 1);
    mem.write16(kBannerKind, kind);
}

void MissionSystems::bgm_start(std::int32_t channel, std::int32_t track, std::int32_t stream_flag,
                               std::int32_t state, std::int32_t cooldown) {
    const auto c = static_cast<std::uint32_t>(channel);
    const auto current = static_cast<std::int32_t>(mem.read32(kBgmTrack + 4 * c));
    // Asking for the track already recorded changes nothing, not even the state or cooldown passed
    // in.
    if (track == current) return;
    if (current != -1 && sound_stream_status(*sim, current) != 0) sound_stream_stop(*sim, current, 0);
    // The channel's record is written only after a successful start. The cooldown is a single word
    // shared by the channels, unlike track and state.
    if (!sound_music_start(*sim, track, stream_flag != 0 ? 1 : 0)) return;
    mem.write32(kBgmTrack + 4 * c, static_cast<std::uint32_t>(track));
    mem.write32(kBgmState + 4 * c, static_cast<std::uint32_t>(state));
    mem.write32(kBgmCooldown, static_cast<std::uint32_t>(cooldown));
}

void MissionSystems::bgm_stop(std::int32_t channel, std::int32_t fade) {
    const auto c = static_cast<std::uint32_t>(channel);
    const auto current = static_cast<std::int32_t>(mem.read32(kBgmTrack + 4 * c));
    if (current != -1) {
        // The track is forgotten only if the stop succeeds; the state below is cleared either way.
        if (sound_stream_stop(*sim, current, fade)) mem.write32(kBgmTrack + 4 * c, 0xFFFFFFFFu);
    }
    mem.write32(kBgmState + 4 * c, 0);
    if (channel == 0) mem.write32(kBgmCooldown, 0);
}

// Stops every stream in one call, then clears the records of both channels. The cooldown word
// keeps its value.
void MissionSystems::bgm_stop_all() {
    sound_stream_stop_all(*sim, 1);
    for (std::uint32_t c = 0; c < 2; ++c) {
        mem.write32(kBgmTrack + 4 * c, 0xFFFFFFFFu);
        mem.write32(kBgmState + 4 * c, 0);
    }
}

void mode_machine(MissionSystems& ms) {
    ModeStep step{ms, *ms.sim, ms.mem};
    step.run();
    // Bit 3 has to be set again each frame because mission_frame resets the flags to 2 first; with
    // request 4 they become 10. This comes after run(), so a request made in this step already
    // counts.
    if (ms.mem.read8(kExitRequest) == 4) ms.mem.write32(kMissionFlags, ms.mem.read32(kMissionFlags) | 8);
    mission_music_cues(ms);
}

// Runs one frame in a fixed order: mode machine, effect lists opened, tick, windows, effect lists
// closed. The lists must be open before the tick and windows can add to them. The result is the
// exit code, 0 while the mission goes on.
std::uint32_t mission_frame(Simulation& sim) {
    const EeFpuScope fpu;
    {
        MissionSystems ms(sim);
        ms.mem.write32(kExitCode, 0);
        ms.mem.write32(kMissionFlags, 2);
        with_prefix("mode_machine: ", [&] { mode_machine(ms); });
    }
    const std::uint8_t mode = sim.mission_mode;
    // Vibration may go on only in play and in modes 15 to 17. The mode is read after the step, so
    // leaving play stops it in the same frame.
    if (mode != 5 && !(mode >= 15 && mode <= 17)) sim.vibration_stop();
    {
        UiSystems ui(sim);
        with_prefix("effects_begin: ", [&] { effects_begin(ui); });
    }
    {
        SimMemory mem = sim.memory();
        // The window state is read after the mode step and before window_machine, so a window that
        // closes later in this frame still holds this tick. The windows and effects run even when
        // the tick is skipped.
        const bool held = holds_tick(mem.read8(kWindowState)) || mem.read32(kExitCode) != 0 || sim.mission_mode == 38;
        if (!held) sim.tick();
    }
    {
        UiSystems ui(sim);
        with_prefix("window_machine: ", [&] { window_machine(ui); });
    }
    {
        UiSystems ui(sim);
        with_prefix("effects_end: ", [&] { effects_end(ui); });
    }
    SimMemory mem = sim.memory();
    const std::uint32_t code = mem.read32(kExitCode);
    if (code == 2) {
        // Code 2 is cleared from memory before it is returned; other codes stay there until the
        // next frame clears them.
        mem.write32(kExitCode, 0);
        return 2;
    }
    return code;
}

// Opens the line and sprite lists for a new frame. The first word of a list is the start of its
// buffer and the second the write position, which goes back to the start and then past the packet
// header.
void effects_begin(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    const std::uint32_t lines = mem.read32(kLineList);
    mem.write32(lines + 4, mem.read32(lines));
    mem.write32(lines + 4, ui.prim_packet_begin(lines + 8, mem.read32(lines), 0, 0x49));
    mem.write32(kLineCount, 0);
    // The count still holds the total of the previous frame here, so it must be tested before it
    // is zeroed. With no sprites then, the packet is not opened again.
    if (mem.read32(kSpriteCount) != 0) {
        const std::uint32_t sprites = mem.read32(kSpriteList);
        mem.write32(sprites + 4, mem.read32(sprites));
        mem.write32(sprites + 4, ui.prim_packet_begin(sprites + 8, mem.read32(sprites), 0, 0x46));
    }
    mem.write32(kSpriteCount, 0);
}

// Closes and queues only the lists that received something since effects_begin zeroed the counts.
// An empty list adds nothing to the draw queue.
void effects_end(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    if (static_cast<std::int32_t>(mem.read32(kLineCount)) > 0) {
        const std::uint32_t lines = mem.read32(kLineList);
        ui.line_packet_close(lines);
        ui.draw_queue_add(mem.read32(lines), 2, 1, 0x8000);
    }
    if (static_cast<std::int32_t>(mem.read32(kSpriteCount)) > 0) {
        const std::uint32_t sprites = mem.read32(kSpriteList);
        // Closes the packet from the buffer start, the write position and the third word, then
        // stores the new end and clears that third word before the list is queued.
        const std::uint32_t end = ui.prim_packet_end(mem.read32(sprites), mem.read32(sprites + 4),
                                                     mem.read32(sprites + 8), 0xF551);
        mem.write32(sprites + 4, end);
        mem.write32(sprites + 8, 0);
        ui.draw_queue_add(mem.read32(sprites), 2, 1, 10);
    }
}

}  // namespace mr
