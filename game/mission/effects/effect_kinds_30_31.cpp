// Kinds 30 and 31: a textured shell of quads from EE tables shown for a few ticks, a flash sprite
// that grows and fades, a flickering quad in the object's xz plane, a burst of trailing sparks and
// a cloud of shards that keeps the object alive until the last shard has played out.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/effects/effect_systems.hpp"

namespace mr {

namespace {

// Kind 30: shell textures (10 rows of two words), base quad, shell offset, angles and scale factors.
constexpr std::uint32_t kShell30Textures = 0x339DE0;
constexpr std::uint32_t kShell30Quad = 0x339E30;
constexpr std::uint32_t kShell30Offset = 0x339E70;
constexpr std::uint32_t kShell30TurnZ = 0x3A7C58;
constexpr std::uint32_t kShell30TurnX1 = 0x3A7C5C;
constexpr std::uint32_t kShell30TurnY1 = 0x3A7C60;
constexpr std::uint32_t kShell30TurnY2 = 0x3A7C64;
constexpr std::uint32_t kShell30TurnX0 = 0x3A7C68;
constexpr std::uint32_t kShell30TurnY3 = 0x3A7C6C;
constexpr std::uint32_t kShell30Scales = 0x3A7C70;  // four floats: quads 2, 3, 6 and 7
constexpr std::uint32_t kBurst30HalfSize = 0x3A7C80;
constexpr std::uint32_t kFlash30Colour = 0x39F560;
constexpr std::uint32_t kFlash30Corners = 0x39F570;
// Kind 31.
constexpr std::uint32_t kShell31Textures = 0x339E80;
constexpr std::uint32_t kShell31Quad = 0x339ED0;
constexpr std::uint32_t kShell31Offset = 0x339F10;
constexpr std::uint32_t kShell31TurnZ = 0x3A7C84;
constexpr std::uint32_t kShell31TurnX1 = 0x3A7C88;
constexpr std::uint32_t kShell31TurnX2 = 0x3A7C8C;
constexpr std::uint32_t kBurst31HalfSize = 0x3A7C90;
constexpr std::uint32_t kAxis31HalfEven = 0x3A7C94;
constexpr std::uint32_t kAxis31HalfOdd = 0x3A7C98;
constexpr std::uint32_t kBurst31OffsetFactor = 0x3A7C9C;
constexpr std::uint32_t kFlash31Colour = 0x39F5B0;
constexpr std::uint32_t kFlash31Corners = 0x39F5C0;

constexpr std::uint64_t kShellTag = 0x902A400000008001ULL;  // NLOOP 1, EOP 1, PRE 1, PRIM 0x54, NREG 9
constexpr std::uint64_t kShellRegs = 0x424242421ULL;        // RGBAQ, then ST and XYZF2 four times

using Quad = std::array<fx::Vec4, 4>;

// The four points are the rows of the left-hand matrix, so r is applied to each point and chained
// calls act in the order they are written.
Quad quad_times(const Quad& q, const fx::Mat4& r) {
    fx::Mat4 m;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 4; ++j) m[4 * k + j] = q[k][j];
    const fx::Mat4 out = mat4_product(m, r);
    Quad result;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 4; ++j) result[k][j] = out[4 * k + j];
    return result;
}

// The offset's w is added along with x, y and z.
void quad_add(Quad& q, const fx::Vec4& v) {
    for (fx::Vec4& p : q)
        for (std::size_t j = 0; j < 4; ++j) p[j] = ee_add(p[j], v[j]);
}

// Scales about the origin, so a quad that has been moved off it changes its distance as well as
// its size; w is left alone.
void quad_scale(Quad& q, float f) {
    for (fx::Vec4& p : q)
        for (std::size_t j = 0; j < 3; ++j) p[j] = eefp::mulss(p[j], f);
}

bool shards_done(const fx::ShardEmitter* e) {
    // A missing emitter counts as done, which lets shards_wind_down end an object that has none.
    if (e == nullptr) return true;
    for (const fx::Shard& s : e->shards)
        if (s.alive != 0) return false;
    return true;
}

// The burst and shard blocks of kinds 30 and 31.
struct ShellCreation {
    fx::BurstParams burst;
    fx::ShardParams shards;
};

