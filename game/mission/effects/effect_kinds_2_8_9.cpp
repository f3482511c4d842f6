// Kind 2, a single turning piece thrown off the object that bounces once and leaves a trail of six
// brightening quads; kinds 8 and 9, clouds of camera-facing puffs (kind 8 thrown outwards and
// fading, kind 9 drifting slowly and lit by an EE table of its age); kind 11, fans of puffs sent
// out every update from the object's position.
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>

namespace mr {

namespace {

namespace kind2_ee {
constexpr std::uint32_t kSpeedZ = 0x3A7BAC;       // f32 starting velocity z
constexpr std::uint32_t kGravity = 0x3A7BB0;      // f32 acceleration along y
constexpr std::uint32_t kAngleFactor = 0x39DC00;  // two doubles: angle = n * first / second
constexpr std::uint32_t kQuad = 0x3388F0;         // 4 points
constexpr std::uint32_t kTexture = 6;
}  // namespace kind2_ee

namespace puff_ee {
constexpr std::uint32_t kCorners8 = 0x338AE0;  // two vectors
constexpr std::uint32_t kSpeed8 = 0x3A7BC0;    // f32
constexpr std::uint32_t kSpeed8Held = 0x3A7BBC;  // f32, the bit-7 variant
constexpr std::uint32_t kSlowing8 = 0x3A7BC4;    // f32 per tick, the bit-7 variant
constexpr std::uint32_t kCorners9 = 0x338B10;
constexpr std::uint32_t kAlphaByAge9 = 0x39DCE0;  // s16 by age / 2
}  // namespace puff_ee

// Words of kind 2's state.
namespace k2 {
// These are word indexes, not byte offsets, and floats sit as bit patterns beside plain integers
// such as the state and the alphas. The state is 1 before the bounce, 2 after it and 0 once the
// piece is finished. Six slots of 12 words start at word 16, so the last one ends at 16 + 6 * 12 =
// 88, which is kWords; a change to the slot size or start has to change kWords too.
constexpr std::size_t kVelocity = 0, kSpare = 3, kAngle = 4, kState = 5, kPosition = 8, kAlpha = 12, kSlots = 16;
constexpr std::size_t kSlotSize = 12, kSlotPosition = 4, kSlotColour = 8;
constexpr std::size_t kWords = 88;
}  // namespace k2

// For the float words only: the state, the alphas and the slot colours are integers and are read
// from the vector directly.
float word_float(const std::vector<std::uint32_t>& w, std::size_t i) { return eefp::from_bits(w[i]); }
void set_word_float(std::vector<std::uint32_t>& w, std::size_t i, float v) { w[i] = eefp::bits(v); }

// Four points held as the rows of a matrix, and back.
fx::Mat4 rows_of(const std::array<fx::Vec4, 4>& p) {
    fx::Mat4 m;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 4; ++j) m[4 * k + j] = p[k][j];
    return m;
}

// The table is read as rows of 11 halfwords: the puff's index modulo 10 picks the row, the low
// four bits of the parameter byte the place in it. Puff 23 with a low nibble of 2 reads entry 3 *
// 11 + 2 = 35, 70 bytes in. A puff's index is fixed, so it keeps its row for life.
std::uint32_t puff_texture(const EffectSystems& fx, const fx::EffectObject& object, std::size_t i) {
    return fx.image_half(fx::ee::kSprayTextures +
                         2 * static_cast<std::uint32_t>((i % 10) * 11 + (object.parameter_byte & 15)));
}

// Two sprite corners from the EE vectors at `address`, x, y and z times the scale.
std::array<fx::Vec4, 2> scaled_corners(const EffectSystems& fx, std::uint32_t address, float scale) {
    std::array<fx::Vec4, 2> c = {fx.image_vector(address), fx.image_vector(address + 16)};
    // The loop stops at z so that w, the homogeneous coordinate, keeps its table value.
    for (std::size_t k = 0; k < 3; ++k) {
        c[0][k] = eefp::mulss(c[0][k], scale);
        c[1][k] = eefp::mulss(c[1][k], scale);
    }
    return c;
}

// The grey of the puffs from the nine view colour values (kinds 9 and 11).
std::uint16_t puff_level(EffectSystems& fx) {
    const float sum = fx.view_colour_sum();
    // A sum of 2.5 gives (2.5 - 1) * 128 / 3 = 64. A sum of 1 gives 0, which the clamp lifts to 20
    // so that the puffs do not turn black, and a sum of 4 gives the ceiling of 128.
    const auto u = static_cast<std::uint16_t>(f2i_sat(ee_div(eefp::mulss(ee_sub(sum, 1.0f), 128.0f), 3.0f)));
    return std::clamp<std::uint16_t>(u, 20, 128);
}

// A puff's sprite: the state block before the first sprite of the update only, for that puff's
// texture, which every later sprite of the update shares.
void puff_sprite(EffectSystems& fx, bool& state_written, std::uint32_t t, const std::array<Projected, 2>& q,
                 std::uint16_t level, std::uint32_t alpha) {
    // The flag lives in the caller's update and must start false there. Puffs that are skipped
    // before this call do not use it up, so the first puff really drawn is the one that writes the
    // state.
    if (!state_written) {
        // The texture's alpha reference is merged in from bit 4, where the GS TEST register keeps
        // it.
        fx.draw_state(1, 1, 0x7000D | (static_cast<std::uint64_t>(fx.texture_alpha_ref(t)) << 4));
        state_written = true;
    }
    fx.put_sprite(t, q[0], q[1], {level, level, level, alpha});
}

}  // namespace

