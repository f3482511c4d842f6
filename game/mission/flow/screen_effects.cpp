// The four full-screen effects of the mission, stepped once per tick at the end of it: the tint,
// the cut to black and the flash draw a full-screen rectangle into the frame's sprite list (while
// it has room); the glare only moves its words, which the display frame reads (glare_params.cpp).
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <cmath>

namespace mr {

using namespace story_ee;

namespace {

std::int16_t read_s16(SimMemory& mem, std::uint32_t address) { return static_cast<std::int16_t>(mem.read16(address)); }

// Each channel moves by the rate times the frame delta toward its target (16-bit arithmetic) and
// stops on it. True while the alpha channel has not arrived.
bool channel_step(UiSystems& ui, std::uint32_t channels, std::uint32_t targets, std::uint32_t rate_word) {
    SimMemory& mem = ui.mem;
    // The product is cut back to 16 bits. With rate 256 and a frame delta of 1, a channel going
    // from 0 to 128 arrives in one step.
    const auto rate = static_cast<std::int16_t>(read_s16(mem, rate_word) * static_cast<std::int16_t>(ui.world->frame_delta));
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::int16_t c = read_s16(mem, channels + 2 * i);
        const std::int16_t t = read_s16(mem, targets + 2 * i);
        std::int16_t n = 0;
        if (c < t) {
            n = static_cast<std::int16_t>(c + rate);
            if (n >= t) n = t;
        } else {
            // A channel already on its target comes through here too: subtracting a positive rate
            // passes the target, and the clamp puts it back.
            n = static_cast<std::int16_t>(c - rate);
            if (n <= t) n = t;
        }
        mem.write16(channels + 2 * i, static_cast<std::uint16_t>(n));
    }
    // Alpha is the fourth channel, at byte offset 6. The colour channels may still be moving when
    // this turns false.
    return read_s16(mem, channels + 6) != read_s16(mem, targets + 6);
}

// Channels = targets and targets = 0 (a start).
void load_targets(SimMemory& mem, std::uint32_t channels, std::uint32_t targets) {
    // The colour set as target becomes the current one and the new target is zero, so a start
    // shows the full colour at once and then fades it to nothing.
    for (std::uint32_t i = 0; i < 4; ++i) {
        mem.write16(channels + 2 * i, mem.read16(targets + 2 * i));
        mem.write16(targets + 2 * i, 0);
    }
}

void clear_channels(SimMemory& mem, std::uint32_t channels) {
    for (std::uint32_t i = 0; i < 4; ++i) mem.write16(channels + 2 * i, 0);
}

bool any_channel(SimMemory& mem, std::uint32_t channels) {
    for (std::uint32_t i = 0; i < 4; ++i)
        if (mem.read16(channels + 2 * i) != 0) return true;
    return false;
}

// The full-screen rectangle into the sprite list, counted, while the list holds fewer than 105.
void full_screen_rect(UiSystems& ui, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    SimMemory& mem = ui.mem;
    const std::uint32_t count = mem.read32(flow_ee::kSpriteCount);
    if (count >= flow_ee::kSpriteListRoom) return;
    // Sizes are in sixteenths of a pixel with one pixel added: a width of 640 gives 16 * 640 + 16
    // = 10256. The signed 16-bit result holds widths up to 2046.
    const auto x1 = static_cast<std::int16_t>(16 * mem.read16(kScreenWidth) + 16);
    const auto y1 = static_cast<std::int16_t>(16 * mem.read16(kScreenLines) + 16);
    ui.prim_packet_rect(mem.read32(flow_ee::kSpriteList), 0, 0, x1, y1, static_cast<std::uint32_t>(ui.ui_depth()), r,
                        g, b, a);
    mem.write32(flow_ee::kSpriteCount, count + 1);
}

void channels_rect(UiSystems& ui, std::uint32_t channels) {
    SimMemory& mem = ui.mem;
    // The low byte of each channel is drawn, so a channel value of 256 would come out as 0.
    const auto byte = [&](std::uint32_t i) { return static_cast<std::uint8_t>(mem.read16(channels + 2 * i)); };
    full_screen_rect(ui, byte(0), byte(1), byte(2), byte(3));
}

// A delay count's step: true when the delay is over (the mode becomes 1 with rate 256).
bool delay_over(SimMemory& mem, std::uint32_t mode_word, std::uint32_t rate_word) {
    // While a delay runs, the rate word holds the ticks left instead of a speed. A value of 3
    // gives false, false, then true, and on that last call it becomes a real rate again, so the
    // caller can step the channels in the same tick.
    const auto left = static_cast<std::int16_t>(read_s16(mem, rate_word) - 1);
    mem.write16(rate_word, static_cast<std::uint16_t>(left));
    if (left >= 1) return false;
    mem.write16(mode_word, 1);
    mem.write16(rate_word, 256);
    return true;
}

std::int32_t read_s32(SimMemory& mem, std::uint32_t address) { return static_cast<std::int32_t>(mem.read32(address)); }

// An integer moved toward a goal by a step, stopping on it.
std::int32_t toward(std::int32_t v, std::int32_t goal, std::int32_t step) {
    // Landing on or passing the goal returns the goal itself, so callers can test arrival with ==.
    // A value already there stays there for any step that is not negative.
    if (v < goal) return v + step >= goal ? goal : v + step;
    return v - step <= goal ? goal : v - step;
}
float toward(float v, float goal, float step) {
    if (v < goal) {
        const float n = ee_add(v, step);
        return n >= goal ? goal : n;
    }
    const float n = ee_sub(v, step);
    return n <= goal ? goal : n;
}

struct GlareKind {
    std::uint8_t r, g, b;
    // The address of a float in mission memory, not the value; glare_start reads it when the glare
    // begins.
    std::uint32_t target;
    std::int32_t rise, hold, fall, ends;
};

// Resets level and strength to their starting values, loads the timings and enters state 2, the
// rise. Rise, hold and fall are three words in a row from kGlareRise, which glare_update reads
// back in that order.
void glare_start(MissionSystems& ms, const GlareKind& k) {
    SimMemory& mem = ms.mem;
    mem.write32(kGlareEnabled, 1);
    mem.write_float(kGlareStrength, 1.0f);
    mem.write32(kGlareLevel, 0);
    ms.set_glare_colour(k.r, k.g, k.b);
    mem.write32(kGlareMaximum, 100);
    mem.write_float(kGlareTarget, mem.read_float(k.target));
    mem.write32(kGlareRise, static_cast<std::uint32_t>(k.rise));
    mem.write32(kGlareRise + 4, static_cast<std::uint32_t>(k.hold));
    mem.write32(kGlareRise + 8, static_cast<std::uint32_t>(k.fall));
    mem.write32(kGlareEnds, static_cast<std::uint32_t>(k.ends));
    mem.write32(kGlareState, 2);
}

}  // namespace

