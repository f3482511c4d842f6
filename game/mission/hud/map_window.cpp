// The map window, the unit icon query and the route overlay (see map_window.hpp).
#include "game/mission/hud/map_window.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/hud_frame.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "game/mission/hud/squad_panel.hpp"
#include "game/mission/squads/camera/camera_record.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace map_window_detail {

namespace mw = hud_map_ee;
constexpr std::uint16_t kMapPriority = 0x8000;
constexpr std::size_t kStance = 12;  // u16 of a GroupRecord
constexpr std::uint8_t kRunningMode = 5;
// Without this bit a unit other than the focused one needs its own 0x200 flag to get an icon.
constexpr std::uint32_t kAllUnitsShown = 0x400;  // option word bit: every unit has an icon
constexpr std::size_t kDetectionTable = 768;     // levels of units 24 and above

std::int32_t selected(UiSystems& ui) {
    return static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
}
// The top bit of the word is not part of the unit index.
std::int32_t focused(UiSystems& ui) { return ui.world->focused_unit & 0x7FFF; }
float margin_x(UiSystems& ui) {
    return static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenMarginX)));
}
float margin_y(UiSystems& ui) {
    return static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenMarginY)));
}
// Screen positions are 12.4 fixed point in 16 bits, as the sprite and line fields expect.
std::int16_t fixed4(float v) { return static_cast<std::int16_t>(f2i_fixed4(v)); }
// The map window's centre with the margins: x + the margin, y + twice the second margin.
float window_x(UiSystems& ui) { return ee_add(margin_x(ui), ui.mem.read_float(mw::kCentreX)); }
float window_y(UiSystems& ui) {
    return ee_add(eefp::mulss(2.0f, margin_y(ui)), ui.mem.read_float(mw::kCentreY));
}
// A difference of headings brought into -180..180.
float within_half_turn(float a) {
    // One correction is enough for differences up to 540 either way: 200 becomes -160 and -190
    // becomes 170, while exactly 180 and -180 stay as they are.
    if (a > 180.0f) return ee_sub(a, 360.0f);
    if (a < -180.0f) return ee_add(a, 360.0f);
    return a;
}
// The data record of unit u's type (read from the image).
std::uint32_t type_data(UiSystems& ui, std::int32_t u) {
    const auto type = static_cast<std::uint32_t>(ui.unit_at(u)->s16(44));
    return ui.ram->read32(ui.sim->start_tables[0] + sim_ee::kUnitTypeSize * type +
                          sim_ee::kUnitTypeParameters);
}
// Writes the three colour bytes only; the sprite's alpha keeps its value and is set separately.
void rgb(UiSystems& ui, std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ui.write8(sprite + kSpriteColour, r);
    ui.write8(sprite + kSpriteColour + 1, g);
    ui.write8(sprite + kSpriteColour + 2, b);
}
void queue_word(UiSystems& ui, std::uint32_t packet) { ui.draw_queue_add(packet, 2, 1, kMapPriority); }
// Point i of squad g's route and its kind.
std::uint32_t route_point(std::int32_t g, std::int32_t i) {
    // Each squad has a block of kRouteStride bytes with 12 bytes per point: x at +0 and z at +4.
    return mw::kRoutePoints + mw::kRouteStride * static_cast<std::uint32_t>(g) +
           12 * static_cast<std::uint32_t>(i);
}
std::int32_t route_kind(UiSystems& ui, std::int32_t g, std::int32_t i) {
    // The kind is stored as a float among the points and converted before it is compared.
    return f2i_sat(ui.mem.read_float(mw::kRouteKinds + mw::kRouteStride * static_cast<std::uint32_t>(g) +
                                     12 * static_cast<std::uint32_t>(i)));
}
std::uint32_t action_word(UiSystems& ui, std::int32_t kind) {
    // Kinds count from 1, so callers check for 1 to 4 first; kind 0 would index before the table.
    return ui.mem.read32(mw::kActionWords[static_cast<std::size_t>(kind - 1)]);
}
std::uint32_t scratch(std::int32_t g, std::int32_t i) {
    // Two floats per point and 250 points per squad: g = 1, i = 2 lies 8 * 252 = 2016 bytes in. An
    // index of 250 or more would land in the next squad's part.
    return mw::kRouteScratch + 8 * static_cast<std::uint32_t>(250 * g + i);
}
std::int32_t current_route_point(UiSystems& ui, std::int32_t g) {
    // The world's own list is used when it covers the squad, otherwise the s16 in the memory
    // image.
    const auto& v = ui.world->current_route_point;
    if (static_cast<std::size_t>(g) < v.size()) return v[static_cast<std::size_t>(g)];
    return static_cast<std::int16_t>(
        ui.ram->read16(world_ee::kCurrentRoutePoint + 2 * static_cast<std::uint32_t>(g)));
}
// The rotation about the focused unit: (c dx - n dz, c dz + n dx) times the zoom.
struct Turn {
    // c and n are the cosine and sine of the angle. With a quarter turn (c = 0, n = 1), an offset
    // of (10, 0) ends at (0, 10) times the zoom.
    float c, n;
    explicit Turn(float rho) : c(ee_cosf(rho)), n(ee_sinf(rho)) {}
    float x(float dx, float dz, float zoom) const {
        return eefp::mulss(ee_sub(eefp::mulss(c, dx), eefp::mulss(n, dz)), zoom);
    }
    float y(float dx, float dz, float zoom) const {
        return eefp::mulss(ee_add(eefp::mulss(c, dz), eefp::mulss(n, dx)), zoom);
    }
};

}  // namespace map_window_detail

