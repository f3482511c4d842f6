// Banners (a full-screen picture behind a 13 x 8 grid of cells that light up in a random order,
// fade in, hold, fade out while the cells close) and the backdrop (the stage's panorama band that
// scrolls by itself and follows the camera).
#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/boot/hud_sprites.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <array>

namespace mr {

namespace {

using namespace flow_ee;

constexpr std::uint32_t kHoldTimer = 0x3A9494;    // s16
// This counter serves two phases. In step 2 it is the number of cells already released from the
// reveal order; in steps 5 and 6 it is the closing pass, 0 for the even cells, 1 for the odd ones
// and 2 when both are under way. The hold's end resets it to 0 between the two uses.
constexpr std::uint32_t kCellCounter = 0x3A94EC;  // s16
// This word and the three after it hold the addresses of halfword arrays with one entry per cell,
// so each must be read as a pointer before it can be indexed.
constexpr std::uint32_t kCellY = 0x3A94DC;
constexpr std::uint32_t kCellState = 0x3A94E0;
constexpr std::uint32_t kCellTimer = 0x3A94E4;
constexpr std::uint32_t kRevealOrder = 0x3A94E8;
constexpr std::int32_t kCells = 104;
constexpr std::int32_t kColumns = 13;
// One array in bytes: 104 cells of 2 bytes each.
constexpr std::uint32_t kArrayBytes = 208;

// Background record fields.
constexpr std::uint32_t kBandScroll = 36;          // s16
constexpr std::uint32_t kBandSpeed = 38;           // s16

constexpr std::uint16_t kPriority = 0x8000;

// Per banner kind 1..6: hold frames (kind 2 holds 380 before an ordinary epilogue).
constexpr std::array<std::int16_t, 6> kHoldFrames = {120, 150, 315, 300, 120, 120};

// View of the per-cell arrays for one call. The three array addresses are read once at
// construction, so an instance must not outlive a change of those pointers. A cell's state runs 0
// free, 1 picked and waiting, 2, 4 and 6 flashing, 8 black, 9 closing, 10 gone.
struct Cells {
    SimMemory& mem;
    std::uint32_t state = mem.read32(kCellState);
    std::uint32_t timer = mem.read32(kCellTimer);
    std::uint32_t order = mem.read32(kRevealOrder);

