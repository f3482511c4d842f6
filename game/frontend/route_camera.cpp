// The route view of the ROUTE SETUP and deployment maps: its camera, vector, matrix, fog and list
// blocks and the GS state packet, and the camera block's operations (angles brought into one
// period, roll, target, eye, and the update of the up vector, eye and direction).
#include "game/frontend/route_view.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/camera_math.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"

#include <bit>

namespace mr {

using namespace route_view_ee;

namespace {

// GS register numbers for the state packet that route_view_setup builds at its end.
constexpr std::uint64_t kRegTexa = 0x3B, kRegFogcol = 0x3D, kRegPabe = 0x49, kRegColclamp = 0x46;
constexpr std::uint32_t kPacketHeader = 32;
// The count and the capacity are 16-bit fields. The tail holds the address of the link word to
// fill next, not the address of the last entry.
constexpr std::uint32_t kListCapacity = 0x54, kListCount = 0x56, kListHead = 0x58, kListTail = 0x5C;
// The link is the last word of a 52-byte entry; 0 ends the chain.
constexpr std::uint32_t kEntryNext = 0x30;

// Compares or passes a float by its exact pattern, so 0.0 and -0.0 count as different.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The angle brought into one period by the game's constants; an angle that a period step leaves
// unchanged (infinite, or too large for the step to count) would never get there and becomes 0.0.
float one_period(EeView ee, float a, const PeriodWords& w, std::uint32_t upper_again) {
    // The bounds and steps are read from EE memory once per call; of these only the upper bound is
    // read again inside the loop.
    const float inner = ee.read_float(w.inner), period = ee.read_float(w.period);
    const float lower = ee.read_float(w.lower), period_up = ee.read_float(w.period_up);
    const float outer = ee.read_float(w.outer);
    float upper = ee.read_float(w.upper);
    for (;;) {
        float next = a;
        // The order of the tests matters. Below `upper`, the angle must lie in [lower, inner) to
        // be returned; from `upper` on, it only has to be below `outer`. A NaN fails each
        // comparison and comes back as it is.
        if (a < upper && a >= inner)
            next = ee_sub(a, period);
        else if (a < upper && a < lower)
            next = ee_add(a, period_up);
        else if (a >= outer)
            next = ee_sub(a, period);
        else
            return a;
        if (bits(next) == bits(a)) return 0.0f;
        a = next;
        // The first pass uses w.upper and later passes use the word at upper_again. Pitch and yaw
        // hand in the same address for both, roll a different one.
        upper = ee.read_float(upper_again);
    }
}

}  // namespace

// Allocates the blocks one after another and publishes the address of each in a fixed EE word,
// through which other code finds them. The fog block must be filled before the state packet, which
// reads the colour back from it.
void FrontEnd::route_view_setup(std::uint8_t with_draw_buffers) const {
    BootImage& b = *boot;
    ee.write32(kCamera, route_camera_create());

    // 112 bytes make seven rows of four floats. Six are filled: three corner points with w = 0 and
    // the three unit axes with w = 1. The seventh stays zero.
    const std::uint32_t vectors = b.alloc_zeroed(112, 16, 5);
    const float rows[6][4] = {{0.0f, 1.5f, 0.5f, 0}, {1.5f, -0.5f, 0.5f, 0}, {-1.5f, -0.5f, 0.5f, 0},
                              {1, 0, 0, 1},          {0, 1, 0, 1},           {0, 0, 1, 1}};
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t k = 0; k < 4; ++k) ee.write_float(vectors + 16 * r + 4 * k, rows[r][k]);
    ee.write32(kVectors, vectors);

    ee.write32(kMatrices, b.alloc_zeroed(576, 16, 7));
    if (with_draw_buffers != 0) draw_buffer_constants();
    // The volume reaches 512 beyond the screen at the left and right and 256 beyond it at the top
    // and bottom. A 640 by 448 screen gives -512 to 1152 and -256 to 704.
    set_clip_volume(-512, static_cast<std::int32_t>(ee.read32(kScreenWidth)) + 512, -256,
                    static_cast<std::int32_t>(ee.read32(kScreenLines)) + 256, 0, 1200);

    const std::uint32_t fog = b.alloc(20, 16, 65);
    ee.write_float(fog + 0x0, 700.0f);
    ee.write_float(fog + 0x4, 1000.0f);
    ee.write_float(fog + 0x8, 255.0f);
    ee.write32(fog + 0xC, 0);
    // The colour is copied as three bytes at 0x10 to 0x12; the FOGCOL value below is built from
    // this copy.
    for (std::uint32_t k = 0; k < 3; ++k) ee.write8(fog + 0x10 + k, ee.read8(kFogColour + k));
    ee.write32(kFog, fog);