namespace mwd = map_window_detail;

std::int32_t UiSystems::unit_icon(float* x, float* z, float* heading, std::int32_t g, std::int32_t m,
                                  std::int32_t source) {
    // The unsigned cast turns a negative m into a huge number, so one compare rejects both ends of
    // the range.
    if (g < 0 || g >= world->group_count || group_record(g)->s16(0) < 1 || static_cast<std::uint32_t>(m) > 2)
        return 0;
    const std::int32_t u = 3 * g + m;
    const UnitRecord& unit = *unit_at(u);
    // The position is written before the later checks, so a caller can receive it even when the
    // result is 0. The heading is written only once every check has passed.
    if (x != nullptr) *x = unit.f32(0);
    if (z != nullptr) *z = unit.f32(8);
    if (static_cast<std::int16_t>(mem.read16(world_ee::kFocusB)) != -1 &&
        (mem.read16(flow_ee::kRadioKind) & 8) != 0)
        return 0;
    const std::int32_t f = mwd::focused(*this);
    // The focused unit skips these four checks. Any other needs a running mission for groups above
    // 7, a positive first aux word, a permitting flag, and bit 0 of the focused unit's +142 clear.
    if (u != f) {
        if (g > 7 && sim->mission_mode < mwd::kRunningMode) return 0;
        if (world->aux.at(static_cast<std::size_t>(u)).s16(0) < 1) return 0;
        if ((mem.read32(ee_sound::kOptionWord) & mwd::kAllUnitsShown) == 0 && (unit.u32(144) & 0x200) == 0)
            return 0;
        if ((unit_at(f)->u16(142) & 1) != 0) return 0;
    }
    const std::uint32_t e = mwd::type_data(*this, u);
    const std::uint32_t cls = ram->read32(e + hud_map_ee::kTypeClass);
    if (cls == 29 || cls == 30) return 0;
    const std::uint32_t kind = ram->read32(e + hud_map_ee::kTypeKind);
    // Types of kind 3 switch to source 5 unless the caller sets bit 0x8000 to insist on its own
    // source; the switch below masks that bit away.
    if ((source & 0x8000) == 0 && kind == 3) source = 5;
    if (heading != nullptr) {
        const float yaw = unit.f32(16);
        // The camera's yaw is the starting value: source 3 keeps it, and sources 1 and 4 use it
        // only for the focused unit. The angles are in radians until the final wrap and conversion
        // to degrees.
        float a = mem.read_float(camera_ee::kYaw);
        switch (source & 0x7FFF) {
            case 0:
                a = ee_add(yaw, unit.f32(256));
                break;
            case 1:
                a = u == f ? a : yaw;
                break;
            case 2:
                a = yaw;
                break;
            case 3:
                break;
            case 4:
                a = u == f ? a : ee_add(yaw, unit.f32(256));
                break;
            case 5:
                // The sign of the s32 at +312 decides which of two offsets is added to the unit's
                // yaw.
                a = ee_add(yaw, unit.s32(312) >= 0 ? unit.f32(392) : unit.f32(256));
                break;
            default:
                // An unknown source means no icon, but only when a heading was asked for; with a
                // null heading the source is not looked at.
                return 0;
        }
        *heading = ee_d2f(ee_dmul(wrap_angle(a), 57.29577951308232));
    }
    // Bits 11 and 12 of the type's flags give 0, 2, 4 or 6, so results are odd: 1 to 7, or 9 to 15
    // for kind 4. Bit 8 of the result therefore tells map_window_units that the type is of kind 4.
    const std::int32_t icon =
        static_cast<std::int32_t>((ram->read32(e + hud_map_ee::kTypeFlags) >> 11) & 3) * 2;
    return kind == 4 ? icon + 9 : icon + 1;
}