// One set of parameters for both kinds: kind 31 gets the wider burst and more but smaller shards,
// 50 against 20. Bit 0 of the parameter byte picks the burst texture, 251 or 252, and the shards'
// selector. The object's scale is copied in at creation.
ShellCreation shell_creation(const fx::EffectObject& object, bool kind31, float half_size) {
    const std::uint8_t bit0 = object.parameter_byte & 1;
    ShellCreation c;
    fx::BurstParams& b = c.burst;
    b.x_range = kind31 ? 1000 : 500;
    b.x_signed = 1;
    b.y_range = kind31 ? 2000 : 1500;
    b.z_range = 500;
    b.z_signed = 1;
    b.delay_modulus = 9;
    b.segment_count = 10;
    b.trail_factor = 2.0f;
    b.texture = static_cast<std::uint16_t>(251 + bit0);
    b.alpha_random = 200;
    b.fade_rate = 15;
    b.count = 150;
    b.half_size = half_size;
    b.scale = object.scale;
    fx::ShardParams& s = c.shards;
    s.x_range = kind31 ? 5000 : 0;
    s.z_range = kind31 ? 1000 : 0;
    s.selector = bit0 == 0 ? 2 : 0;
    s.width_range = kind31 ? 3000 : 6000;
    s.base_half_width = kind31 ? 0.5f : 1.0f;
    s.height_range = kind31 ? 5000 : 8000;
    s.base_height = kind31 ? 0.5f : 1.0f;
    s.count = kind31 ? 50 : 20;
    s.size_factor = object.scale;
    return c;
}

}  // namespace

bool EffectSystems::create_kind30(fx::EffectObject& object) {
    const ShellCreation c = shell_creation(object, false, image_float(kBurst30HalfSize));
    object.burst = make_burst(c.burst);
    object.shards = make_shards(c.shards);
    return true;
}

bool EffectSystems::create_kind31(fx::EffectObject& object) {
    const ShellCreation c = shell_creation(object, true, image_float(kBurst31HalfSize));
    object.burst = make_burst(c.burst);
    object.shards = make_shards(c.shards);
    return true;
}

// Builds eight quads from one table quad, out[4 * k] to out[4 * k + 3] being quad k. Two tilted
// copies form a pair, and three turns about y repeat that pair around the axis. The result is not
// yet scaled by the object; shell_draw does that.
void EffectSystems::kind30_shell(std::array<fx::Vec4, 32>& out) const {
    EeFpuScope fpu;
    Quad q;
    for (std::uint32_t k = 0; k < 4; ++k) q[k] = image_vector(kShell30Quad + 16 * k);
    Quad a0 = quad_times(q, rotation_z(image_float(kShell30TurnZ)));
    // The offset has to come after the turn about z and before those about x and y: it moves the
    // quad off the origin, so that the later turns swing it around the centre instead of spinning
    // it in place.
    quad_add(a0, image_vector(kShell30Offset));
    std::array<Quad, 8> quads;
    quads[0] = quad_times(a0, rotation_x(image_float(kShell30TurnX0)));
    quads[1] = quad_times(a0, rotation_x(image_float(kShell30TurnX1)));
    const fx::Mat4 y1 = rotation_y(image_float(kShell30TurnY1));
    const fx::Mat4 y2 = rotation_y(image_float(kShell30TurnY2));
    const fx::Mat4 y3 = rotation_y(image_float(kShell30TurnY3));
    quads[2] = quad_times(quads[0], y1);
    quads[3] = quad_times(quads[1], y1);
    quads[4] = quad_times(quads[0], y2);
    quads[5] = quad_times(quads[1], y2);
    quads[6] = quad_times(quads[0], y3);
    quads[7] = quad_times(quads[1], y3);
    // Quads 2, 3, 6 and 7, the pairs made with y1 and y3, get a factor of their own from four
    // consecutive floats. The pairs 0, 1 and 4, 5 keep their size.
    const std::array<std::size_t, 4> scaled = {2, 3, 6, 7};
    for (std::uint32_t i = 0; i < 4; ++i) quad_scale(quads[scaled[i]], image_float(kShell30Scales + 4 * i));
    for (std::size_t k = 0; k < 8; ++k)
        for (std::size_t j = 0; j < 4; ++j) out[4 * k + j] = quads[k][j];
}

// The smaller shell of kind 31: three copies of one turned and offset quad, the first left as it
// is and the other two swung about x by their own angles.
void EffectSystems::kind31_shell(std::array<fx::Vec4, 12>& out) const {
    EeFpuScope fpu;
    Quad q;
    for (std::uint32_t k = 0; k < 4; ++k) q[k] = image_vector(kShell31Quad + 16 * k);
    Quad base = quad_times(q, rotation_z(image_float(kShell31TurnZ)));
    quad_add(base, image_vector(kShell31Offset));
    std::array<Quad, 3> quads = {base, base, base};
    const auto turn_x = [](const Quad& in, float angle) {
        fx::Mat4 m, r;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t j = 0; j < 4; ++j) m[4 * k + j] = in[k][j];
        mat4_rotate_x(r.data(), m.data(), angle);
        Quad result;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t j = 0; j < 4; ++j) result[k][j] = r[4 * k + j];
        return result;
    };
    quads[1] = turn_x(quads[1], image_float(kShell31TurnX1));
    quads[2] = turn_x(quads[2], image_float(kShell31TurnX2));
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t j = 0; j < 4; ++j) out[4 * k + j] = quads[k][j];
}