    const std::uint32_t list = b.alloc(96, 16, 65);
    // These three words are copied as raw bits, without passing through a float.
    const std::uint32_t g = ee.read32(kListWordG), e = ee.read32(kListWordE), f = ee.read32(kListWordF);
    ee.write32(list + 0xC, g);
    ee.write32(list + 0x8, f);
    ee.write_float(list + 0x34, 1.5f);
    ee.write32(list + 0x48, e);
    ee.write_float(list + 0x4, 1.5f);
    ee.write32(list + 0x14, g);
    ee.write32(list + 0x10, g);
    ee.write32(list + 0x18, 0);
    ee.write_float(list + 0x1C, 1.5f);
    ee.write_float(list + 0x20, 0.5f);
    // An integer 0 has the same bits as 0.0f, so these words read as zero either way.
    for (const std::uint32_t zero : {0x2Cu, 0x28u, 0x24u, 0x30u, 0x44u, 0x40u, 0x3Cu})
        ee.write32(list + zero, 0);
    ee.write_float(list + 0x38, 0.5f);
    ee.write32(list + 0x50, e);
    ee.write32(list + 0x4C, e);
    ee.write16(list + kListCapacity, 8);
    // An empty list has its tail on its own head word, so the first append fills the head without
    // a special case.
    ee.write32(list + kListTail, list + kListHead);
    ee.write32(list + kListHead, 0);
    ee.write16(list + kListCount, 0);
    ee.write32(kList, list);

    const std::uint32_t entry = b.alloc(52, 16, 65);
    ee.write32(entry + 0x18, 0);
    ee.write_float(entry + 0x1C, 0.5f);
    ee.write32(entry + 0x8, 0);
    ee.write32(entry + 0x4, 0);
    ee.write32(entry + 0x0, 0);
    const std::uint32_t word = ee.read32(kEntryWord);
    ee.write32(entry + 0xC, word);
    ee.write32(entry + 0x14, word);
    ee.write32(entry + 0x10, word);
    // The entry is published whether or not the list takes it. route_map_camera_input finds it
    // through this word and rewrites its first three words on each call.
    ee.write32(kListEntry, entry);
    const std::int16_t count = static_cast<std::int16_t>(ee.read16(list + kListCount));
    // Append while there is room: the entry goes into the word the tail names, then the tail moves
    // to the entry's own link. Here the count goes from 0 to 1, the head receives the entry and
    // the tail becomes entry + 0x30.
    if (count < static_cast<std::int16_t>(ee.read16(list + kListCapacity))) {
        ee.write32(ee.read32(list + kListTail), entry);
        ee.write32(list + kListTail, entry + kEntryNext);
        ee.write16(list + kListCount, static_cast<std::uint32_t>(count + 1));
        ee.write32(entry + kEntryNext, 0);
    }

    const std::uint32_t packet = packet_alloc(b, 112);
    ee.write32(kStatePacket, packet);
    // The word at +4 moves past the 32-byte header before the first register is added.
    ee.write32(packet + 4, ee.read32(packet + 4) + kPacketHeader);
    packet_add_reg(b, packet, kRegTexa, 0x8000000000ull);
    // Red lands in the lowest byte, so the bytes 0x10, 0x20, 0x30 give 0x302010.
    const std::uint64_t colour = std::uint64_t{ee.read8(fog + 0x10)} |
                                 std::uint64_t{ee.read8(fog + 0x11)} << 8 |
                                 std::uint64_t{ee.read8(fog + 0x12)} << 16;
    packet_add_reg(b, packet, kRegFogcol, colour);
    packet_add_reg(b, packet, kRegPabe, 0);
    packet_add_reg(b, packet, kRegColclamp, 1);
    packet_buffer_seal(b, packet, 1);
    b.heap.free(packet);
}

// Relies on the block starting as zeros: the roll vector's z and w and the target's w are not
// written here, yet camera_update reads them.
std::uint32_t FrontEnd::route_camera_create() const {
    const std::uint32_t cam = boot->alloc_zeroed(kCameraSize, 16, 1);
    ee.write32(cam + 0x0, ee.read32(kProjection0));
    ee.write32(cam + 0x4, ee.read32(kGlobalScaleX));
    ee.write32(cam + 0x8, ee.read32(kGlobalScaleY));
    ee.write_float(cam + 0x10, 2048.0f);
    ee.write32(cam + 0x14, ee.read32(kDepthNear));
    ee.write32(cam + 0x18, ee.read32(kRectDepth));
    ee.write_float(cam + 0x1C, 1.0f);
    ee.write_float(cam + 0x20, 65536.0f);
    ee.write_float(cam + 0xC, 2048.0f);
    // This eye is only a starting value, since camera_update with mode 1 works it out again from
    // target, angles and distance.
    ee.write_float(cam + kCamEye + 8, -100.0f);
    ee.write32(cam + kCamEye + 0, 0);
    ee.write_float(cam + kCamEye + 4, 0.0f);
    camera_set_angles(cam, 0.0f, 0.0f, bits(-100.0f));
    ee.write32(cam + kCamTarget + 8, 0);
    ee.write32(cam + kCamTarget + 0, 0);
    ee.write_float(cam + kCamTarget + 4, 0.0f);
    camera_set_roll(cam, 0.0f);
    // Must come last, as it reads the angles, distance, target and roll vector set above. With all
    // angles 0 it gives up (0, 1, 0), eye (0, 0, -100) and direction (0, 0, 100).
    camera_update(cam, 1, 1);
    return cam;
}