void tint_step(Simulation& sim) {
    const EeFpuScope fpu;
    UiSystems(sim).tint_update();
}

void cut_black_step(Simulation& sim) {
    const EeFpuScope fpu;
    UiSystems ui(sim);
    const std::uint32_t left = ui.mem.read16(kCutBlack);
    if (left == 0) return;
    // The word counts ticks: a value of 3 blacks out three ticks. The draw queue's count is zeroed
    // in each of them, even when the sprite list had no room for the rectangle.
    ui.mem.write16(kCutBlack, left - 1);
    full_screen_rect(ui, 0, 0, 0, 128);
    ui.mem.write16(kDrawQueue1Count, 0);
}

void flash_step(Simulation& sim) {
    const EeFpuScope fpu;
    UiSystems(sim).flash_update();
}

void glare_step(Simulation& sim) {
    const EeFpuScope fpu;
    MissionSystems(sim).glare_update();
}

void UiSystems::tint_update() {
    switch (mem.read16(kTintMode)) {
        case 0:
            clear_channels(mem, kTintChannels);
            break;
        case 1:
        case 2:
            // The result is not used and the mode does not change on arrival, so a tint stays on
            // its target colour until something else changes the mode or the target.
            channel_step(*this, kTintChannels, kTintTargets, kTintRate);
            break;
        case 4:
            // Mode 4 loads the colour once and falls into mode 3, so the first delay tick is
            // counted in this same call.
            load_targets(mem, kTintChannels, kTintTargets);
            mem.write16(kTintMode, 3);
            [[fallthrough]];
        case 3:
            if (delay_over(mem, kTintMode, kTintRate)) channel_step(*this, kTintChannels, kTintTargets, kTintRate);
            break;
        default:
            break;
    }
    if (any_channel(mem, kTintChannels)) channels_rect(*this, kTintChannels);
}