// Zeroed words leave the piece at offset 0 from the object with alpha 0, so it fades in from
// nothing. It sets off towards negative y, away from the plane y = 0 on which kind2_step makes it
// bounce.
void EffectSystems::create_kind2(fx::EffectObject& object) {
    EeFpuScope fpu;
    auto& w = object.words_a;
    w.assign(k2::kWords, 0);
    w[k2::kState] = 1;
    set_word_float(w, k2::kVelocity, -0.75f);
    const std::uint32_t r = state->draw();
    w[k2::kSpare] = 0;
    set_word_float(w, k2::kVelocity + 2, image_float(kind2_ee::kSpeedZ));
    // r % 50 is 0 to 49, so the y velocity lies between -1 and -1.49; r = 130 gives -1 - 0.30 =
    // -1.3.
    set_word_float(w, k2::kVelocity + 1, ee_sub(-1.0f, ee_div(static_cast<float>(r % 50), 100.0f)));
    // Red, green and blue of the slots are set once here; kind2_step afterwards changes just their
    // alpha, angle and position.
    for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t c = 0; c < 3; ++c) w[k2::kSlots + k2::kSlotSize * k + k2::kSlotColour + c] = 128;
}

// Moves the piece through six substeps of a sixth of the tick and records each substep in its own
// slot, so the six quads that update_kind2 draws are the path covered within this one update. Slot
// 0 is the oldest point and slot 5 the newest.
void EffectSystems::kind2_step(fx::EffectObject& object, std::vector<std::uint32_t>& w) {
    EeFpuScope fpu;
    const float dt = tick_delta_f;
    const float g = image_float(kind2_ee::kGravity);
    const double f1 = image_double(kind2_ee::kAngleFactor);
    const double f2 = image_double(kind2_ee::kAngleFactor + 8);
    const auto sixth = [&](float v) { return ee_div(eefp::mulss(v, dt), 6.0f); };
    const auto turned = [&](std::uint32_t n) { return ee_d2f(ee_ddiv(ee_dmul(static_cast<double>(static_cast<float>(n)), f1), f2)); };
    for (std::uint32_t k = 0; k < 6; ++k) {
        // The velocity is changed before the position, so the move below already uses this
        // substep's acceleration.
        set_word_float(w, k2::kVelocity + 1,
                       ee_add(word_float(w, k2::kVelocity + 1), ee_div(eefp::mulss(g, dt), 6.0f)));
        float y = word_float(w, k2::kPosition + 1);
        // The stored position is relative to the object, hence the sum: the test asks whether the
        // piece has passed world y = 0. It is strict, so a piece put exactly on the plane by the
        // bounce does not count as crossing again.
        const bool crossed = ee_add(y, object.position[1]) > 0.0f;
        if (w[k2::kState] == 1 && crossed) {
            // The bounce draws new sideways velocities and sends the piece back with a third of
            // its y speed: 1.2 becomes -0.4. The random draws are made in the order x, z.
            set_word_float(w, k2::kVelocity, ee_div(static_cast<float>(signed_random_below(50)), 100.0f));
            set_word_float(w, k2::kVelocity + 1, ee_neg(ee_div(word_float(w, k2::kVelocity + 1), 3.0f)));
            set_word_float(w, k2::kVelocity + 2, ee_div(static_cast<float>(signed_random_below(50)), 100.0f));
            w[k2::kState] = 2;
            // Puts the piece back on the plane, since world y is then object.position[1] -
            // object.position[1] = 0. Without this it could still be past the plane in the next
            // substep and end at once as a second crossing.
            y = ee_neg(object.position[1]);
            set_word_float(w, k2::kPosition + 1, y);
        } else if (w[k2::kState] == 2 && crossed) {
            // The second crossing finishes the piece. The substeps left still fill their slots,
            // but with state 0 update_kind2 draws none of them and ends the object on its next
            // call.
            for (std::size_t i = 0; i < 4; ++i) w[k2::kVelocity + i] = 0;
            w[k2::kState] = 0;
        }
        set_word_float(w, k2::kPosition, ee_add(word_float(w, k2::kPosition), sixth(word_float(w, k2::kVelocity))));
        set_word_float(w, k2::kPosition + 1, ee_add(sixth(word_float(w, k2::kVelocity + 1)), y));
        set_word_float(w, k2::kPosition + 2,
                       ee_add(word_float(w, k2::kPosition + 2), sixth(word_float(w, k2::kVelocity + 2))));
        // The piece turns by 25 units per unit of age and by 10 per substep, wrapping at 180. Age
        // 8 and substep 2 give (200 + 20) % 180 = 40. The result depends on the age alone, so no
        // turning error builds up from update to update.
        const std::uint32_t n = (static_cast<std::uint32_t>(object.age) * 25 + k * 10) % 180;
        const float angle = turned(n);
        const std::size_t slot = k2::kSlots + k2::kSlotSize * k;
        set_word_float(w, k2::kAngle, angle);
        set_word_float(w, slot, angle);
        for (std::size_t i = 0; i < 4; ++i) w[slot + k2::kSlotPosition + i] = w[k2::kPosition + i];
        // The alpha grows once per substep, which makes later slots brighter. With a tick of 1 the
        // first update leaves 1 to 6 in the slots and the second 7 to 12; the limit of 128 is met
        // in the 22nd update.
        const std::int32_t alpha = std::clamp(static_cast<std::int32_t>(w[k2::kAlpha]) + tick_delta, 0, 128);
        w[k2::kAlpha] = static_cast<std::uint32_t>(alpha);
        w[slot + k2::kSlotColour + 3] = static_cast<std::uint32_t>(alpha);
    }
}