std::int32_t UiSystems::focused_unit_icon(float* x, float* z, float* heading, std::int32_t source) {
    // Units are numbered three to a group, so unit 7 is member 1 of group 2.
    const std::int32_t f = mwd::focused(*this);
    return unit_icon(x, z, heading, f / 3, f % 3, source);
}

std::int32_t UiSystems::map_unit_alpha(std::int32_t g, std::int32_t m) {
    if (g < 0 || g >= world->group_count || group_record(g)->s16(0) < 1 || static_cast<std::uint32_t>(m) > 2)
        return 0;
    if (g > 7 && sim->mission_mode < mwd::kRunningMode) return 0;
    const std::int32_t u = 3 * g + m;
    const std::int32_t f = mwd::focused(*this);
    if (u == f) return 127;
    // The unit named at +158 of the focused unit blinks when its index is 24 or more. With a frame
    // step of 1 it is at 127 for 11 frames of 16 and at 30 for 5.
    if (u > 23 && u == unit_at(f)->s16(158))
        return ((mem.read32(lock_display_ee::kFrameCounter) * world->frame_delta) & 0xF) > 4 ? 127 : 30;
    return world->commands.at(static_cast<std::size_t>(u)).u8(3);
}

// The screen margin is added to both axes here, so callers that already hold absolute positions
// subtract it first.
void UiSystems::sprite_move_f(std::uint32_t set, std::int32_t n, float x, float y) {
    const std::uint32_t sprite = ui_sprites::sprite_at(mem, set, n);
    if (sprite == 0) return;
    const float margin = mwd::margin_x(*this);
    mem.write32(sprite + ui_sprites::kSpriteDepth, 0xFFFFFFFFu);
    write16(sprite + kSpriteX, static_cast<std::uint16_t>(mwd::fixed4(ee_add(margin, x))));
    write16(sprite + kSpriteY, static_cast<std::uint16_t>(mwd::fixed4(ee_add(margin, y))));
}