void UiSystems::flash_update() {
    bool running = false;
    const std::int16_t state = read_s16(mem, kFlashState);
    if (state < 0) {
        // A negative state is a pause that counts up to 0: from -6 with a frame delta of 1 it
        // takes six ticks. State 0 then clears the channels.
        mem.write16(kFlashState, static_cast<std::uint16_t>(state + static_cast<std::int16_t>(world->frame_delta)));
    } else if (state == 0) {
        clear_channels(mem, kFlashChannels);
    } else if (state == 1 || state == 2) {
        running = channel_step(*this, kFlashChannels, kFlashTargets, kFlashRate);
    } else if (state == 3 || state == 4) {
        if (state == 4) {
            load_targets(mem, kFlashChannels, kFlashTargets);
            mem.write16(kFlashState, 3);
        }
        if (delay_over(mem, kFlashState, kFlashRate))
            running = channel_step(*this, kFlashChannels, kFlashTargets, kFlashRate);
    }
    // The flash goes on being drawn after its alpha has arrived as long as a channel is nonzero.
    // Once all four are zero, a positive state is replaced by the pause of -6.
    if (running || any_channel(mem, kFlashChannels)) {
        channels_rect(*this, kFlashChannels);
    } else if (read_s16(mem, kFlashState) > 0) {
        mem.write16(kFlashState, static_cast<std::uint16_t>(-6));
    }
}

