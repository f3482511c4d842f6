// The ROUTE SETUP map camera under the right stick: the zoom level changes through a screen
// transition, the yaw turns in 5-degree steps that settle on a multiple of 45 once the stick is
// let go, and the camera's target height eases towards the focus point's height. All of its state
// lives in the control record (route_setup_work.hpp), so each frame resumes where the last stopped.
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_map_words.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mr {

namespace {

namespace cc = route_ee::camera_control;
using namespace route_view_ee;

// The right stick's shaped axes of pad 0's second work area.
constexpr std::uint32_t kStickX = kPadWorkAreaSecond + pad_area::kAxisX + 4;
constexpr std::uint32_t kStickY = kPadWorkAreaSecond + pad_area::kAxisY + 4;
// The radians-to-degrees factor (f64) and the height easing's time factor (f32); the yaw's
// factor and offset are the route view's (route_view.hpp).
constexpr std::uint32_t kDegreeFactor = 0x3A31E0;
constexpr std::uint32_t kEaseTimeFactor = 0x3A7DF4;
// The map header's switch bytes: set at the farthest zoom level, and at the others.
constexpr std::uint32_t kMapFarZoomSwitch = 0x4C54, kMapNearZoomSwitch = 0x4C51;

constexpr float kStickDeadZone = 3.0f;
constexpr std::int64_t kYawStep = 5;
constexpr std::int32_t kTransitionIn = 9, kTransitionOut = 10;
constexpr std::int32_t kZoomSound = 2;

std::int64_t read_s64(EeView ee, std::uint32_t address) { return static_cast<std::int64_t>(ee.read64(address)); }
void write_s64(EeView ee, std::uint32_t address, std::int64_t v) { ee.write64(address, static_cast<std::uint64_t>(v)); }

std::int64_t wrap_degrees(std::int64_t y) {
    if (y < 0) return y + 360;
    if (y >= 360) return y - 360;
    return y;
}

// The stick's sector 0..3 (a quarter turn each, centred on right, up, left and down), -1 inside
// the dead zone.
std::int64_t stick_sector(EeView ee, float sx, float sy) {
    if (std::sqrt(sx * sx + sy * sy) < kStickDeadZone) return -1;
    const float degrees = ee_d2f(ee_dmul(ee_atan2f(-sy, sx), read_double(ee, kDegreeFactor)));
    const std::int64_t o = wrap_degrees(static_cast<std::int64_t>(f2i_sat(degrees)) + 45);
    return f2i_sat(ee_div(static_cast<float>(o), 90.0f));
}

}  // namespace

void FrontEnd::route_map_camera_input(float height, std::uint32_t control, std::uint8_t mode,
                                      std::uint8_t ignore_stick) const {
    if (control == 0) return;
    const EeFpuScope fpu;
    const std::uint32_t e = control;
    const std::uint32_t cam = ee.read32(e + cc::kCamera);
    write_s64(ee, e + cc::kLastSector, read_s64(ee, e + cc::kSector));

    const float sx = ignore_stick != 0 ? 0.0f : ee.read_float(kStickX);
    const float sy = ignore_stick != 0 ? 0.0f : ee.read_float(kStickY);
    const std::int64_t sector = stick_sector(ee, sx, sy);
    write_s64(ee, e + cc::kSector, sector);

    // Zoom: up and down the stick step the level while no transition runs.
    const std::int32_t was = static_cast<std::int8_t>(ee.read8(e + cc::kZoom));
    std::int32_t z = was;
    if (read_s64(ee, e + cc::kZoomFrames) == 0) {
        if (sector == 3) ++z;
        if (sector == 1) --z;
    }
    z = std::clamp(z, 0, 2);
    ee.write8(e + cc::kZoom, static_cast<std::uint32_t>(z));
    if (z != was) {
        const std::int64_t frames = f2i_sat(second_frames() * 0.5f);
        const std::int64_t apply = f2i_sat(static_cast<float>(frames) * 0.5f);
        write_s64(ee, e + cc::kZoomFrames, frames);
        write_s64(ee, e + cc::kZoomApply, apply);
        screen_transition(static_cast<std::int32_t>(apply), kTransitionIn, 0);
        sound_play(kZoomSound);
    }

    // Transition: half way through, the new level's distance and pitch apply.
    if (const std::int64_t left = read_s64(ee, e + cc::kZoomFrames); left != 0) {
        write_s64(ee, e + cc::kZoomFrames, left - 1);
        const std::int64_t apply = read_s64(ee, e + cc::kZoomApply);
        if (left - 1 == apply) {
            const std::uint32_t k = static_cast<std::uint32_t>(z);
            ee.write32(cam + kCamDistance, ee.read32(route_ee::kZoomDistances + 4 * k));
            ee.write32(cam + kCamPitch, ee.read32(route_ee::kZoomPitches + 4 * k));
            screen_transition(static_cast<std::int32_t>(apply), kTransitionOut, 0);
        }
    }

    // Yaw: left and right turn; let go, the turn goes on to the next multiple of 45.
    std::int64_t yaw = read_s64(ee, e + cc::kYaw);
    if (sector == 0) {
        write_s64(ee, e + cc::kYawStep, kYawStep);
        yaw += kYawStep;
    } else if (sector == 2) {
        write_s64(ee, e + cc::kYawStep, -kYawStep);
        yaw -= kYawStep;
    } else if (yaw % 45 != 0) {
        yaw += read_s64(ee, e + cc::kYawStep);
    }
    yaw = wrap_degrees(yaw);
    write_s64(ee, e + cc::kYaw, yaw);
    ee.write_float(cam + kCamYaw, ee_d2f(ee_dsub(ee_dmul(static_cast<double>(yaw), read_double(ee, kYawFactor)),
                                                 read_double(ee, kYawOffset))));

    // Height: ease the target towards the wanted height, at once at the farthest zoom level.
    std::int32_t frames = 1;
    float wanted = -10.0f;
    if (z < 2) {
        frames = f2i_sat(ee.read_float(kEaseTimeFactor) * second_frames());
        wanted = ee_sub(height, 10.0f);
    }
    if (wanted != ee.read_float(e + cc::kHeightSet)) {
        const float y0 = ee.read_float(cam + kCamTarget + 4);
        const float d = ee_sub(wanted, y0);
        const float v = ee_div(ee_add(d, d), static_cast<float>(frames));
        ee.write32(e + cc::kEaseFrames, static_cast<std::uint32_t>(frames));
        ee.write_float(e + cc::kEaseY, y0);
        ee.write_float(e + cc::kEaseEnd, wanted);
        ee.write_float(e + cc::kEaseSpeed, v);
        ee.write_float(e + cc::kEaseSlow, ee_div(v, static_cast<float>(frames + 1)));
    }
    if (const std::int32_t left = static_cast<std::int32_t>(ee.read32(e + cc::kEaseFrames)); left != 0) {
        const float v = ee_sub(ee.read_float(e + cc::kEaseSpeed), ee.read_float(e + cc::kEaseSlow));
        ee.write32(e + cc::kEaseFrames, static_cast<std::uint32_t>(left - 1));
        ee.write_float(e + cc::kEaseSpeed, v);
        const float y = left - 1 == 0 ? ee.read_float(e + cc::kEaseEnd) : ee_add(ee.read_float(e + cc::kEaseY), v);
        ee.write_float(e + cc::kEaseY, y);
        camera_set_target(cam, 0.0f, y, 0);
        ee.write32(e + cc::kHeightSet, ee.read32(cam + kCamTarget + 4));
    }

    camera_update(cam, 1, 1);

    const std::uint32_t entry = ee.read32(kListEntry);
    ee.write_float(entry + 0x4, wanted);
    ee.write32(entry + 0x8, 0);
    ee.write32(entry + 0x0, 0);

    const std::int64_t left = read_s64(ee, e + cc::kZoomFrames);
    if (left == 0 || left == read_s64(ee, e + cc::kZoomApply)) ee.write8(e + cc::kZoomShown, ee.read8(e + cc::kZoom));
    // No stage, no switches.
    if (const std::uint32_t map = ee.read32(route_ee::kMapHeaderWord); map != 0) {
        const bool far = ee.read8(e + cc::kZoomShown) == 2;
        ee.write8(map + kMapFarZoomSwitch, far ? 1 : 0);
        ee.write8(map + kMapNearZoomSwitch, far ? 0 : 1);
    }
    ee.write8(e + cc::kMode, mode);
}

}  // namespace mr
