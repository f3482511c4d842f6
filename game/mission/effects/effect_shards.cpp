// The shard emitter: flat textured quads scattered around the object at random headings, each
// stepped through an eight-frame texture sequence at random moments and optionally tumbled; kind 33
// is one shard emitter that lives until stopped.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>

namespace mr {

namespace {

// Scatters a set of quads once and then redraws a random part of them on each step. make_shards
// fixes the corners, first frames and texture set; shards_step leaves the corners alone and
// changes only frame and alive. A shard that is not picked in a step is not drawn in it, so the
// field flickers. Random numbers are taken in a fixed order, and moving one call changes the
// results after it. make_shards does not set one_shot or offset.
constexpr std::uint32_t kShardTextures = 0x39FEA0;  // image: 8 frames x 3 sets of halfwords
// Doubles converting whole degrees to the creation angle (a * first / second) and to the tumbling angles.
constexpr std::uint32_t kShardTurnScale = 0x39FE80;
constexpr std::uint32_t kShardTurnDivisor = 0x39FE88;
constexpr std::uint32_t kShardTumbleScale = 0x39FE90;
constexpr std::uint32_t kShardTumbleDivisor = 0x39FE98;
constexpr std::uint16_t kShardMaxCount = 200;

}  // namespace

std::unique_ptr<fx::ShardEmitter> EffectSystems::make_shards(const fx::ShardParams& p) {
    EeFpuScope fpu;
    auto e = std::make_unique<fx::ShardEmitter>();
    // A count of 0 still makes one shard, and 500 is cut to 200.
    const std::uint16_t count = p.count == 0 ? 1 : std::min(p.count, kShardMaxCount);
    e->shards.resize(count);
    e->texture_set = static_cast<std::uint8_t>(p.selector % 3);
    e->spin = p.spin;
    const double scale = image_double(kShardTurnScale);
    const double divisor = image_double(kShardTurnDivisor);
    const float h = p.size_factor;
    const auto thousandths = [](std::uint32_t r) { return ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(r)), 1000.0f); };
    for (std::uint32_t i = 0; i < count; ++i) {
        fx::Shard& s = e->shards[i];
        const float degrees = eefp::cvtsi2ss(signed_random_below(180));
        const float t = ee_d2f(ee_ddiv(ee_dmul(eefp::cvtss2sd(degrees), scale), divisor));
        const float w = ee_add(thousandths(random_below(p.width_range)), p.base_half_width);
        const float height = ee_add(thousandths(random_below(p.height_range)), p.base_height);
        const float y = eefp::from_bits(eefp::bits(height) ^ 0x80000000u);
        const float depth_base = ee_div(eefp::mulss(p.base_half_width, 3.0f), 5.0f);
        // Depth uses three fifths of the width's base and range. Multiplying before the integer
        // division matters for small ranges: a width_range of 4 gives 12 / 5 = 2, not 0.
        const float d = ee_add(thousandths(random_below(3u * p.width_range / 5u)), depth_base);
        const float wh = eefp::mulss(w, h);
        const float minus_wh = eefp::mulss(eefp::from_bits(eefp::bits(w) ^ 0x80000000u), h);
        // Each row is one corner. The first two lie at minus the height and are moved by d in z;
        // the other two form an edge at y = 0 and z = 0, so the quad leans.
        const fx::Mat4 corners = {minus_wh, eefp::mulss(y, h), eefp::mulss(d, h), 1,
                                  wh,       eefp::mulss(y, h), eefp::mulss(d, h), 1,
                                  minus_wh, 0,                 0,                 1,
                                  wh,       0,                 0,                 1};
        // The turn comes before the x and z shift so that the shard turns about the middle of its
        // own base edge; after the shift it would swing round the emitter's origin.
        const fx::Mat4 turned = mat4_product(corners, rotation_y(t));
        const float x = eefp::mulss(ee_div(eefp::cvtsi2ss(signed_random_below(p.x_range)), 1000.0f), h);
        const float z = eefp::mulss(ee_div(eefp::cvtsi2ss(signed_random_below(p.z_range)), 1000.0f), h);
        for (std::size_t k = 0; k < 4; ++k) {
            s.corners[k] = {ee_add(turned[4 * k], x), ee_add(turned[4 * k + 1], 0.0f), ee_add(turned[4 * k + 2], z),
                            ee_add(turned[4 * k + 3], 1.0f)};
        }
        // Staggers the sequence: shards 0 to 7 start on frames 0 to 7 and shard 8 on frame 0
        // again.
        s.frame = static_cast<std::int16_t>(i & 7);
        s.alive = 1;
    }
    return e;
}

void EffectSystems::shards_step(const fx::EffectObject& object, fx::ShardEmitter& e) {
    if ((object.age & 2) == 0) return;
    EeFpuScope fpu;
    const fx::Mat4 m = offset_screen_matrix(object.position, e.offset, object.matrix);
    const double scale = image_double(kShardTumbleScale);
    const double divisor = image_double(kShardTumbleDivisor);
    const auto angle = [&] {
        const float degrees = eefp::cvtsi2ss(signed_random_below(180));
        return ee_d2f(ee_ddiv(ee_dmul(eefp::cvtss2sd(degrees), scale), divisor));
    };
    for (fx::Shard& s : e.shards) {
        // The angles are drawn even for a shard that is then skipped or when spin is off, so those
        // conditions do not alter the random sequence. Separate statements also fix the order,
        // which call arguments would not.
        const float a = angle();
        const float b = angle();
        const float c = angle();
        // The draw stands first so that a dead shard uses up a random number too.
        if ((state->draw() & 1u) != 0 || s.alive == 0) continue;
        s.frame = static_cast<std::int16_t>(s.frame + 1);
        // A one-shot shard dies on moving past frame 7 and is not drawn in that step; for other
        // emitters the mask below wraps 8 to 0.
        if (e.one_shot != 0 && s.frame > 7) {
            s.alive = 0;
            continue;
        }
        s.frame &= 7;
        // Frame 2 of set 1 is halfword 2 * 3 + 1 = 7, at 0x39FEAE.
        const std::uint32_t texture =
            image_half(kShardTextures + (static_cast<std::uint32_t>(s.frame) * 3 + e.texture_set) * 2);
        fx::Mat4 quad;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t j = 0; j < 4; ++j) quad[4 * k + j] = s.corners[k][j];
        // The corners already include the shard's place, so this turns it about the emitter's
        // origin. The angles are new on each step and do not accumulate.
        if (e.spin == 1) quad = mat4_product(mat4_product(mat4_product(quad, rotation_z(c)), rotation_y(b)), rotation_x(a));
        const std::array<fx::Vec4, 4> points = {fx::Vec4{quad[0], quad[1], quad[2], quad[3]},
                                                fx::Vec4{quad[4], quad[5], quad[6], quad[7]},
                                                fx::Vec4{quad[8], quad[9], quad[10], quad[11]},
                                                fx::Vec4{quad[12], quad[13], quad[14], quad[15]}};
        std::array<Projected, 4> q;
        if (project_points(m, points, q, 0) != 0) continue;
        additive_state(texture_alpha_ref(texture), 0);
        put_textured_quad(texture, q[0], q[1], q[2], q[3], 128);
    }
}

void EffectSystems::update_kind33(fx::EffectObject& object) {
    // Two gates apply: this random bit, and the age test at the top of shards_step. The number is
    // drawn even when the object has no emitter.
    if ((state->draw() & 1u) == 0 && object.shards) shards_step(object, *object.shards);
    if (object.stop_request == 1) end_object(object);
}

}  // namespace mr