    // Entries are sign-extended from 16 bits; n is not range-checked and must lie in 0..103.
    std::int16_t get(std::uint32_t array, std::int32_t n) {
        return static_cast<std::int16_t>(mem.read16(array + 2 * static_cast<std::uint32_t>(n)));
    }
    void set(std::uint32_t array, std::int32_t n, std::int32_t v) {
        mem.write16(array + 2 * static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(v));
    }
};

// Steps the simulation's shared generator and returns the bits above the low 16. Each call also
// advances the draw count, so adding, dropping or reordering calls changes every later random
// result of the run.
std::uint32_t next_draw(Simulation& sim) {
    sim.seed = sim.seed * 7 + 5;
    ++sim.draw_count;
    return sim.seed >> 16;
}

// Queues the pieces of the backdrop in a fixed order: two packets reached through the record's
// first two words, the three sprites at +12, +16 and +20, the packet through +8, then the sprite
// at +24. All get the same priority, so keep the order of the calls.
void queue_band(UiSystems& ui, std::uint32_t record) {
    SimMemory& mem = ui.mem;
    ui.draw_queue_add(mem.read32(mem.read32(record) + 4), 2, 0, kPriority);
    ui.draw_queue_add(mem.read32(mem.read32(record + 4)), 2, 0, kPriority);
    for (const std::uint32_t sprite : {12u, 16u, 20u}) ui.draw_queue_add(mem.read32(record + sprite), 1, 0, kPriority);
    ui.draw_queue_add(mem.read32(mem.read32(record + 8)), 2, 0, kPriority);
    ui.draw_queue_add(mem.read32(record + 24), 1, 0, kPriority);
}

}  // namespace

// Runs one call of the banner's step machine and returns the resulting step. Step 1 sets up, 2
// releases the cells, 3 fades the picture in, 4 holds, 5 fades it out and 6 waits for the last
// cells to close before kind and step go back to 0. Nothing here leads from step 0 to step 1, so
// whoever sets the kind must also set step 1. The state changes come first and the drawing after
// them, so drawing sees the new step in the same call.
std::uint16_t UiSystems::banner() {
    const auto kind = static_cast<std::int16_t>(mem.read16(kBannerKind));
    if (kind == 0) {
        mem.write16(kBannerStep, 0);
        return 0;
    }
    if (kind < 0 || kind > 6) {
        sim->report_not_ported("FUN_0017af38 banner kind outside 0..6", -1);
        return mem.read16(kBannerStep);
    }
    // Kinds 1..6 use entries 22..27 of both the sprite table and the upload table.
    const auto slot = static_cast<std::uint32_t>(21 + kind);
    std::int16_t hold = kHoldFrames[static_cast<std::size_t>(kind - 1)];
    if (kind == 2 && MissionSystems(*sim).end_variant(true) == 1) hold = 380;
    const std::uint32_t sprite = mem.read32(mem.read32(kEeHudSpriteTable) + 4 * slot);
    const auto width = static_cast<std::int32_t>(mem.read32(kScreenWidth));
    const auto height = static_cast<std::int32_t>(mem.read32(kScreenLines));
    // The extra pixel makes the grid cover the screen despite the integer division: for a width of
    // 640, 640 / 13 + 1 = 50 and 13 * 50 = 650. The rows work the same way: 448 lines give 57, and
    // 8 * 57 = 456.
    const std::int32_t cw = width / kColumns + 1;
    const std::int32_t ch = (height >> 3) + 1;
    const auto delta = static_cast<std::int32_t>(world->frame_delta);
    Cells cells{mem};
    std::int32_t step = static_cast<std::int16_t>(mem.read16(kBannerStep));
    // The step this call runs: a hold that ends sets step 5, whose fade-out starts with the next call.
    const std::int32_t stepping = step;
    // Keeps the local step and the stored one equal; the drawing code below tests the local copy.
    auto set_step = [&](std::int32_t s) {
        step = s;
        mem.write16(kBannerStep, static_cast<std::uint32_t>(s));
    };

    switch (step) {
        case 1: {
            mem.write_float(sprite + kSpriteScaleX, 0.5f);
            mem.write_float(sprite + kSpriteScaleX + 4, 0.5f);
            sprite_origin_center(sprite);
            sprite_pos(sprite, static_cast<std::int16_t>((width / 2) << 4), static_cast<std::int16_t>((height / 2) << 4));
            // The picture starts black at alpha 128. Step 3 raises the colour and leaves alpha
            // alone, while step 5 lowers alpha and leaves the colour alone.
            sprite_rgba(sprite, 0, 0, 0, 128);
            // The states must be 0 before the shuffle below, because it takes a zero state to mean
            // a cell that is not picked yet.
            for (std::uint32_t i = 0; i < kArrayBytes; ++i) {
                mem.write8(cells.state + i, 0);
                mem.write8(cells.order + i, 0);
            }
            const std::uint32_t xs = mem.read32(hud_ee::kBlocks);
            const std::uint32_t ys = mem.read32(kCellY);
            for (std::int32_t n = 0; n < kCells; ++n) {
                cells.set(xs, n, (n % kColumns) * cw);
                cells.set(ys, n, (n / kColumns) * ch);
            }
            // Each pick moves on to the m-th free cell after the previous pick, cyclically.
            std::int32_t p = 0;
            for (std::int32_t i = 0; i < kCells; ++i) {
                // The distance m is 1..103. As p moves before it is tested, a first m of 5 picks
                // cell 5, and a following m of 1 picks cell 6. The walk ends even for the last
                // pick, since one free cell is left and is counted once per lap until m reaches 0.
                std::uint32_t m = next_draw(*sim) % 103 + 1;
                do {
                    p = p + 1 == kCells ? 0 : p + 1;
                    if (cells.get(cells.state, p) == 0) --m;
                } while (m != 0);
                cells.set(cells.state, p, 1);
                cells.set(cells.order, i, p);
            }
            mem.write16(kCellCounter, 0);
            set_step(2);
            break;
        }
        case 2:
            // Three cells are released per call whatever the frame delta is. 104 cells take 35
            // calls: 34 calls release 102, and the last one releases two and breaks out, which
            // keeps the index from reaching entry 104 of the order.
            for (int k = 0; k < 3; ++k) {
                const std::int32_t i = static_cast<std::int16_t>(mem.read16(kCellCounter));
                mem.write16(kCellCounter, static_cast<std::uint32_t>(i + 1));
                cells.set(cells.state, cells.get(cells.order, i), 2);
                if (i + 1 > 103) {
                    set_step(3);
                    break;
                }
            }
            break;
        case 3: {
            // The red byte stands for all three channels, which are written alike. With a delta of
            // 1 the level climbs 4 per call and gets to 128 on the 32nd call; it is pinned there
            // because a larger delta could overshoot.
            const std::int32_t v = mem.read8(sprite + kSpriteColour);
            const std::int32_t next = v + 4 * delta;
            std::int32_t level = next;
            if (!(v < 128 && next < 128)) {
                mem.write16(kHoldTimer, static_cast<std::uint16_t>(hold));
                set_step(4);
                level = 128;
            }
            for (const std::uint32_t at : {2u, 0u, 1u}) mem.write8(sprite + kSpriteColour + at, static_cast<std::uint32_t>(level));
            break;
        }
        case 4: {
            // The timer is signed, so a delta larger than what is left makes it negative and still
            // ends the hold.
            const auto left = static_cast<std::int16_t>(mem.read16(kHoldTimer) - (delta & 0xFFFF));
            mem.write16(kHoldTimer, static_cast<std::uint16_t>(left));
            if (left <= 0) {
                mem.write16(kCellCounter, 0);
                set_step(5);
            }
            break;
        }
        default:
            break;
    }
    // With a delta of 1, alpha goes from 128 to 0 in 64 calls. The test for less than 1 catches an
    // overshoot before the value is stored as a byte.
    if (stepping == 5) {
        std::int32_t alpha = mem.read8(sprite + kSpriteColour + 3) - 2 * delta;
        if (alpha < 1) {
            set_step(6);
            alpha = 0;
        }
        mem.write8(sprite + kSpriteColour + 3, static_cast<std::uint32_t>(alpha));
    }
    if (stepping == 5 || stepping == 6) {
        // The cells close in two passes, even indices first and odd ones once cell 0 has reached
        // state 10. As a row has 13 cells, an odd number, each pass is a checkerboard. With a
        // delta of 1 each pass lasts 48 calls, longer together than the 64-call fade, which is why
        // step 6 exists.
        const std::int32_t f = static_cast<std::int16_t>(mem.read16(kCellCounter));
        if (f < 2) {
            if (!(f == 1 && cells.get(cells.state, 0) < 10))
                for (std::int32_t n = f; n < kCells; n += 2) cells.set(cells.state, n, 9);
            if (cells.get(cells.state, f) > 8) mem.write16(kCellCounter, static_cast<std::uint32_t>(f + 1));
        }
        // Cell 1 stands for the whole odd pass, as all odd cells start together and advance by the
        // same delta. Clearing the kind keeps the next call on the early return.
        if (step == 6 && cells.get(cells.state, 1) > 9) {
            set_step(0);
            mem.write16(kBannerKind, 0);
        }
    }

    if (step >= 2 && step <= 6) {
        const auto z = static_cast<std::uint32_t>(ui_depth());
        const std::uint32_t list = mem.read32(kSpriteList);
        const std::uint32_t xs = mem.read32(hud_ee::kBlocks);
        const std::uint32_t ys = mem.read32(kCellY);
        auto rect = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
                        std::uint8_t g, std::uint8_t b, std::uint8_t a) {
            // A full list drops the rectangle but not the cell's state change, so the animation
            // keeps its pace.
            if (mem.read32(kSpriteCount) >= kSpriteListRoom) return;
            prim_packet_rect(list, static_cast<std::int16_t>(x0 * 16), static_cast<std::int16_t>(y0 * 16),
                             static_cast<std::int16_t>(x1 * 16), static_cast<std::int16_t>(y1 * 16), z, r, g, b, a);
            mem.write32(kSpriteCount, mem.read32(kSpriteCount) + 1);
        };
        auto flash = [&](std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b, std::int32_t c,
                         std::uint8_t alpha) {
            // The three colour draws are made before rect checks for room, so the generator
            // advances equally whether or not the rectangle fits. The ranges, 0..64 for red and
            // blue and 0..128 for green, lean the flash towards green.
            const auto red = static_cast<std::uint8_t>(next_draw(*sim) % 65);
            const auto green = static_cast<std::uint8_t>(next_draw(*sim) % 129);
            const auto blue = static_cast<std::uint8_t>(next_draw(*sim) % 65);
            rect(x + a * cw / c, y + a * ch / c, x + b * cw / c, y + b * ch / c, red, green, blue, alpha);
        };
        // Each flash lasts one call and grows about the cell's centre: with a width of 50 it spans
        // 20..30, then 16..33, then 10..40, before the cell turns black in state 8.
        for (std::int32_t n = 0; n < kCells; ++n) {
            const std::int16_t t = cells.get(cells.state, n);
            if (t < 2 || t > 9) continue;
            const std::int32_t x = mem.read16(xs + 2 * static_cast<std::uint32_t>(n));
            const std::int32_t y = mem.read16(ys + 2 * static_cast<std::uint32_t>(n));
            switch (t) {
                case 2:
                    flash(x, y, 2, 3, 5, 32);
                    cells.set(cells.state, n, 4);
                    break;
                case 4:
                    flash(x, y, 1, 2, 3, 64);
                    cells.set(cells.state, n, 6);
                    break;
                case 6:
                    flash(x, y, 1, 4, 5, 96);
                    cells.set(cells.state, n, 8);
                    break;
                case 8:
                    rect(x, y, x + cw, y + ch, 0, 0, 0, 48);
                    // Zeroing the timer on every call in state 8 means that closing starts from 0
                    // whenever the cell is moved to state 9.
                    cells.set(cells.timer, n, 0);
                    break;
                case 9: {
                    const std::int32_t q = cells.get(cells.timer, n);
                    // The left edge moves right while the alpha falls from 48. At q = 24 and a
                    // width of 50 the rectangle starts 25 pixels in, with alpha 24.
                    rect(x + q * cw / 48, y, x + cw, y + ch, 0, 0, 0, static_cast<std::uint8_t>(q > 48 ? 0 : 48 - q));
                    cells.set(cells.timer, n, q + delta);
                    if (q + delta >= 48) cells.set(cells.state, n, 10);
                    break;
                }
                default:  // 3, 5, 7
                    cells.set(cells.state, n, t + 2);
                    break;
            }
        }
    }
    // The texture upload and the GS state are queued ahead of the sprite that depends on them.
    // Steps 2 and 6 skip this, as the picture has not begun to fade in or has already faded out.
    if (step >= 3 && step <= 5) {
        draw_queue_add(mem.read32(mem.read32(kEeHudUploadTable) + 4 * slot), 2, 1, kPriority);
        draw_queue_add(mem.read32(mem.read32(kEeHudGsState)), 2, 1, kPriority);
        draw_queue_add(sprite, 1, 1, kPriority);
    }
    return static_cast<std::uint16_t>(step);
}

