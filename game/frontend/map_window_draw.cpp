// The map window's frame: its placement, the slide in and out on the SELECT button, the fit of the
// map picture, the drawing of the panel, frame and routes into the record's packets and sprites,
// and the queueing of everything on draw-queue layer 1 with the pulses of routes, contacts and the
// position marker. The arithmetic runs in the EE's float mode.
#include "game/frontend/map_window.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/frontend/sprites.hpp"

#include <algorithm>

namespace mr {

using namespace map_window_field;
namespace mw = map_window_ee;

namespace {

// Slides a map panel in and out from the right, rebuilds its packets and sprites each frame, and
// queues them for drawing. The state byte, slide values, pulse levels and packet addresses all sit
// in the record at w, which the methods share. map_window_place sets the record up,
// map_window_slide turns the button into state changes, map_window_draw moves the panel and fills
// the packets through map_window_route, and map_window_queue hands the result to the draw queue.
// Draw must run before queue in a frame, and each once per frame, because both advance animation
// values stored in the record.
constexpr std::int32_t kSlideSound = 25;
constexpr std::int32_t kOffScreenGap = 15;
constexpr std::uint8_t kLayer = 1;
constexpr std::uint64_t kPrimLines = 0x49;
constexpr std::uint64_t kPrimRects = 0x46;
// The register lists belong to the primitive types: a packet begun with kPrimLines is ended with
// kRegsLines, and one begun with kPrimRects with kRegsRects.
constexpr std::uint64_t kRegsLines = 0x4141;
constexpr std::uint64_t kRegsRects = 0xF551;
constexpr std::uint32_t kPrimitiveBytes = 32;  // one line or rectangle
constexpr std::uint32_t kEndBytes = 16;        // what closing a packet writes at its end
constexpr std::int32_t kSquareHalf = 48;       // 3 pixels in 1/16 pixel
// Marker kinds 0 to 3 are labels picked by a waypoint's own byte, so the start and end markers
// take the next two numbers.
constexpr std::uint8_t kStartMarker = 4, kEndMarker = 5, kLabelMarkers = 4;
// The extra routes borrow slot 3 and name 4 as the selection. Since 4 is neither their slot nor
// kNoSelection, they go to the unselected packets and do not pulse.
constexpr std::uint32_t kExtraSlot = 3;
constexpr std::uint16_t kExtraSelected = 4;
// A selection of -1 in the signed byte that map_window_draw receives becomes this value once it is
// cast to 16 bits for map_window_route.
constexpr std::uint16_t kNoSelection = 0xFFFF;

// Keeps the low 16 bits, so values beyond the range wrap: 40000 becomes -25536.
std::int16_t s16(std::int32_t v) { return static_cast<std::int16_t>(v); }
float as_float(std::int32_t v) { return eefp::cvtsi2ss(v); }

// The frame step as a float: 1 at 60 frames a second, 2 at 30.
float frame_rate(EeView ee) { return as_float(static_cast<std::int32_t>(ee.read32(kEeFrameStep))); }

// Whether a line or a rectangle still fits in the buffer with room left to close it.
bool has_room(const BootImage& boot, std::uint32_t buffer) {
    // The sums are made in 64 bits so that an address near the top of the 32-bit range cannot wrap
    // and pass the test. A primitive needs 48 bytes free: a 1024-byte packet accepts its last one
    // at write offset 976 at the latest.
    const std::uint64_t end = std::uint64_t{boot.read32(buffer + kPacketStart)} + boot.read32(buffer + kPacketCapacity);
    return std::uint64_t{boot.read32(buffer + kPacketWrite)} + kPrimitiveBytes + kEndBytes <= end;
}

// One step of a bouncing level: d = magnitude with the stored speed's sign, level += d; above
// `top` while rising it turns down (mirrored at the top), below `floor` while falling it turns up.
// `store_step`: the speed field takes d on every step (the route pulse), else only on turns.
void bounce(EeView ee, std::uint32_t level_at, std::uint32_t speed_at, float magnitude, float top, float floor,
            bool store_step) {
    const float speed = ee.read_float(speed_at);
    // Only the sign of the stored speed counts for the step, and a speed of zero leaves the level
    // standing still.
    const float d = speed > 0.0f ? magnitude : speed < 0.0f ? -magnitude : 0.0f;
    float level = ee_add(ee.read_float(level_at), d);
    if (store_step) ee.write_float(speed_at, d);
    // Read again after the optional store: with store_step this is the new d, otherwise the older
    // speed, whose size is kept when the level turns at the floor.
    const float stored = ee.read_float(speed_at);
    if (d > 0.0f && level > top) {
        ee.write_float(speed_at, -d);
        // The overshoot is folded back instead of cut off. With top 4, a level of 3.9 and a step
        // of 0.25 gives 4.15, which becomes 8 - 4.15 = 3.85 with the speed now negative.
        level = ee_sub(eefp::mulss(2.0f, top), level);
    } else if (stored < 0.0f && level < floor) {
        ee.write_float(speed_at, -stored);
        level = ee_sub(eefp::mulss(2.0f, floor), level);
    }
    ee.write_float(level_at, level);
}

// Screen position in 1/16 pixel of a picture offset from the fitted picture's edge.
std::int32_t on_screen(std::int32_t offset, float edge) {
    // The edge is in whole pixels and the offset already in sixteenths, so only the edge is
    // multiplied: offset 800 and edge 100 give 800 + 1600 = 2400, which is pixel 150.
    return f2i_sat(ee_add(as_float(offset), eefp::mulss(edge, 16.0f)));
}

// A picture position in 1/16 pixel, scaled.
std::int16_t scaled(std::int32_t pixels, float scale) { return s16(f2i_sat(eefp::mulss(as_float(pixels * 16), scale))); }

// The slots whose marker sprites the record holds.
bool slot_built(EeView ee, std::uint32_t w, std::int32_t n) {
    // The lower bound matters because slot list entries are signed bytes: a negative entry is
    // refused before it can index the marker tables.
    return n >= 0 && n < static_cast<std::int16_t>(ee.read16(w + kSlotCount));
}

// The listed routes: at most the slot list's six.
std::uint32_t listed_routes(EeView ee, std::uint32_t w) {
    // The count is signed, so zero and negative counts both give an empty list.
    const auto number = static_cast<std::int16_t>(ee.read16(w + kRouteCount));
    return number > 0 ? std::min<std::uint32_t>(static_cast<std::uint32_t>(number), kSlotListSize) : 0;
}

std::uint32_t marker_sprite(EeView ee, std::uint32_t w, std::int32_t n, std::uint32_t k) {
    // Each slot takes 28 bytes, seven sprite addresses of four bytes: slot 2, kind 4 lies 56 + 16
    // = 72 bytes into the table.
    return ee.read32(w + kMarkerSprites + 28 * static_cast<std::uint32_t>(n) + 4 * k);
}
std::uint32_t marker_priority(std::uint32_t w, std::int32_t n, std::uint32_t k) {
    // Runs parallel to the sprite table with halfwords, so a slot takes 14 bytes. Returns the
    // address, since the route code writes the priority and the queue code reads it.
    return w + kMarkerPriorities + 14 * static_cast<std::uint32_t>(n) + 2 * k;
}

void start_slide(const FrontEnd& fe, std::uint32_t w, float from, float to) {
    EeView ee = fe.ee;
    std::int32_t n = 0;
    {
        const EeFpuScope fpu;
        // A slide lasts half a second in frames, 30 when a second has 60.
        n = f2i_sat(eefp::mulss(as_float(static_cast<std::int32_t>(ee.read32(kEeSecondFrames))), 0.5f));
        ee.write32(w + kSlideFrames, static_cast<std::uint32_t>(n));
        ee.write_float(w + kCurrentX, from);
        ee.write_float(w + kTargetX, to);
        const float d = ee_sub(to, from);
        // Starting at 2d/n and losing speed/(n+1) before each move covers exactly d in n frames.
        // For d = 310 and n = 30 the start speed is about 20.67, the loss about 0.667, and the 30
        // moves add up to 310.
        const float speed = ee_div(ee_add(d, d), as_float(n));
        ee.write_float(w + kSlideSpeed, speed);
        ee.write_float(w + kSlideDecel, ee_div(speed, as_float(n + 1)));
    }
    fe.sound_play(kSlideSound);
    // Relies on the state numbers being consecutive: kHidden steps to kSlidingIn, and kClosing,
    // which the caller writes first, to kSlidingOut.
    ee.write8(w + kState, static_cast<std::uint8_t>(ee.read8(w + kState) + 1));
    // The same n counts calls of map_window_slide, which holds the state until the movement done
    // by map_window_draw has had time to finish.
    ee.write16(w + kSlideWait, static_cast<std::uint16_t>(n));
}

}  // namespace

// Puts the window at its docked place. x and y are the centre, not a corner, and x is stored
// twice: as the current position that slides change and as the docked position they return to.
void FrontEnd::map_window_place(std::uint32_t w, std::int16_t width, std::int16_t height, std::int16_t x,
                                std::int16_t y, std::uint8_t state, std::uint8_t marker_shown,
                                std::uint16_t priority) const {
    ee.write16(w + kHeight, static_cast<std::uint16_t>(height));
    ee.write8(w + kState, state);
    ee.write8(w + kMarkerShown, marker_shown);
    ee.write_float(w + kCurrentX, static_cast<float>(x));
    ee.write16(w + kPriority, priority);
    ee.write16(w + kWidth, static_cast<std::uint16_t>(width));
    ee.write16(w + kDockedX, static_cast<std::uint16_t>(x));
    ee.write16(w + kCentreY, static_cast<std::uint16_t>(y));
    // The GS state packet must already be built, because its scissor entry is patched in place:
    // the register value first, its register number eight bytes later. Slides change only
    // kCurrentX, so the clipping rectangle stays at the docked place while the panel moves through
    // it.
    const std::uint32_t data = ee.read32(ee.read32(w + kGsState) + kPacketStart);
    ee.write64(data + kStateScissor, map_window_scissor(x, y, width, height));
    ee.write64(data + kStateScissor + 8, gsreg::kScissor1);
}

// Runs the state machine and starts slides; the movement itself happens in map_window_draw. A null
// record is ignored.
void FrontEnd::map_window_slide(std::uint32_t w) const {
    if (w == 0) return;
    const auto wait = static_cast<std::int16_t>(ee.read16(w + kSlideWait));
    // The button is not looked at while the wait runs, so presses during a slide are dropped and
    // not remembered.
    if (wait > 0) {
        ee.write16(w + kSlideWait, static_cast<std::uint16_t>(wait - 1));
        return;
    }
    const bool button = (ee.read16(kPadPressed) & pad_button::kSelect) != 0;
    const auto width = static_cast<std::int16_t>(ee.read16(w + kWidth));
    // Positions are centres, so half the width is added to put the left edge 15 pixels past the
    // screen. A 640-pixel screen and a 200-pixel window give 640 + 15 + 100 = 755, with the left
    // edge at 655.
    const float off_screen =
        static_cast<float>(static_cast<std::int32_t>(ee.read32(kScreenWidth)) + kOffScreenGap + width / 2);
    const float docked = static_cast<float>(static_cast<std::int16_t>(ee.read16(w + kDockedX)));
    switch (ee.read8(w + kState)) {
        case kHidden:
            if (button) start_slide(*this, w, off_screen, docked);
            break;
        case kSlidingIn:
            // Reached only when the wait has run out. The button is not acted on in this call; the
            // earliest close comes with the next one.
            ee.write8(w + kState, kShown);
            break;
        case kShown:
            if (button) {
                // Has to be written before start_slide, which adds one to whatever state it finds.
                ee.write8(w + kState, kClosing);
                start_slide(*this, w, docked, off_screen);
            }
            break;
        case kSlidingOut:
            // From here on draw and queue return at once, so the pulses and the marker's turning
            // also stand still until the window opens again.
            ee.write8(w + kState, kHidden);
            break;
        default:
            break;
    }
}

// Works out the scale and top left corner, in pixels, of the map picture centred at x and the
// window's centre height. Draw, route and queue all use it, so sprites, lines and markers agree on
// one placement. The picture's own shape picks the side to fit, and a square picture is fitted by
// height.
MapWindowFit FrontEnd::map_window_fit(std::uint32_t w, float x) const {
    const EeFpuScope fpu;
    const std::uint32_t sprite = ee.read32(w + kMapSprite);
    MapWindowFit fit;
    fit.width = ee.read16(sprite + kSpriteWidth);
    fit.height = ee.read16(sprite + kSpriteHeight);
    const float pw = as_float(static_cast<std::int32_t>(fit.width));
    const float ph = as_float(static_cast<std::int32_t>(fit.height));
    // The longer side fills the window.
    fit.scale = fit.height < fit.width
                    ? ee_div(as_float(static_cast<std::int16_t>(ee.read16(w + kWidth))), pw)
                    : ee_div(as_float(static_cast<std::int16_t>(ee.read16(w + kHeight))), ph);
    // Half the scaled size is taken off the centre. A 256 by 128 picture in a window 200 wide has
    // scale 0.78125, so left is x - 100 and top is the centre minus 50.
    fit.left = ee_sub(x, eefp::mulss(eefp::mulss(pw, fit.scale), 0.5f));
    fit.top = ee_sub(as_float(static_cast<std::int16_t>(ee.read16(w + kCentreY))),
                     eefp::mulss(eefp::mulss(ph, fit.scale), 0.5f));
    return fit;
}

// Advances the slide and the route pulse, then rebuilds the packets and sprite positions for this
// frame. Nothing reaches the draw queue here. routes is the address of a table of 16-byte rows
// indexed by slot, and selected is a slot or -1 for none.
void FrontEnd::map_window_draw(std::uint32_t w, std::uint32_t routes, std::int8_t selected) const {
    if (w == 0 || ee.read8(w + kState) == kHidden) return;
    BootImage& b = *boot;
    const EeFpuScope fpu;

    // The slide: the speed falls by the deceleration each frame; the last frame lands on the target.
    const auto frames = static_cast<std::int32_t>(ee.read32(w + kSlideFrames));
    if (frames != 0) {
        // The speed is reduced before it is used. Moving first would carry the panel past the
        // target, by the factor (n + 3) / (n + 1), until the last frame pulled it back.
        const float speed = ee_sub(ee.read_float(w + kSlideSpeed), ee.read_float(w + kSlideDecel));
        ee.write32(w + kSlideFrames, static_cast<std::uint32_t>(frames - 1));
        ee.write_float(w + kSlideSpeed, speed);
        // The last frame copies the target so that rounding from the many small additions does not
        // remain in the resting position.
        ee.write_float(w + kCurrentX, frames - 1 == 0 ? ee.read_float(w + kTargetX)
                                                      : ee_add(ee.read_float(w + kCurrentX), speed));
    }

    // The panel in 1/16 pixel.
    const float x = ee.read_float(w + kCurrentX);
    // Halves are whole numbers, so an odd width loses a pixel: 201 gives 100 on each side and a
    // panel 200 wide.
    const std::int32_t hw = static_cast<std::int16_t>(ee.read16(w + kWidth)) / 2;
    const std::int32_t hh = static_cast<std::int16_t>(ee.read16(w + kHeight)) / 2;
    const std::int32_t y = static_cast<std::int16_t>(ee.read16(w + kCentreY));
    const std::int32_t left = f2i_sat(eefp::mulss(ee_sub(x, as_float(hw)), 16.0f));
    const std::int32_t right = f2i_sat(eefp::mulss(ee_add(x, as_float(hw)), 16.0f));
    const std::int32_t top = s16((y - hh) * 16);
    const std::int32_t bottom = s16((y + hh) * 16);

    // Rewinding before the packet is begun reuses the same memory each frame; without it the new
    // rectangle would be added behind the old ones.
    const std::uint32_t background = ee.read32(w + kBackground);
    packet_rewind(background);
    prim_packet_begin(b, background, kPrimRects, true);
    prim_packet_rect(b, background, left, top, right, bottom, 16, 16, 16, 96);
    prim_packet_end(b, background, kRegsRects);

    const std::uint32_t frame = ee.read32(w + kFrame);
    packet_rewind(frame);
    prim_packet_begin(b, frame, kPrimLines, true);
    const std::int32_t z = f2i_sat(ee.read_float(kRectDepth));
    constexpr std::uint32_t kGrey = 0x808080;
    prim_packet_line(b, frame, left, top, z, left, bottom, z, kGrey, 128);
    prim_packet_line(b, frame, right, top, z, right, bottom, z, kGrey, 128);
    prim_packet_line(b, frame, left, top, z, right, top, z, kGrey, 128);
    prim_packet_line(b, frame, left, bottom, z, right, bottom, z, kGrey, 128);
    prim_packet_end(b, frame, kRegsLines);

    const std::uint32_t map = ee.read32(w + kMapSprite);
    // The map sprite is placed by the window's centre. Its scale is not set here but in
    // map_window_queue.
    ee.write16(map + kSpriteX, static_cast<std::uint16_t>(f2i_sat(eefp::mulss(x, 16.0f))));
    ee.write16(map + kSpriteY, static_cast<std::uint16_t>(y * 16));

    // The route pulse: 0..4 with a selection, 1..4 without.
    const float rate = frame_rate(ee);
    // Both cases move the one shared level but keep separate speeds, so a change of selection
    // carries on from the present brightness. With a selection the step is 0.25 at 60 frames a
    // second and 0.5 at 30, so 0 to 4 takes 16 or 8 frames, the same time.
    if (selected != -1)
        bounce(ee, w + kPulseLevel, w + kPulseSpeedSelected, eefp::mulss(rate, 0.25f), 4.0f, 0.0f, true);
    else
        bounce(ee, w + kPulseLevel, w + kPulseSpeedNone, eefp::mulss(rate, ee.read_float(mw::kPulseStepNone)), 4.0f,
               1.0f, true);

    // All four are opened before any route is drawn and closed after the last one, so the routes
    // can append to them in turn.
    for (const std::uint32_t field : {kLines, kLinesSelected, kSquares, kSquaresSelected}) {
        const std::uint32_t packet = ee.read32(w + field);
        packet_rewind(packet);
        prim_packet_begin(b, packet, field == kLines || field == kLinesSelected ? kPrimLines : kPrimRects, true);
    }

    if (ee.read8(w + kSingleColour) == 0) {
        // Drawn before the listed routes on purpose of order: the loop below hides the markers of
        // listed slots again, and the queue skips unlisted ones, so the extras add only lines and
        // squares to the picture.
        const auto extra = static_cast<std::int16_t>(ee.read16(mw::kExtraCount));
        for (std::int32_t i = 0; i < extra; ++i)
            map_window_route(w, kExtraSlot, mw::kExtraRows + 16 * static_cast<std::uint32_t>(i), kExtraSelected);
    }

    const std::uint32_t listed = listed_routes(ee, w);
    for (std::uint32_t i = 0; i < listed; ++i) {
        const auto n = static_cast<std::int8_t>(ee.read8(w + kSlotList + i));
        // A slot that was not built has no marker sprites.
        if (!slot_built(ee, w, n)) continue;
        // The visible flag stays in the sprite from frame to frame, so all markers of the slot are
        // hidden first and map_window_route shows just those the route needs now. The other flag
        // bits are kept.
        for (std::uint32_t k = 0; k < kMarkerKinds; ++k) {
            const std::uint32_t sprite = marker_sprite(ee, w, n, k);
            ee.write16(sprite + kSpriteFlags, ee.read16(sprite + kSpriteFlags) & ~std::uint32_t{spriteflag::kVisible});
        }
        // The row is found by slot number, not by place in the list: slot 2 uses routes + 32
        // wherever it is listed.
        if (ee.read8(w + kShowAll) != 0 || n == selected)
            map_window_route(w, n, routes + 16 * static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(selected));
    }

    prim_packet_end(b, ee.read32(w + kLines), kRegsLines);
    prim_packet_end(b, ee.read32(w + kLinesSelected), kRegsLines);
    prim_packet_end(b, ee.read32(w + kSquares), kRegsRects);
    prim_packet_end(b, ee.read32(w + kSquaresSelected), kRegsRects);

    auto angle = static_cast<std::int16_t>(ee.read16(w + kMarkerAngle));
    if (ee.read8(w + kMarkerSpins) != 0) {
        // Ten degrees per drawn frame whatever the frame rate, so a turn takes 36 frames. The
        // loops bring the result back to 0 to 359: 355 becomes 365, then 5.
        angle = s16(angle + 10);
        while (angle >= 360) angle = s16(angle - 360);
        while (angle < 0) angle = s16(angle + 360);
        ee.write16(w + kMarkerAngle, static_cast<std::uint16_t>(angle));
    }
    const std::uint32_t marker = ee.read32(w + kPositionSprite);
    ee.write_float(marker + kSpriteAngle, static_cast<float>(angle));

    // Taken with the x just moved above, so the position marker travels with the sliding panel.
    const MapWindowFit fit = map_window_fit(w, x);
    // The stored marker position is in sixteenths of a pixel from the fitted picture's corner,
    // already scaled, so only the corner is added.
    const float mx = ee_add(ee.read_float(w + kMarkerX), eefp::mulss(fit.left, 16.0f));
    const float my = ee_add(ee.read_float(w + kMarkerY), eefp::mulss(fit.top, 16.0f));
    ee.write16(marker + kSpriteX, static_cast<std::uint16_t>(f2i_sat(mx)));
    ee.write16(marker + kSpriteY, static_cast<std::uint16_t>(f2i_sat(my)));
    // The same position is kept in whole pixels as well: 2400 sixteenths are stored as 150.
    ee.write16(w + kMarkerScreenX, static_cast<std::uint16_t>(f2i_sat(eefp::mulss(mx, 0.0625f))));
    ee.write16(w + kMarkerScreenY, static_cast<std::uint16_t>(f2i_sat(eefp::mulss(my, 0.0625f))));
}

// Appends one route to the packets that map_window_draw has opened: a line from each waypoint to
// its successor, a square on waypoints that are not path points, and the slot's marker sprites.
// row holds the address of the waypoints and their count; a count of zero or less draws nothing.
void FrontEnd::map_window_route(std::uint32_t w, std::int16_t n, std::uint32_t row, std::uint16_t selected) const {
    BootImage& b = *boot;
    const EeFpuScope fpu;
    const auto count = static_cast<std::int16_t>(ee.read16(row + route_ee::kHeaderCount));
    const std::uint32_t points = ee.read32(row);
    const bool is_selected = static_cast<std::uint16_t>(n) == selected;
    // With no selection all routes pulse together; with one, only the selected route does and the
    // rest keep their plain colour.
    const bool pulsing = is_selected || selected == kNoSelection;

    // Colours repeat after four slots, so slot 5 shares colour 1 with slot 1. In single colour
    // mode entry 3 serves for all.
    const std::uint32_t c = ee.read8(w + kSingleColour) != 0 ? 3 : static_cast<std::uint32_t>(n % 4);
    std::uint8_t rgb[3];
    const float level = ee.read_float(w + kPulseLevel);
    for (std::uint32_t k = 0; k < 3; ++k) {
        std::int32_t v = ee.read8(mw::kRouteColours + 4 * c + k);
        if (pulsing) v = f2i_sat(eefp::mulss(as_float(v), level));
        // The level reaches 4, so the product can pass 255. Clamping before the cast makes 100 * 4
        // = 400 into 255, where the bare cast would give 144.
        rgb[k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
    const std::uint32_t colour = rgb[0] | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16;
    // Selected routes get packets of their own because the queue gives those a different priority.
    const std::uint32_t lines = ee.read32(w + (is_selected ? kLinesSelected : kLines));
    const std::uint32_t squares = ee.read32(w + (is_selected ? kSquaresSelected : kSquares));
    const std::int32_t z = f2i_sat(ee.read_float(kRectDepth));
    const auto priority = ee.read16(w + kPriority);
    // Only a built slot has marker sprites (the extra routes' slot 3 among them).
    const bool markers = slot_built(ee, w, n);

    for (std::int16_t i = 0; i < count; ++i) {
        const MapWindowFit fit = map_window_fit(w, ee.read_float(w + kCurrentX));
        const auto ph = static_cast<std::int32_t>(fit.height);
        const auto offset = [&](std::int16_t at, std::int32_t& px, std::int32_t& py) {
            const std::uint32_t p = points + route_ee::kPointSize * static_cast<std::uint32_t>(at);
            px = scaled(static_cast<std::int16_t>(ee.read16(p + route_ee::kPointX)), fit.scale);
            // Waypoint z grows upward on the map while screen y grows downward, so it is taken
            // from the picture's height: z 56 in a picture 256 high lies 200 pixels below the top,
            // or 1600 sixteenths at scale 0.5.
            py = scaled(s16(ph - static_cast<std::int16_t>(ee.read16(p + route_ee::kPointZ))), fit.scale);
        };
        std::int32_t px = 0, py = 0;
        offset(i, px, py);
        // Without a successor the end stays equal to the start, giving a line of no length that
        // still takes its place in the packet.
        std::int32_t qx = px, qy = py;
        const auto j = static_cast<std::int16_t>(route_next_waypoint(row, i));
        if (j != -1) offset(j, qx, qy);
        const std::int32_t x1 = on_screen(px, fit.left), y1 = on_screen(py, fit.top);
        const std::int32_t x2 = on_screen(qx, fit.left), y2 = on_screen(qy, fit.top);

        // A full packet takes no more: its block ends where the next heap block begins.
        if (has_room(b, lines)) prim_packet_line(b, lines, x1, y1, z, x2, y2, z, colour, 128);
        const std::uint32_t point = points + route_ee::kPointSize * static_cast<std::uint32_t>(i);
        const bool path_point = (ee.read16(point + route_ee::kPointFlags) & 1) != 0;
        // The room is tested separately for each packet, so a full line packet does not stop the
        // squares. The half size of 48 sixteenths makes a square 6 pixels wide, centred on the
        // waypoint.
        if (!path_point && has_room(b, squares))
            prim_packet_rect(b, squares, x1 - kSquareHalf, y1 - kSquareHalf, x1 + kSquareHalf, y1 + kSquareHalf, rgb[0],
                             rgb[1], rgb[2], 128);
        if (!markers) continue;

        // There is one sprite per kind and slot, so when several waypoints carry the same label
        // the last of them keeps the sprite.
        const auto show = [&](std::uint32_t k) {
            const std::uint32_t sprite = marker_sprite(ee, w, n, k);
            ee.write16(sprite + kSpriteX, static_cast<std::uint16_t>(x1));
            ee.write16(sprite + kSpriteY, static_cast<std::uint16_t>(y1));
            ee.write16(sprite + kSpriteFlags, ee.read16(sprite + kSpriteFlags) | spriteflag::kVisible);
            return sprite;
        };
        for (const std::uint32_t k : {std::uint32_t{kStartMarker}, std::uint32_t{kEndMarker}}) {
            // In a route of one waypoint both tests pass, and the start and end markers land on
            // the same spot.
            if ((k == kStartMarker && i != 0) || (k == kEndMarker && i != count - 1)) continue;
            const std::uint32_t sprite = show(k);
            for (std::uint32_t m = 0; m < 3; ++m) ee.write8(sprite + kSpriteColour + m, rgb[m]);
            ee.write16(marker_priority(w, n, k), priority);
        }
        const std::uint8_t label = ee.read8(point + route_ee::kPointMarker);
        // Label values of 4 and above mean no label; the test also keeps a waypoint's byte from
        // reaching the start and end marker kinds.
        if (label < kLabelMarkers) {
            const std::uint32_t sprite = show(label);
            ee.write8(sprite + kSpriteAlpha, pulsing ? 128 : 64);
            // Labels of pulsing routes get the priority of the selected packets, p + 2, and the
            // others p + 1, at half the alpha. map_window_queue reads the value back for this
            // sprite.
            ee.write16(marker_priority(w, n, label), static_cast<std::uint16_t>(priority + (pulsing ? 2 : 1)));
        }
    }
}

// Hands over what map_window_draw built, using priorities p to p + 3, and advances the contact
// fade, contact angle and marker pulse. Textures are queued before the sprites that use them,
// since a sprite can only sample what is already in GS memory.
void FrontEnd::map_window_queue(std::uint32_t w) const {
    if (w == 0 || ee.read8(w + kState) == kHidden) return;
    const EeFpuScope fpu;
    const std::uint16_t p = ee.read16(w + kPriority);
    const auto start = [&](std::uint32_t field) { return ee.read32(ee.read32(w + field) + kPacketStart); };
    const auto packets = [&](std::uint32_t address, std::uint32_t priority) {
        draw_queue_add(address, kDrawPackets, kLayer, static_cast<std::uint16_t>(priority));
    };
    const auto sprite = [&](std::uint32_t address, std::uint32_t priority) {
        draw_queue_add(address, kDrawSprite, kLayer, static_cast<std::uint16_t>(priority));
    };
    // A texture handle's upload packet.
    const auto upload = [&](std::uint32_t handle) { return ee.read32(handle + 4); };
    const std::uint32_t state = start(kGsState);

    packets(start(kBackground), p);
    packets(state, p);
    const std::uint32_t header = ee.read32(route_ee::kMapHeaderWord);
    for (const std::uint32_t word : mw::kMapPictureUploads) packets(ee.read32(header + word), p);

    // The current x has not changed since the draw step, so this gives the same placement. The
    // contacts below use it too.
    const MapWindowFit fit = map_window_fit(w, ee.read_float(w + kCurrentX));
    const std::uint32_t map = ee.read32(w + kMapSprite);
    ee.write_float(map + kSpriteScaleX, fit.scale);
    ee.write_float(map + kSpriteScaleY, fit.scale);
    sprite(map, p);

    packets(start(kSquares), p);
    packets(start(kSquaresSelected), p + 2);
    packets(start(kLines), p);
    packets(start(kLinesSelected), p + 2);

    // Marker priorities run from p to p + 2, so the state packet with the scissor is queued once
    // at each of them ahead of the markers.
    packets(state, p);
    packets(state, p + 1);
    packets(state, p + 2);
    const std::uint32_t listed = listed_routes(ee, w);
    for (std::uint32_t i = 0; i < listed; ++i) {
        const auto n = static_cast<std::int8_t>(ee.read8(w + kSlotList + i));
        // The same test as in map_window_draw: without it, unset sprite addresses would be read
        // and queued.
        if (!slot_built(ee, w, n)) continue;
        for (std::uint32_t k = 0; k < kMarkerKinds; ++k) {
            const std::uint32_t s = marker_sprite(ee, w, n, k);
            if ((ee.read16(s + kSpriteFlags) & spriteflag::kVisible) == 0) continue;
            const std::uint16_t q = ee.read16(marker_priority(w, n, k));
            // Texture handles go by marker kind alone, so the slots share them, while sprites and
            // priorities are per slot.
            packets(upload(ee.read32(w + kMarkerHandles + 4 * k)), q);
            sprite(s, q);
        }
    }

    const float rate = frame_rate(ee);
    if (ee.read8(w + kSingleColour) == 0) {
        packets(state, p + 3);
        // The fade runs between 0 and 1, so the alpha made from it fits a byte: 0.5 gives 127.
        bounce(ee, w + kContactFade, w + kContactFadeSpeed, eefp::mulss(rate, ee.read_float(mw::kFadeStepContacts)),
               1.0f, 0.0f, false);
        const auto alpha = static_cast<std::uint8_t>(f2i_sat(eefp::mulss(ee.read_float(w + kContactFade), 255.0f)));
        // Turns by the frame step, one degree at 60 frames a second and two at 30, so a full turn
        // takes six seconds at either rate.
        float angle = ee_add(ee.read_float(w + kContactAngle), rate);
        while (angle >= 360.0f) angle = ee_sub(angle, 360.0f);
        while (angle < 0.0f) angle = ee_add(angle, 360.0f);
        ee.write_float(w + kContactAngle, angle);
        const auto ph = static_cast<std::int32_t>(fit.height);
        for (std::uint32_t i = 0; i < kContacts; ++i) {
            const std::uint32_t contact = mw::kContacts + mw::kContactSize * i;
            const auto cx = static_cast<std::int16_t>(ee.read16(contact));
            const auto cy = static_cast<std::int16_t>(ee.read16(contact + 2));
            const std::uint8_t kind = ee.read8(contact + 4);
            // An x of -1 marks an entry to skip, and of the rest only kinds 1 and 3 are drawn. The
            // kind then indexes the texture handles directly.
            if (cx == -1 || (kind != 1 && kind != 3)) continue;
            const std::uint32_t s = ee.read32(w + kContactSprites + 4 * i);
            ee.write_float(s + kSpriteAngle, angle);
            // Contact positions count half pixels of the picture: x 200 is pixel 100. y is halved
            // and then taken from the picture's height, as for waypoints.
            const std::int32_t px = scaled(s16(cx / 2), fit.scale);
            const std::int32_t py = scaled(s16(ph - s16(cy / 2)), fit.scale);
            ee.write16(s + kSpriteX, static_cast<std::uint16_t>(s16(on_screen(px, fit.left))));
            ee.write16(s + kSpriteY, static_cast<std::uint16_t>(s16(on_screen(py, fit.top))));
            // In GS texture modulation 128 stands for 1, so the texture keeps its own colours and
            // only the alpha fades.
            for (std::uint32_t m = 0; m < 3; ++m) ee.write8(s + kSpriteColour + m, 128);
            ee.write8(s + kSpriteAlpha, alpha);
            packets(upload(ee.read32(w + kContactHandles + 4 * kind)), p + 3);
            sprite(s, p + 3);
        }
    }

    bounce(ee, w + kMarkerPulse, w + kMarkerPulseSpeed, eefp::mulss(rate, ee.read_float(mw::kPulseStepMarker)), 1.5f,
           1.0f, false);
    // The pulse runs from 1 to 1.5, so the glow goes from 128 to 192. It is advanced even while
    // the marker is not shown.
    const auto glow = static_cast<std::uint8_t>(f2i_sat(eefp::mulss(ee.read_float(w + kMarkerPulse), 128.0f)));
    const std::uint32_t marker = ee.read32(w + kPositionSprite);
    for (std::uint32_t m = 0; m < 4; ++m) ee.write8(marker + kSpriteColour + m, glow);
    if (ee.read8(w + kMarkerShown) != 0) {
        packets(state, p + 3);
        packets(start(kAdditive), p + 3);
        packets(upload(ee.read32(w + kPositionHandle)), p + 3);
        sprite(marker, p + 3);
    }
    // The frame is added last, at the highest priority used here.
    packets(start(kFrame), p + 3);
}

}  // namespace mr