void MissionSystems::glare_update() {
    const auto a = static_cast<std::int32_t>(world->frame_delta);
    std::int32_t state = read_s32(mem, kGlareState);
    switch (read_s32(mem, flow_ee::kGlareRequest)) {
        case 1: state = 1; break;
        case 2: state = 5; break;
        case 3: state = 6; break;
        case 4:
            // Request 4 acts on a glare in its hold state. The request word is cleared below in
            // any case, so one made during the rise is lost and not kept for later.
            if (state == 3) state = 4;
            break;
        case 5:
            state = 0;
            mem.write16(flow_ee::kGlareUnit, 0xFFFF);
            mem.write32(kGlareHold, 0);
            break;
        default:
            break;
    }
    // Stored before the state's own step, because the cases below write the next state over it.
    // They branch on the local copy, so a new state takes effect on the following tick.
    mem.write32(kGlareState, static_cast<std::uint32_t>(state));
    mem.write32(flow_ee::kGlareRequest, 0);

    float scale = 1.0f;
    const std::int16_t source = read_s16(mem, flow_ee::kGlareUnit);
    // Unit 0xFFFF reads as -1 and fails this test, leaving the scale at 1.
    if (source >= 0 && source < world->unit_count) {
        const UnitRecord& u = world->units.at(static_cast<std::size_t>(source));
        float d = ee_div(distance_2d(u.f32(unit_field::kX), u.f32(unit_field::kZ),
                                     mem.read_float(SceneRenderer::kCameraOriginX),
                                     mem.read_float(SceneRenderer::kCameraOriginZ)),
                         100.0f);
        // The distance in hundreds is held between 0.5 and 6 before the gain is applied. A unit
        // 250 away gives 2.5 * gain + 1, and anything beyond 600 scales like 600.
        if (d < 0.5f) d = 0.5f;
        scale = ee_add(mem.read_float(kGlareGain) * (d < 6.0f ? d : 6.0f), 1.0f);
    }
    mem.write_float(kGlareScale, scale);

    const std::int32_t rise = read_s32(mem, kGlareRise);
    const std::int32_t hold = read_s32(mem, kGlareRise + 4);
    const std::int32_t fall = read_s32(mem, kGlareRise + 8);
    switch (state) {
        case 1:
            glare_start(*this, {128, 128, 112, kGlareTarget1, 5, 60, 180, 1});
            break;
        case 2: {
            if (rise == 0) break;
            const std::int32_t maximum = read_s32(mem, kGlareMaximum);
            // The added 1 makes up for the integer division, so the level arrives within the rise
            // time. Maximum 100 and rise 5 give 100 / 5 + 1 = 21 per unit of frame delta: 21, 42,
            // 63, 84, 100.
            const std::int32_t level =
                toward(read_s32(mem, kGlareLevel), maximum, a * std::abs(maximum / rise + 1));
            mem.write32(kGlareLevel, static_cast<std::uint32_t>(level));
            const float target = mem.read_float(kGlareTarget);
            const float step = std::fabs(ee_div(ee_sub(target, 1.0f), static_cast<float>(rise))) * static_cast<float>(a);
            mem.write_float(kGlareStrength, toward(mem.read_float(kGlareStrength), target, step));
            // The level alone decides the move to the hold; the strength is not checked. The delta
            // test guards the division below, which turns the hold time into ticks: 60 at a delta
            // of 2 gives 30.
            if (level == maximum && a != 0) {
                mem.write32(kGlareHold, static_cast<std::uint32_t>(hold / a));
                mem.write32(kGlareState, 3);
            }
            break;
        }
        case 3:
            // With kGlareEnds at 0, as kinds 5 and 6 set it, the hold has no end of its own and
            // lasts until a request changes the state.
            if (read_s32(mem, kGlareEnds) != 0) {
                const std::int32_t left = read_s32(mem, kGlareHold) - 1;
                mem.write32(kGlareHold, static_cast<std::uint32_t>(left));
                if (left < 0) mem.write32(kGlareState, 4);
            }
            break;
        case 4: {
            if (fall == 0) break;
            // With a fall of 180 the division gives 0 and the added 1 keeps the level moving, so
            // 100 takes 100 ticks at a delta of 1. A fall of 60 steps by 2 and takes 50.
            const std::int32_t level = toward(read_s32(mem, kGlareLevel), 0, a * (100 / fall + 1));
            mem.write32(kGlareLevel, static_cast<std::uint32_t>(level));
            const float step = ee_div(mem.read_float(kGlareFallRate), static_cast<float>(fall)) * static_cast<float>(a);
            mem.write_float(kGlareStrength, toward(mem.read_float(kGlareStrength), 1.0f, step));
            if (level == 0) {
                // State 0 reaches the default case on the next tick, and that is where the glare
                // is disabled.
                mem.write32(kGlareState, 0);
                mem.write16(flow_ee::kGlareUnit, 0xFFFF);
            }
            break;
        }
        case 5:
            glare_start(*this, {152, 96, 96, kGlareTarget5, 5, 300, 300, 0});
            break;
        case 6:
            sim->count_hit("FUN_001741a0 glare state 6 (FUN_00100f98(2) colour choice; no writer of request 3 found)");
            glare_start(*this, {128, 32, 32, kGlareTarget6, 30, 300, 60, 0});
            break;
        default:
            mem.write32(kGlareEnabled, 0);
            break;
    }
}

void MissionSystems::set_glare_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    write8(kGlareColour, red);
    write8(kGlareColour + 1, green);
    write8(kGlareColour + 2, blue);
}

}  // namespace mr