// Queues the band where it last stood, without advancing the scroll, and fills in the capture
// request. A zero record means the stage has no backdrop.
void UiSystems::backdrop_queue() {
    const std::uint32_t record = mem.read32(map_ee::kBackground);
    if (record == 0) return;
    queue_band(*this, record);
    mem.write32(kCapture2Request, mem.read32(kCaptureValue));
    mem.write8(kCapture2Slot, 0);
    mem.write8(kCapture2Byte, 0);
}

// Advances the band's own scroll, then places and queues it. All three arguments are in sixteenths
// of a pixel: a shifts the texture sideways, and b + c gives the line. Every call moves the scroll
// by one speed step, so a second call in the same frame would double its pace.
void UiSystems::backdrop_draw(std::int16_t a, std::int16_t b, std::int16_t c) {
    const std::uint32_t record = mem.read32(map_ee::kBackground);
    if (record == 0) return;
    const std::uint32_t band = mem.read32(record + 12);
    const std::int32_t w = mem.read16(band + kSpriteWidth);
    const std::int32_t h = mem.read16(band + kSpriteHeight);
    // The sum is cut to a signed halfword, so a negative speed works too. One correction brings it
    // back into 0..w * 16 as long as the speed is smaller than the width.
    auto p = static_cast<std::int16_t>(mem.read16(record + kBandScroll) + mem.read16(record + kBandSpeed));
    if (p >= w * 16)
        p = static_cast<std::int16_t>(p - w * 16);
    else if (p < 0)
        p = static_cast<std::int16_t>(p + w * 16);
    mem.write16(record + kBandScroll, static_cast<std::uint16_t>(p));

    // The texture coordinate repeats at the next power of two at or above the width, not at the
    // width itself: w = 640 gives a power of 1024 and a period of 16384 sixteenths.
    std::int32_t power = 1;
    while (power < w) power <<= 1;
    const std::int32_t period = power * 16;
    std::int32_t u = static_cast<std::int16_t>(p + a);
    while (u < 0) u += period;
    while (u >= period) u -= period;
    mem.write16(band + kSpriteU0, static_cast<std::uint32_t>(u));
    mem.write16(band + kSpriteU0 + 2, 0);
    mem.write16(band + kSpriteU0 + 4, static_cast<std::uint32_t>(u + w * 16));
    mem.write16(band + kSpriteU0 + 6, static_cast<std::uint32_t>(h * 16));

    const auto centre = static_cast<std::uint32_t>((static_cast<std::int32_t>(mem.read32(kScreenWidth)) / 2) << 4);
    const auto line = static_cast<std::int16_t>(b + c);
    const std::uint32_t above = mem.read32(record + 16);
    const std::uint32_t below = mem.read32(record + 20);
    for (const std::uint32_t s : {band, above, below}) mem.write16(s + kSpriteX, centre);
    mem.write16(band + kSpriteY, static_cast<std::uint16_t>(line));
    // The two neighbours overlap the band by a pixel. With h = 256 and line = 3072 they go to 3056
    // and to 3072 - 4096 + 16 = -1008.
    mem.write16(above + kSpriteY, static_cast<std::uint32_t>(line - 16));
    EeFpuScope fpu;
    const float y = eefp::addss(eefp::addss(eefp::cvtsi2ss(line), eefp::mulss(-16.0f, eefp::cvtsi2ss(h))), 16.0f);
    mem.write16(below + kSpriteY, static_cast<std::uint32_t>(f2i_sat(y)));
    queue_band(*this, record);
}