void EffectSystems::update_kind2(fx::EffectObject& object) {
    auto& w = object.words_a;
    // The size test comes first because the state word can be read only if create_kind2 has filled
    // the vector.
    if (w.size() < k2::kWords || w[k2::kState] == 0 || object.age > 200) {
        end_object(object);
        return;
    }
    kind2_step(object, w);
    EeFpuScope fpu;
    std::array<fx::Vec4, 4> quad;
    for (std::uint32_t k = 0; k < 4; ++k) quad[k] = image_vector(kind2_ee::kQuad + 16 * k);
    const fx::Mat4 corners = rows_of(quad);
    // The state is tested again since kind2_step may just have set it to 0 by a second crossing.
    for (std::size_t k = 0; k < 6 && w[k2::kState] != 0; ++k) {
        const std::size_t slot = k2::kSlots + k2::kSlotSize * k;
        fx::Vec4 p;
        for (std::size_t i = 0; i < 4; ++i) p[i] = word_float(w, slot + k2::kSlotPosition + i);
        const fx::Vec4 u = placed_point(object, p);
        const fx::Mat4 b = billboard_matrix(u[0], u[1], u[2]);
        // The points are rows, so the quad is turned about z in its own plane first and the
        // billboard matrix then faces the turned quad to the camera.
        const fx::Mat4 q = mat4_product(corners, rotation_z(word_float(w, slot)));
        std::array<fx::Vec4, 4> points;
        for (std::size_t i = 0; i < 4; ++i) points[i] = {q[4 * i], q[4 * i + 1], q[4 * i + 2], q[4 * i + 3]};
        std::array<Projected, 4> s;
        // One failed projection finishes the whole piece: the slots already drawn stay in the
        // packet, the rest are dropped and the next update ends the object.
        if (project_points(b, points, s, 1) != 0) {
            w[k2::kState] = 0;
            break;
        }
        put_state_block({0x44, 0x42, 0x5000F, 0x47});  // ALPHA_1 ordinary blending, TEST_1 NOTEQUAL / GEQUAL
        put_textured_quad(kind2_ee::kTexture, s[0], s[1], s[2], s[3],
                          {w[slot + k2::kSlotColour], w[slot + k2::kSlotColour + 1], w[slot + k2::kSlotColour + 2],
                           w[slot + k2::kSlotColour + 3]});
    }
}