// Scales the caller's points in place, so the shell has to be built anew for each call or the
// scale would be applied twice. The span must hold whole quads and at most 32 points, the size of
// the projection buffer.
void EffectSystems::shell_draw(const fx::EffectObject& object, std::span<fx::Vec4> shell, std::uint32_t texture) {
    EeFpuScope fpu;
    for (fx::Vec4& p : shell)
        for (std::size_t j = 0; j < 3; ++j) p[j] = eefp::mulss(p[j], object.scale);
    const fx::Mat4 m = object_screen_matrix(object.matrix, object.position);
    std::array<Projected, 32> q;
    const std::span<Projected> projected(q.data(), shell.size());
    // The points are projected before anything is written, so a failure leaves out the whole shell
    // without leaving a half-built packet.
    if (project_points(m, shell, projected, 0) != 0) return;
    const std::uint64_t tex0 = memory.read64(texture_entry(texture));
    open_state_block();
    // Value first, then GS register: 0x42 is ALPHA_1, 0x47 TEST_1 and 0x06 TEX0_1. One block
    // serves all quads of the shell, as they share a texture.
    add_pair(0x48, 0x42);
    add_pair(0x7000D, 0x47);
    add_pair(tex0, 0x06);
    close_state_block();
    for (std::size_t k = 0; k < shell.size() / 4; ++k) {
        packets->push_back(kShellTag);
        packets->push_back(kShellRegs);
        // The colour quadword: red and green, then blue and alpha, each 0x80, which leaves the
        // texture's own colours unchanged.
        packets->push_back(0x0000008000000080ULL);
        packets->push_back(0x0000008000000080ULL);
        // The tag announces nine registers, one colour and four vertex pairs, so exactly four
        // vertices must follow. Their order, with the two lower and two upper corners in turn, is
        // that of a triangle strip.
        put_vertex(0, 0, q[4 * k]);
        put_vertex(1, 0, q[4 * k + 1]);
        put_vertex(0, 1, q[4 * k + 2]);
        put_vertex(1, 1, q[4 * k + 3]);
        state->primitive_count += 1;
    }
}

// The size grows as 1.5 * v from nothing at v = 0, while the alpha falls from 150. At v = 3 it is
// 150 - 50 = 100 and at v = 7 it is 150 - 116 = 34. Both callers keep v within 0 to 7, so it stays
// positive.
void EffectSystems::flash_sprite(const fx::EffectObject& object, std::uint32_t corners, std::uint32_t colour,
                                 std::int32_t v) {
    EeFpuScope fpu;
    const float f = eefp::mulss(eefp::cvtsi2ss(v), 1.5f);
    std::array<fx::Vec4, 2> c = {image_vector(corners), image_vector(corners + 16)};
    for (fx::Vec4& p : c)
        for (std::size_t j = 0; j < 3; ++j) p[j] = eefp::mulss(p[j], f);
    const fx::Mat4 m = billboard_matrix(object.position[0], object.position[1], object.position[2]);
    std::array<Projected, 2> q;
    if (project_points(m, c, q, 0) != 0) return;
    const std::uint32_t t = (object.parameter_byte & 1) != 0 ? 248 : 249;
    draw_state(2, 1, 0x7000D | (static_cast<std::uint64_t>(texture_alpha_ref(t)) << 4));
    put_sprite(t, q[0], q[1],
               {image_word(colour), image_word(colour + 4), image_word(colour + 8),
                static_cast<std::uint32_t>(150 - (150 * v) / 9)});
}

namespace {

// Steps 7 to 9 of both kinds: the shards play, turn one-shot at the duration or a stop, and the
// object ends once none is left.
void shards_wind_down(EffectSystems& fx, fx::EffectObject& object) {
    if (object.shards) fx.shards_step(object, *object.shards);
    // A parameter_word of 0 means no time limit, leaving the stop request as the only trigger. The
    // flag is set after this update's shards_step, so that function first sees it in the next
    // update.
    if ((object.parameter_word != 0 && object.age >= object.parameter_word) || object.stop_request == 1)
        if (object.shards) object.shards->one_shot = 1;
    if (shards_done(object.shards.get())) fx.end_object(object);
}

std::uint32_t shell_texture(EffectSystems& fx, std::uint32_t table, std::int32_t row, const fx::EffectObject& o,
                            bool& shown) {
    // A row is 8 bytes, one texture word for each value of bit 0. Row 3 with bit 0 set reads the
    // word at table + 28. A first word of -1 hides the row for both variants, and callers must
    // then not use the returned number.
    const std::uint32_t entry = table + 8u * static_cast<std::uint32_t>(row);
    shown = static_cast<std::int32_t>(fx.image_word(entry)) != -1;
    return fx.image_word(entry + ((o.parameter_byte & 1) != 0 ? 4 : 0));
}

}  // namespace