void UiSystems::map_window() {
    namespace mw = hud_map_ee;
    const std::int32_t s = mwd::selected(*this);
    const std::uint32_t stance = group_record(s)->u16(mwd::kStance);
    // The ranges are s16, 12 bytes per squad and 2 per stance, so a stance must be 0 to 5 to stay
    // in the squad's row.
    std::int16_t d =
        static_cast<std::int16_t>(ram->read16(mw::kRanges + 12 * static_cast<std::uint32_t>(s) + 2 * stance));
    const auto smallest = static_cast<std::int16_t>(mem.read16(mw::kSmallestRange));
    if (d < smallest) d = smallest;
    write16(mw::kRangeInUse, static_cast<std::uint16_t>(d));
    // The zoom that fits the range into the window's radius: radius 100 and range 400 would give
    // 0.25. The minimum applied above limits how far this zooms in.
    mem.write_float(mw::kAutoZoom, ee_div(mem.read_float(mw::kRadius), static_cast<float>(d)));
    const std::uint8_t mode = mem.read8(mw::kZoomModes + static_cast<std::uint32_t>(s));
    // Mode 0 follows the range, mode 1 uses the fixed zoom, and any other mode keeps the zoom of
    // the previous frame, which is why the result is stored back.
    const float zoom = mem.read_float(mode == 0 ? mw::kAutoZoom : mode == 1 ? mw::kFixedZoom : mw::kZoom);
    // Must come before map_window_units, which reads the zoom from memory rather than taking it as
    // a parameter.
    mem.write_float(mw::kZoom, zoom);
    float x0 = 0, z0 = 0, h0 = 0;
    // Source 3 asks for the camera's yaw, so the map normally turns with the view. If the query is
    // refused after the position is written, h0 stays 0 and the map is unturned.
    focused_unit_icon(&x0, &z0, &h0, 3);
    mem.write_float(mw::kPictureA + kSpriteAngle, h0);
    map_window_frame(*this, ee_div(x0, 10.0f), ee_div(z0, 10.0f), h0, zoom);
    map_window_routes(*this, mem.read_float(mw::kCentreX), mem.read_float(mw::kCentreY), zoom, kHudSetB,
                      mem.read32(hud_build_ee::kMainPacket), 0);
    map_window_units(*this, x0, z0, h0);
}

void map_window_frame(UiSystems& ui, float u, float v, float heading, float zoom) {
    namespace mw = hud_map_ee;
    const std::uint32_t stance = ui.group_record(mwd::selected(ui))->u16(mwd::kStance);
    std::array<std::uint8_t, 3> c = {128, 128, 128};
    if (stance == 3)
        c = {100, 100, 255};
    else if (stance == 2)
        c = {255, 100, 64};
    else if (stance == 5)
        c = {0, 255, 0};
    for (const std::uint32_t s : {mw::kPictureB, mw::kFrame, mw::kPictureA})
        mwd::rgb(ui, s, c[0], c[1], c[2]);
    const float xm = mwd::window_x(ui), ym = mwd::window_y(ui);
    // The frame is 200 pixels square, so going back 100 on both axes centres it on the window.
    ui.write16(mw::kFrame + kSpriteX, static_cast<std::uint16_t>(mwd::fixed4(ee_sub(xm, 100.0f))));
    ui.write16(mw::kFrame + kSpriteY, static_cast<std::uint16_t>(mwd::fixed4(ee_sub(ym, 100.0f))));
    ui.sprite_scale(mw::kFrame, 200.0f, 200.0f);
    const auto depth = static_cast<float>(ui.world->terrain.depth);
    // Both pictures get the same transform. The origin is the focused unit's point in the picture
    // and the position is the window's centre, so the map turns about that unit and the unit stays
    // in the middle.
    for (const std::uint32_t s : {mw::kPictureA, mw::kPictureB}) {
        ui.mem.write_float(s + kSpriteAngle, ee_neg(heading));
        ui.write16(s + kSpriteOriginX, static_cast<std::uint16_t>(mwd::fixed4(u)));
        // World z grows opposite to the picture's rows, so v is taken from the full depth: a
        // terrain depth of 64 and v = 100 give row 540.
        ui.write16(s + kSpriteOriginY,
                   static_cast<std::uint16_t>(mwd::fixed4(ee_sub(eefp::mulss(depth, 10.0f), v))));
        ui.mem.write32(s + ui_sprites::kSpriteDepth, 0xFFFFFFFFu);
        ui.write16(s + kSpriteX, static_cast<std::uint16_t>(mwd::fixed4(xm)));
        ui.write16(s + kSpriteY, static_cast<std::uint16_t>(mwd::fixed4(ym)));
        const float scale = eefp::mulss(zoom, 0.5f);
        ui.sprite_scale(s, scale, scale);
    }
    const std::uint32_t e = ui.mem.read32(mw::kMapObject);
    const std::uint32_t outline = ui.ram->read32(e + 0x10F0), fill = ui.ram->read32(e + 0x10E0);
    const std::uint32_t a = ui.mem.read32(mw::kPacketA), b = ui.mem.read32(mw::kPacketB);
    // Each sprite is queued behind its own pair of packets. The outline pair is queued again
    // before the last picture because the fill pair has come in between.
    mwd::queue_word(ui, outline);
    mwd::queue_word(ui, a);
    ui.draw_queue_add(mw::kFrame, 1, 1, mwd::kMapPriority);
    mwd::queue_word(ui, fill);
    mwd::queue_word(ui, b);
    ui.draw_queue_add(mw::kPictureA, 1, 1, mwd::kMapPriority);
    mwd::queue_word(ui, outline);
    mwd::queue_word(ui, a);
    ui.draw_queue_add(mw::kPictureB, 1, 1, mwd::kMapPriority);
}