// Bit 7 of the parameter byte selects the held variant, which starts at its own speed, is drawn at
// full level and stays until a stop is requested.
bool EffectSystems::create_kind8(fx::EffectObject& object) {
    EeFpuScope fpu;
    const bool held = (object.parameter_byte & 0x80) != 0;
    // Four puffs per unit of amount: 25 gives 100, and 150 gives 600, cut to 400. At least one
    // puff is made because update_kind8 would take an empty cloud as completely faded.
    std::uint32_t n = std::min<std::uint32_t>(4 * object.amount, 400);
    if (n == 0) n = 1;
    auto cloud = std::make_unique<fx::PuffCloud>();
    cloud->puffs.resize(n);
    const auto signed_hundredths = [&](std::uint32_t m) {
        return ee_div(static_cast<float>(signed_random_below(m)), 100.0f);
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        fx::Puff& p = cloud->puffs[i];
        const float x = signed_hundredths(100);
        const float y = signed_hundredths(100);
        const float z = signed_hundredths(100);
        // The random vector is brought to length 1 so that it gives just a direction; the speed
        // comes from the value below, varied by m in hundredths.
        const float l = eefp::sqrtss(ee_add(ee_add(eefp::mulss(x, x), eefp::mulss(y, y)), eefp::mulss(z, z)));
        const float k = vu_divide(1.0f, l);
        p.velocity = {eefp::mulss(k, x), eefp::mulss(k, y), eefp::mulss(k, z), 0.0f};
        const float m = signed_hundredths(10);
        const float speed = held ? eefp::mulss(eefp::mulss(ee_add(image_float(puff_ee::kSpeed8Held), m), object.scale), 0.5f)
                                 : eefp::mulss(ee_add(image_float(puff_ee::kSpeed8), m), object.scale);
        for (std::size_t c = 0; c < 3; ++c) p.velocity[c] = eefp::mulss(p.velocity[c], speed);
        // Negative timers stagger the puffs over 15 steps. With a tick of 1, puffs 0 and 1 both
        // appear in the first update, as the timer is advanced before it is tested, and puff 14
        // appears in the 14th.
        p.timer = -static_cast<std::int32_t>(i % 15);
        p.alpha = 50;
    }
    const auto corners8 = scaled_corners(*this, puff_ee::kCorners8, object.scale);
    cloud->corner1 = corners8[0];
    cloud->corner2 = corners8[1];
    cloud->level = held ? 128 : view_colour_level();
    object.kind_holder = std::move(cloud);
    return true;
}