// Plays by b, a step lasting two ages and starting at age 8. The shell runs for b below 10, the
// flash and burst below 8, the centre sprite below 13, and the flickering quad and the shards
// until the object ends.
void EffectSystems::update_kind30(fx::EffectObject& object) {
    EeFpuScope fpu;
    const std::int32_t c = object.age / 2;
    // Nothing happens before age 8, so a stop request or a missing shard emitter cannot end the
    // object earlier either.
    if (c < 4) return;
    const auto b = static_cast<std::int16_t>(c - 4);
    const std::uint32_t bit0 = object.parameter_byte & 1;
    if (b < 10) {
        bool shown = false;
        const std::uint32_t texture = shell_texture(*this, kShell30Textures, b, object, shown);
        if (shown) {
            std::array<fx::Vec4, 32> shell;
            kind30_shell(shell);
            shell_draw(object, shell, texture);
        }
    }
    if (b < 8) flash_sprite(object, kFlash30Corners, kFlash30Colour, b);
    // The quad's half size switches between 1.5 and 2 with each step, that is every two ages,
    // which makes it flicker.
    const float half = (b & 1) != 0 ? 2.0f : 1.5f;
    put_axis_quad(object, half, half, 0.0f, 251 + bit0, 128, 1);
    if (b < 8) {
        if (object.burst) burst_step(object, *object.burst, {0, 0, 0, 0});
        // At b = 7 the alpha is 128 - 74 = 54, and at b = 12 it is 128 - 128 = 0, which is why the
        // branch below stops before 13. The two branches differ only in the burst.
        sprite_at_object(object, eefp::mulss(eefp::cvtsi2ss(b), 1.25f), 251 + bit0,
                         static_cast<std::uint32_t>(128 - (32 * b) / 3));
    } else if (b < 13) {
        sprite_at_object(object, eefp::mulss(eefp::cvtsi2ss(b), 1.25f), 251 + bit0,
                         static_cast<std::uint32_t>(128 - (32 * b) / 3));
    }
    shards_wind_down(*this, object);
}

// Like kind 30 but without the delay: c counts from age 0 and is used directly as the shell row
// and the flash step.
void EffectSystems::update_kind31(fx::EffectObject& object) {
    EeFpuScope fpu;
    const std::int32_t c = object.age / 2;
    const std::uint32_t bit0 = object.parameter_byte & 1;
    if (c < 10) {
        bool shown = false;
        const std::uint32_t texture = shell_texture(*this, kShell31Textures, c, object, shown);
        if (shown) {
            std::array<fx::Vec4, 12> shell;
            kind31_shell(shell);
            shell_draw(object, shell, texture);
        }
    }
    if (c < 8) flash_sprite(object, kFlash31Corners, kFlash31Colour, c);
    // With bit 7 set the effect is just the shell and the flash. It returns before the shards are
    // stepped and ends by age alone, from age 16.
    if ((object.parameter_byte & 0x80) != 0) {
        if (c >= 8) end_object(object);
        return;
    }
    if ((c & 1) == 0)
        put_axis_quad(object, 4.0f, image_float(kAxis31HalfEven), 0.0f, bit0 != 0 ? 254 : 251, 128, 1);
    else
        put_axis_quad(object, 3.5f, image_float(kAxis31HalfOdd), 0.0f, bit0 != 0 ? 254 : 251, 128, 1);
    if (c < 8) {
        // The burst's origin travels along x from -3 * scale at c = 0, by the table factor times
        // the scale for each step of c.
        const float x = eefp::mulss(
            ee_sub(eefp::mulss(eefp::cvtsi2ss(c), image_float(kBurst31OffsetFactor)), 3.0f), object.scale);
        if (object.burst) burst_step(object, *object.burst, {x, 0, 0, 0});
        sprite_at_object(object, eefp::mulss(eefp::cvtsi2ss(c), 1.25f), 251 + bit0,
                         static_cast<std::uint32_t>(128 - (32 * c) / 3));
    } else if (c < 13) {
        sprite_at_object(object, eefp::mulss(eefp::cvtsi2ss(c), 1.25f), 251 + bit0,
                         static_cast<std::uint32_t>(128 - (32 * c) / 3));
    }
    shards_wind_down(*this, object);
}

}  // namespace mr