void map_window_units(UiSystems& ui, float x0, float z0, float h0) {
    namespace mw = hud_map_ee;
    const std::int32_t s = mwd::selected(ui);
    const float xm = mwd::window_x(ui), ym = mwd::window_y(ui);
    // Enemy unit i's detection level for the selected squad at i - 24; units past the table's end
    // read as level 0.
    std::array<std::int8_t, mwd::kDetectionTable> levels{};
    const std::int32_t units = ui.world->unit_count;
    // The level is the s8 at +164 plus the selected squad, so the same enemy can have a different
    // colour for each squad.
    for (std::int32_t i = 24; i < units && static_cast<std::size_t>(i - 24) < levels.size(); ++i)
        levels[static_cast<std::size_t>(i - 24)] = ui.unit_at(i)->s8(164 + static_cast<std::size_t>(s));
    const auto level_of = [&](std::int32_t u) {
        // For units below 24 the subtraction wraps to a huge index, which the size test also turns
        // into level 0.
        const auto k = static_cast<std::size_t>(u - 24);
        return k < levels.size() ? levels[k] : std::int8_t{0};
    };
    // The level swings between 96 and 128 by one each call. The ends are tested for equality, so a
    // larger step could jump over them and never turn back.
    std::uint8_t level = ui.mem.read8(mw::kMarkLevel);
    if (level == 128)
        ui.write8(mw::kMarkDirection, 1);
    else if (level == 96)
        ui.write8(mw::kMarkDirection, 0);
    level = static_cast<std::uint8_t>(ui.mem.read8(mw::kMarkDirection) != 0 ? level - 1 : level + 1);
    ui.write8(mw::kMarkLevel, level);

    // The heading is in degrees and the stored factor scales it to the angle that Turn takes.
    const mwd::Turn turn(eefp::mulss(ee_neg(h0), ui.mem.read_float(mw::kMarkTurn)));
    const float zoom = ui.mem.read_float(mw::kZoom);
    const std::uint8_t zoom_mode = ui.mem.read8(mw::kZoomModes + static_cast<std::uint32_t>(s));
    const std::int32_t groups = ui.world->group_count;
    std::int32_t counter = 0;
    // The count runs down so that the selected squad is handled last: with 10 groups and s = 1 the
    // order is 0, 9, 8 and so on to 1.
    for (std::int32_t k = groups - 1; k >= 0; --k) {
        std::int32_t g = (k + s) % groups;
        if (g < 0) g += groups;
        // The counter numbers the marks of groups 8 and above; once it reaches the unit count, the
        // remaining groups are skipped.
        if (counter >= units) continue;
        for (std::int32_t m = 0; m < 3; ++m) {
            float x = 0, z = 0, h1 = 0, h2 = 0;
            const std::int32_t r = ui.unit_icon(&x, &z, &h1, g, m, 1);
            // Groups 3 and above need a current member, an icon and a visible alpha. The first
            // three squads are judged by health alone, so their members are shown even when the
            // icon query returns 0.
            if (g >= 3) {
                if (ui.group_current_member(g) == -1 || r == 0 || ui.map_unit_alpha(g, m) <= 0) continue;
            } else if (health_percent(ui, g, m) == 0) {
                continue;
            }
            // World units become map units at ten to one, and z is subtracted the other way round
            // because screen y grows downward.
            const float dx = ee_div(ee_sub(x, x0), 10.0f), dz = ee_div(ee_sub(z0, z), 10.0f);
            const float a1 = mwd::within_half_turn(ee_sub(h1, h0));
            ui.unit_icon(nullptr, nullptr, &h2, g, m, 2);
            const float a2 = mwd::within_half_turn(ee_sub(h2, h0));
            const float sx = turn.x(dx, dz, zoom), sy = turn.y(dx, dz, zoom);
            std::int32_t q = 0;
            float angle = 0;
            // In mode 0 the marks come from the plain set and only kind 4 types (bit 8) turn. In
            // the other modes kind 4 types use the plain set, the rest the two fixed-zoom sets,
            // and all of them turn with the unit's own yaw.
            if (zoom_mode == 0) {
                q = g >= 8 ? ui.mem.read8(mw::kEnemyMarks) + counter++ : 3 * g + m + 4;
                angle = (r & 8) != 0 ? a1 : 0.0f;
            } else {
                if ((r & 8) != 0)
                    q = 3 * g + m + 4;
                else
                    q = g >= 8 ? ui.mem.read8(mw::kEnemyMarksFixed) + counter++
                               : ui.mem.read8(mw::kSideMarks) + 3 * g + m;
                angle = a2;
            }
            if (const std::uint32_t sprite = ui_sprites::sprite_at(ui.mem, kHudSetB, q); sprite != 0) {
                const bool lead = m == ui.group_current_member(g);
                const auto image_rgb = [&](std::uint32_t at) {
                    mwd::rgb(ui, sprite, ui.ram->read8(at), ui.ram->read8(at + 1), ui.ram->read8(at + 2));
                };
                // Squads 0 to 2 have table colours and full alpha, groups 3 to 6 the ally colour,
                // group 7 yellow. Groups from 8 on are coloured by how well the selected squad has
                // detected the unit.
                if (g < 3) {
                    image_rgb((lead ? mw::kSquadMarkColours : mw::kMemberMarkColours) +
                              3 * static_cast<std::uint32_t>(g));
                    ui.sprite_alpha(sprite, 128);
                } else if (g <= 6) {
                    mwd::rgb(ui, sprite, ui.mem.read8(mw::kAllyColour), ui.mem.read8(mw::kAllyColour + 1),
                             ui.mem.read8(mw::kAllyColour + 2));
                    ui.sprite_alpha(sprite, static_cast<std::uint8_t>(ui.map_unit_alpha(g, m)));
                } else if (g == 7) {
                    mwd::rgb(ui, sprite, 255, 255, 0);
                    ui.sprite_alpha(sprite, static_cast<std::uint8_t>(ui.map_unit_alpha(g, m)));
                } else {
                    const auto l = static_cast<std::uint32_t>(static_cast<std::int32_t>(level_of(3 * g + m)));
                    const std::int32_t alpha = ui.map_unit_alpha(g, m);
                    image_rgb((lead ? mw::kEnemyLeadColours : mw::kEnemyColours) + 3 * l);
                    // The current member of an enemy group gets half the alpha, so 127 becomes 63.
                    ui.sprite_alpha(sprite, static_cast<std::uint8_t>(lead ? alpha / 2 : alpha));
                    // The low two bits of an odd icon number are 1 or 3, giving a scale of 0.5 or
                    // 1.5.
                    const float scale = eefp::mulss(static_cast<float>(r & 3), 0.5f);
                    ui.sprite_scale(sprite, scale, scale);
                }
            }
            if (const std::uint32_t sprite = ui_sprites::sprite_at(ui.mem, kHudSetB, q); sprite != 0)
                ui.mem.write_float(sprite + kSpriteAngle, angle);
            // sx and sy are relative to the window's centre. The margin comes off here because
            // sprite_move_f adds it again.
            ui.sprite_move_f(kHudSetB, q, ee_sub(ee_add(sx, xm), mwd::margin_x(ui)),
                             ee_sub(ee_add(sy, ym), mwd::margin_y(ui)));
            ui.sprite_queue(kHudSetB, q, mwd::kMapPriority);
        }
    }
}