// Advances the puffs by their own timers, draws those that have started and are not faded, and
// ends the object once the whole cloud has faded.
void EffectSystems::update_kind8(fx::EffectObject& object) {
    const bool held = (object.parameter_byte & 0x80) != 0;
    // In its first two ages the held variant shows a single sprite instead. The puffs' timers
    // stand still meanwhile, so the stagger starts afterwards.
    if (held && object.age < 2) {
        sprite_at_object(object, 64.0f, 89, 128);
        return;
    }
    if (!object.kind_holder) {
        end_object(object);
        return;
    }
    EeFpuScope fpu;
    fx::PuffCloud& cloud = *object.kind_holder;
    const std::int32_t d = tick_delta;
    const float slowing = image_float(puff_ee::kSlowing8);
    const std::array<fx::Vec4, 2> corners = {cloud.corner1, cloud.corner2};
    std::size_t faded = 0;
    bool state_written = false;
    for (std::size_t i = 0; i < cloud.puffs.size(); ++i) {
        fx::Puff& p = cloud.puffs[i];
        p.timer += d;
        // A waiting puff neither moves nor counts as faded, so the object cannot end before it has
        // had its turn.
        if (p.timer < 0) continue;
        if (p.timer < 36) {
            // With a tick of 1, an ordinary puff starting at timer -1 goes from 50 up by 36 to 86.
            // A held one gains only while bit 1 of its timer is set, 18 of those 36 steps, and
            // reaches 68.
            p.alpha += held ? ((p.timer >> 1) & 1) * d : d;
        } else if (!held) {
            p.alpha -= d;
        } else {
            // Held puffs are slowed once per update while their timer is 36 to 129 and then keep
            // what velocity is left.
            if (p.timer < 130)
                for (std::size_t c = 0; c < 3; ++c) p.velocity[c] = eefp::mulss(p.velocity[c], slowing);
            // Without a stop request a held puff keeps its alpha and the cloud stays. After one it
            // loses alpha in four of eight timer values, half as fast as an ordinary puff.
            if (object.stop_request == 1) p.alpha -= ((p.timer >> 2) & 1) * d;
        }
        for (std::size_t c = 0; c < 3; ++c)
            p.position[c] = ee_add(p.position[c], eefp::mulss(p.velocity[c], tick_delta_f));
        // The count is made afresh in each update, so faded puffs have to be counted again here
        // for the comparison after the loop to hold.
        if (p.alpha < 0) {
            ++faded;
            continue;
        }
        fx::Vec4 at;
        for (std::size_t c = 0; c < 4; ++c) at[c] = ee_add(object.position[c], p.position[c]);
        std::array<Projected, 2> q;
        if (project_points(billboard_matrix(at[0], at[1], at[2]), corners, q, 0) != 0) continue;
        puff_sprite(*this, state_written, puff_texture(*this, object, i), q, cloud.level,
                    static_cast<std::uint32_t>(p.alpha));
    }
    if (faded == cloud.puffs.size()) end_object(object);
}

bool EffectSystems::create_kind9(fx::EffectObject& object) {
    // Refuses the effect when ticks are long; the object then gets no cloud.
    if (tick_delta >= 4) return false;
    EeFpuScope fpu;
    // An amount of 50 gives 30 puffs, and an amount of 1 gives 0, raised to 1.
    std::uint32_t n = std::min<std::uint32_t>(object.amount * 60 / 100, 60);
    if (n == 0) n = 1;
    auto cloud = std::make_unique<fx::PuffCloud>();
    cloud->puffs.resize(n);
    for (fx::Puff& p : cloud->puffs) {
        p.position = {0.0f, 0.0f, -1.5f, 0.0f};
        const float vx = ee_div(static_cast<float>(signed_random_below(100)), 1000.0f);
        const float vy = ee_div(static_cast<float>(signed_random_below(100)), 1000.0f);
        const float vz = ee_div(static_cast<float>(random_below(30)), 1000.0f);
        p.velocity = {eefp::mulss(vx, object.scale), eefp::mulss(vy, object.scale), eefp::mulss(vz, object.scale), 0.0f};
        // Runs 30 steps in advance so that the cloud is already spread out when first seen. A z
        // velocity of 0.02 at scale 1 takes z from -1.5 to -0.9.
        for (int s = 0; s < 30; ++s)
            for (std::size_t c = 0; c < 4; ++c) p.position[c] = ee_add(p.position[c], p.velocity[c]);
        p.timer = 0;
    }
    const auto corners9 = scaled_corners(*this, puff_ee::kCorners9, object.scale);
    cloud->corner1 = corners9[0];
    cloud->corner2 = corners9[1];
    cloud->level = puff_level(*this);
    object.kind_holder = std::move(cloud);
    return true;
}