// Only stores the wrapped angles and the distance; up vector, eye and direction stay as they were
// until camera_update runs. The distance arrives as the bits of a float and is stored unchanged.
void FrontEnd::camera_set_angles(std::uint32_t camera, float pitch, float yaw, std::uint32_t distance) const {
    const EeFpuScope fpu;
    pitch = one_period(ee, pitch, kPitchPeriod, kPitchPeriod.upper);
    yaw = one_period(ee, yaw, kYawPeriod, kYawPeriod.upper);
    ee.write32(camera + kCamDistance, distance);
    ee.write_float(camera + kCamPitch, pitch);
    ee.write_float(camera + kCamYaw, yaw);
}

void FrontEnd::camera_set_roll(std::uint32_t camera, float roll) const {
    const EeFpuScope fpu;
    roll = one_period(ee, roll, kRollPeriod, kRollUpperAgain);
    ee.write_float(camera + kCamRoll, roll);
    // The roll is kept as an up vector before pitch and yaw: roll 0 gives (0, 1), a quarter turn
    // gives (1, 0).
    ee.write_float(camera + kCamRollVector + 0, ee_sinf(roll));
    ee.write_float(camera + kCamRollVector + 4, ee_cosf(roll));
}

void FrontEnd::camera_set_target(std::uint32_t camera, float x, float y, std::uint32_t z) const {
    ee.write_float(camera + kCamTarget + 0, x);
    ee.write_float(camera + kCamTarget + 4, y);
    ee.write32(camera + kCamTarget + 8, z);
}

// Lasts only if the next camera_update has mode 0; another mode overwrites the eye.
void FrontEnd::camera_set_eye(std::uint32_t camera, float x, float y, std::uint32_t z) const {
    ee.write_float(camera + kCamEye + 0, x);
    ee.write_float(camera + kCamEye + 4, y);
    ee.write32(camera + kCamEye + 8, z);
}

void FrontEnd::camera_update(std::uint32_t camera, std::uint8_t mode, std::uint8_t with_direction) const {
    if (mode == 0 && game != nullptr)
        game->note_once(
            "FUN_001064c8(cam, 0, ..): FUN_001063b8 (angles from the forward vector) not ported; the route "
            "view "
            "uses mode 1");
    const EeFpuScope fpu;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float pitched[16], m[16];
    // Pitch is applied to the identity first and yaw to that result; swapping the two would give
    // another orientation.
    mat4_rotate_x(pitched, identity, ee.read_float(camera + kCamPitch));
    mat4_rotate_y(m, pitched, ee.read_float(camera + kCamYaw));
    const auto vec = [&](std::uint32_t offset, float out[4]) {
        for (std::uint32_t k = 0; k < 4; ++k) out[k] = ee.read_float(camera + offset + 4 * k);
    };
    float roll[4], up[4];
    vec(kCamRollVector, roll);
    vec4_times_mat4(up, roll, m);
    for (std::uint32_t k = 0; k < 4; ++k) ee.write_float(camera + kCamUp + 4 * k, up[k]);
    if (mode != 0) {
        // The distance lies along z before rotation, so a negative one puts the eye behind the
        // target. With zero angles, target (0, -10, 0) and distance -100 give the eye (0, -10,
        // -100).
        const float along[4] = {0, 0, ee.read_float(camera + kCamDistance), 0};
        float target[4], offset[4];
        vec(kCamTarget, target);
        vec4_times_mat4(offset, along, m);
        for (std::uint32_t k = 0; k < 4; ++k) ee.write_float(camera + kCamEye + 4 * k, offset[k] + target[k]);
    }
    // Runs after the eye is written so that it uses the new one. The result is target minus eye
    // and is not normalised.
    if (with_direction != 0)
        for (std::uint32_t k = 0; k < 3; ++k)
            ee.write_float(camera + kCamDirection + 4 * k, ee_sub(ee.read_float(camera + kCamTarget + 4 * k),
                                                                  ee.read_float(camera + kCamEye + 4 * k)));
}

}  // namespace mr