void map_window_routes(UiSystems& ui, float cx, float cy, float scale, std::uint32_t set,
                       std::uint32_t packet, std::uint8_t north_up) {
    namespace mw = hud_map_ee;
    float x0 = 0, z0 = 0, h0 = 0;
    ui.focused_unit_icon(&x0, &z0, &h0, 3);
    // Only the turning window is placed relative to the margins; the north-up map takes its centre
    // as given.
    if (north_up == 0) {
        cx = ee_add(cx, mwd::margin_x(ui));
        cy = ee_add(cy, eefp::mulss(2.0f, mwd::margin_y(ui)));
    }
    // Where each squad's drawn route starts: the point before the next one to reach (two before
    // when that is a waypoint whose action is off), never before point 0. That point takes the
    // squad's position.
    std::array<std::int32_t, 3> start{};
    std::array<std::int32_t, 3> length{};
    for (std::int32_t g = 0; g < 3; ++g) {
        length[static_cast<std::size_t>(g)] =
            static_cast<std::int16_t>(ui.mem.read16(mw::kRouteLengths + 2 * static_cast<std::uint32_t>(g)));
        const std::int32_t c = mwd::current_route_point(ui, g);
        std::int32_t first = 0;
        // With c = 5 the route starts at point 4, or at 3 when point 4 has a kind from 1 to 4
        // whose action word is 0. With c = 1 the max holds it at 0.
        if (c >= 1) {
            first = c - 1;
            const std::int32_t kind = mwd::route_kind(ui, g, c - 1);
            if (kind >= 1 && kind <= 4 && mwd::action_word(ui, kind) == 0) first = std::max(c - 2, 0);
        }
        start[static_cast<std::size_t>(g)] = first;
        // This overwrites the stored route point itself, not a copy, so the drawn line begins
        // where the squad now is.
        if (first < mw::kRouteRoom) {
            const std::uint32_t from = hud_frame_ee::kSquadPositions + 12 * static_cast<std::uint32_t>(g);
            ui.mem.write_float(mwd::route_point(g, first), ui.mem.read_float(from));
            ui.mem.write_float(mwd::route_point(g, first) + 4, ui.mem.read_float(from + 4));
        }
    }
    const mwd::Turn turn(eefp::mulss(ee_neg(h0), ui.mem.read_float(mw::kRouteTurn)));
    for (std::int32_t g = 0; g < 3; ++g) {
        // A squad without a current member gets no projected points; the drawn test below skips it
        // too, so its old scratch values are not used.
        if (ui.group_current_member(g) == -1) continue;
        for (std::int32_t i = start[static_cast<std::size_t>(g)];
             i < length[static_cast<std::size_t>(g)] && i < mw::kRouteRoom; ++i) {
            const float px = ee_div(ui.mem.read_float(mwd::route_point(g, i)), 10.0f);
            const float pz = ee_div(ui.mem.read_float(mwd::route_point(g, i) + 4), 10.0f);
            float sx = 0, sy = 0;
            if (north_up == 0) {
                const float dx = ee_sub(px, ee_div(x0, 10.0f)), dz = ee_sub(ee_div(z0, 10.0f), pz);
                sx = turn.x(dx, dz, scale);
                sy = turn.y(dx, dz, scale);
            } else {
                // The north-up map neither turns nor follows the focused unit: points are only
                // scaled, with z negated for the screen.
                sx = eefp::mulss(px, scale);
                sy = eefp::mulss(ee_neg(pz), scale);
            }
            // Kept relative to the centre, so the lines and the marks below can both add cx and
            // cy.
            ui.mem.write_float(mwd::scratch(g, i), sx);
            ui.mem.write_float(mwd::scratch(g, i) + 4, sy);
        }
    }
    const std::int32_t s = mwd::selected(ui);
    // k = 2 down to 0 ends with the selected squad: with s = 1 the order is 0, 2, 1, so its route
    // is added after the others.
    const auto squad_of = [&](std::int32_t k) {
        std::int32_t g = (k + s) % 3;
        return g < 0 ? g + 3 : g;
    };
    const auto drawn = [&](std::int32_t g) {
        return ui.group_current_member(g) != -1 && health_percent(ui, g, 0) != 0;
    };
    const auto point_x = [&](std::int32_t g, std::int32_t i) {
        return ui.mem.read_float(mwd::scratch(g, i));
    };
    const auto point_y = [&](std::int32_t g, std::int32_t i) {
        return ui.mem.read_float(mwd::scratch(g, i) + 4);
    };
    const auto to16 = [](float v) { return static_cast<std::int16_t>(f2i_fixed4(v)); };

    ui.line_packet_open(packet);
    // The word at +4 of the packet is the write position. It is carried in a local while put_line
    // advances it and must be stored back before the packet is closed.
    std::uint32_t at = ui.mem.read32(packet + 4);
    for (std::int32_t k = 2; k >= 0; --k) {
        const std::int32_t g = squad_of(k);
        if (!drawn(g)) continue;
        const std::uint32_t colour = mw::kRouteColours + 3 * static_cast<std::uint32_t>(g);
        const std::uint8_t r = ui.ram->read8(colour), gr = ui.ram->read8(colour + 1),
                           b = ui.ram->read8(colour + 2);
        // A route of n points has n - 1 legs, so a single point draws no line.
        for (std::int32_t j = start[static_cast<std::size_t>(g)];
             j < length[static_cast<std::size_t>(g)] - 1 && j < mw::kRouteRoom; ++j) {
            const float ax = ee_add(cx, point_x(g, j)), ay = ee_add(cy, point_y(g, j));
            const float bx = ee_add(cx, point_x(g, j + 1)), by = ee_add(cy, point_y(g, j + 1));
            at = ui.put_line(at, to16(ax), to16(ay), to16(bx), to16(by), 0xFFFFFFFFu, r, gr, b, 128);
            // The second line lies one pixel to the right, which makes steep legs two pixels wide.
            at = ui.put_line(at, to16(ee_add(ax, 1.0f)), to16(ay), to16(ee_add(bx, 1.0f)), to16(by),
                             0xFFFFFFFFu, r, gr, b, 128);
        }
    }
    ui.mem.write32(packet + 4, at);
    ui.line_packet_close(packet);

    const std::int32_t units = ui.world->unit_count;
    // Both counts run on across the three squads, so each mark gets a sprite of its own.
    std::int32_t plain = 0, marked = 0;
    for (std::int32_t k = 2; k >= 0; --k) {
        const std::int32_t g = squad_of(k);
        if (!drawn(g)) continue;
        const std::uint32_t colour = mw::kRouteColours + 3 * static_cast<std::uint32_t>(g);
        for (std::int32_t j = start[static_cast<std::size_t>(g)];
             j < length[static_cast<std::size_t>(g)] && j < mw::kRouteRoom; ++j) {
            const std::int32_t kind = mwd::route_kind(ui, g, j);
            // Marks are left out when the action word is exactly 1, whereas the choice of the
            // start above tests for 0.
            const bool off = kind >= 1 && kind <= 4 && mwd::action_word(ui, kind) == 1;
            const float px = ee_sub(ee_add(cx, point_x(g, j)), mwd::margin_x(ui));
            const float py = ee_sub(ee_add(cy, point_y(g, j)), mwd::margin_y(ui));
            std::int32_t q = 0;
            if (north_up == 0) {
                // A mark outside the window's rectangle is dropped before it takes a sprite
                // number; this test does not touch the lines.
                if (!(px >= 0.0f && px <= 190.0f && py >= 250.0f && py <= 448.0f)) continue;
                // With 30 units, points of kind 0 use sprites from 106 and the others from 94.
                if (kind == 0)
                    q = plain++ + 3 * units + 16;
                else if (off)
                    continue;
                else
                    q = marked++ + 3 * units + 4;
                ui.set_sprite_rgba(set, q, ui.ram->read8(colour), ui.ram->read8(colour + 1),
                                   ui.ram->read8(colour + 2), 128);
            } else {
                // The north-up map marks only points with an action, numbers its sprites from 0
                // and leaves their colours alone.
                if (kind == 0 || off) continue;
                q = marked++;
            }
            ui.sprite_move_f(set, q, px, py);
            ui.sprite_queue(set, q, mwd::kMapPriority);
        }
    }
    // The lines are queued after the marks, through the address in the packet's first word.
    ui.draw_queue_add(ui.mem.read32(packet), 2, 1, mwd::kMapPriority);
}

}  // namespace mr