// The whole cloud shares one alpha, read by the object's age; the puffs differ just in place and
// texture.
void EffectSystems::update_kind9(fx::EffectObject& object) {
    // Ages of 80 and above end the cloud, which keeps the table index age / 2 within 0 to 39. Age
    // 7 reads entry 3.
    if ((object.age & ~1) >= 80 || !object.kind_holder) {
        end_object(object);
        return;
    }
    EeFpuScope fpu;
    fx::PuffCloud& cloud = *object.kind_holder;
    const std::array<fx::Vec4, 2> corners = {cloud.corner1, cloud.corner2};
    const auto alpha = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(
        image_half(puff_ee::kAlphaByAge9 + 2 * static_cast<std::uint32_t>(object.age / 2)))));
    bool state_written = false;
    for (std::size_t i = 0; i < cloud.puffs.size(); ++i) {
        fx::Puff& p = cloud.puffs[i];
        p.timer += tick_delta;
        if (p.timer < 0) continue;
        // One full velocity step per update, whatever the tick length.
        for (std::size_t c = 0; c < 4; ++c) p.position[c] = ee_add(p.position[c], p.velocity[c]);
        const fx::Vec4 u = placed_point(object, p.position);
        std::array<Projected, 2> q;
        if (project_points(billboard_matrix(u[0], u[1], u[2]), corners, q, 1) != 0) continue;
        puff_sprite(*this, state_written, puff_texture(*this, object, i), q, cloud.level, alpha);
    }
}

namespace {

namespace kind11_ee {
constexpr std::uint32_t kCorners = 0x338B70;     // two corners
constexpr std::uint32_t kForward = 0x3A7BDC;     // f32 added to z of every direction
constexpr std::uint32_t kAlphaByAge = 0x39DD30;  // s16 per fan age
constexpr std::int32_t kLastAge = 38;
}  // namespace kind11_ee

}  // namespace

// Prepares an empty set of fans with shared corners and level; update_kind11 fills the fans. An
// amount of 40 gives 40 * 15 / 100 = 6 puffs per fan.
bool EffectSystems::create_kind11(fx::EffectObject& object) {
    EeFpuScope fpu;
    auto set = std::make_unique<fx::PuffFanSet>();
    set->puffs_per_fan = std::clamp<std::int32_t>(static_cast<std::int32_t>(object.amount * 15 / 100), 1, 15);
    const auto corners = scaled_corners(*this, kind11_ee::kCorners, object.scale);
    set->corner1 = corners[0];
    set->corner2 = corners[1];
    set->level = puff_level(*this);
    object.work_11 = std::move(set);
    return true;
}