// Turns the camera's yaw and pitch into the band's offsets, stores them in whole units, and hands
// them to backdrop_draw in sixteenths.
void Simulation::backdrop_update() {
    UiSystems ui(*this);
    SimMemory& mem = ui.mem;
    const std::uint32_t record = mem.read32(map_ee::kBackground);
    if (record == 0) return;
    EeFpuScope fpu;
    const float w = eefp::cvtsi2ss(mem.read16(mem.read32(record + 12) + kSpriteWidth));
    const float per_yaw = ee_div(eefp::mulss(w, 5.0f), mem.read_float(kBandYawScale));
    const std::int32_t across = f2i_sat(ee_add(eefp::mulss(per_yaw, mem.read_float(aim_ee::kCameraYaw)), 0.5f));
    const std::int32_t down = f2i_sat(ee_add(eefp::mulss(mem.read_float(kViewPitch), 400.0f), 0.5f));
    mem.write32(kBandOffsetX, static_cast<std::uint32_t>(across));
    mem.write32(kBandOffsetY, static_cast<std::uint32_t>(down));
    const auto half = static_cast<std::int32_t>(mem.read32(kScreenLines)) / 2;
    // The resting line is 32 pixels above the middle of the screen: 448 lines give (224 - 32) * 16
    // = 3072.
    const std::int32_t base = f2i_sat(eefp::mulss(eefp::cvtsi2ss(half - 32), 16.0f));
    // The offsets go over in sixteenths, multiplied in 32 bits with the low halfword kept as the
    // console keeps it; a saturated offset (a yaw scale of 0 or a wild pitch) wraps the same way
    // instead of overflowing.
    const auto sixteenths = [](std::int32_t v) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) * 16u));
    };
    ui.backdrop_draw(sixteenths(across), sixteenths(down), static_cast<std::int16_t>(base));
}

}  // namespace mr