void EffectSystems::update_kind11(fx::EffectObject& object) {
    if (!object.work_11) {
        end_object(object);
        return;
    }
    EeFpuScope fpu;
    fx::PuffFanSet& set = *object.work_11;
    const auto n = static_cast<std::size_t>(set.puffs_per_fan);
    for (fx::PuffFan& fan : set.fans) {
        // Must run before the drawing loop, which uses the age as a table index: it keeps the ages
        // of active fans at 38 or less. It also frees the slot for a new fan in this same update.
        if (fan.age > kind11_ee::kLastAge) fan.active = 0;
        // Fans already sent out follow the object's shift in x and z. The new fan below is made
        // after this and takes the current position, so it is not shifted twice.
        fan.origin[0] = ee_add(fan.origin[0], object.shift_x);
        fan.origin[2] = ee_add(fan.origin[2], object.shift_z);
    }
    if (tick_delta < 4 && object.stop_request != 1) {
        // At most one fan starts per update, in the first free slot; if none is free, this update
        // sends out nothing.
        const auto free = std::find_if(set.fans.begin(), set.fans.end(), [](const fx::PuffFan& f) { return f.active == 0; });
        if (free != set.fans.end()) {
            fx::PuffFan& fan = *free;
            fan.age = 0;
            fan.active = 1;
            fan.origin = object.position;
            const float speed = ee_div(object.scale, 10.0f);
            for (std::size_t i = 0; i < n; ++i) {
                const float x = ee_div(eefp::cvtsi2ss(signed_random_below(100)), 1000.0f);
                const float z =
                    ee_add(ee_div(eefp::cvtsi2ss(signed_random_below(100)), 1000.0f), image_float(kind11_ee::kForward));
                // The direction has no y part, so a fan spreads flat in x and z. Normalising gives
                // its puffs one common speed, a tenth of the scale.
                const float l = eefp::sqrtss(ee_add(ee_add(eefp::mulss(0.0f, 0.0f), eefp::mulss(x, x)), eefp::mulss(z, z)));
                fx::Vec4 d = {0, 0, 0, 0};
                // A zero vector has no direction; such a puff keeps a zero velocity and stays at
                // the fan's origin.
                if (l != 0.0f) {
                    const float r = ee_div(1.0f, l);
                    d = {eefp::mulss(r, x), eefp::mulss(r, 0.0f), eefp::mulss(r, z), 0};
                }
                fan.velocities[i] = {eefp::mulss(d[0], speed), eefp::mulss(d[1], speed), eefp::mulss(d[2], speed), 0};
                fan.positions[i] = {0, 0, 0, 0};
                // Thirty steps in advance place the puffs away from the object: at scale 1 each
                // has gone 30 * 0.1 = 3 units.
                for (int s = 0; s < 30; ++s)
                    for (std::size_t c = 0; c < 4; ++c) fan.positions[i][c] = ee_add(fan.positions[i][c], fan.velocities[i][c]);
            }
        }
    }
    const std::array<fx::Vec4, 2> corners = {set.corner1, set.corner2};
    const float lift = eefp::mulss(1.5f, object.scale);
    bool state_written = false;
    for (fx::PuffFan& fan : set.fans) {
        if (fan.active != 1) continue;
        const auto alpha = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(
            image_half(kind11_ee::kAlphaByAge + 2 * static_cast<std::uint32_t>(fan.age)))));
        for (std::size_t i = 0; i < n; ++i) {
            fx::Vec4& p = fan.positions[i];
            for (std::size_t c = 0; c < 4; ++c) p[c] = ee_add(p[c], fan.velocities[i][c]);
            const float cx = ee_add(p[0], fan.origin[0]);
            const float cy = ee_add(lift, ee_add(p[1], fan.origin[1]));
            const float cz = ee_add(p[2], fan.origin[2]);
            std::array<Projected, 2> q;
            if (project_points(billboard_matrix(cx, cy, cz), corners, q, 0) != 0) continue;
            puff_sprite(*this, state_written, puff_texture(*this, object, i), q, set.level, alpha);
        }
    }
    bool any = false;
    for (fx::PuffFan& fan : set.fans) {
        // Ages rise after drawing, so a fan is drawn with ages 0 to 38 and retired at the start of
        // the update that finds 39. Free slots age too, which does not matter since a new fan
        // resets its age.
        fan.age += 1;
        any = any || fan.active != 0;
    }
    // A stop only prevents new fans; the object waits until those under way have played out.
    if (object.stop_request == 1 && !any) end_object(object);
}

}  // namespace mr
