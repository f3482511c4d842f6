// Kind 10, a trail of sprites laid along the path of a moving object (with a flickering beam in its
// bit-7 variant); kind 12, three flickering meshes placed with the object's matrix; kinds 16 and 17,
// flip-books whose EE frame tables say which texture each sprite position shows.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

namespace mr {

namespace {

namespace kind10_ee {
constexpr std::uint32_t kBeamWidth = 0x3A7BC8;    // f32 base, times the scale
constexpr std::uint32_t kBeamFlicker = 0x3A7BCC;  // f32 added on odd half-ages
constexpr std::uint32_t kBeamSprite = 0x3A7BD0;   // f32 sprite half-size
constexpr std::uint32_t kDrift = 0x3A7BD4;        // f32 along x per tick
constexpr std::uint32_t kGrowth = 0x3A7BD8;       // f32 per update
constexpr std::uint32_t kCorners = 0x338B40;      // two corners
constexpr std::size_t kRecords = 200;
// Word 0 of a record is 1 while in use and 0 when free, words 4 to 7 are the position, word 8 the
// life that doubles as alpha, word 9 the texture and word 10 the size.
constexpr std::size_t kRecordWords = 12;
}  // namespace kind10_ee

namespace kind12_ee {
constexpr std::uint32_t kMesh1 = 0x338BA0;
constexpr std::uint32_t kMesh2 = 0x338CA0;
constexpr std::uint32_t kMesh3 = 0x338DA0;
constexpr std::uint64_t kTag = 0x9000000000008000ULL;   // NREG 9, EOP; NLOOP the quad count
constexpr std::uint64_t kRegs = 0x424242420ULL;         // PRIM, then ST and XYZF2 four times
constexpr std::uint64_t kPrim = 0x54;                   // textured, blended strip with ST
}  // namespace kind12_ee

// Bits 4 to 15 are zero, so the drawing code can OR a texture's alpha reference in from bit 4.
constexpr std::uint64_t kTestBase10 = 0x7000D;

}  // namespace

// Kind 10.

void EffectSystems::create_kind10(fx::EffectObject& object) {
    EeFpuScope fpu;
    // Zeroed records read as free. update_kind10 walks all 200 of them without checking the size,
    // so this must run first.
    object.words_a.assign(kind10_ee::kRecords * kind10_ee::kRecordWords, 0);
    object.saved_position = object.position;
    // The word is the age at which laying stops; left at 0 it would stop the trail on the first
    // update.
    if (object.parameter_word == 0) object.parameter_word = 1000;
    const float s = object.scale;
    object.beam = make_beam(s, eefp::mulss(-1.5f, s), eefp::mulss(s, 0.0f), 0, 1, 0);
    object.shade = static_cast<std::int16_t>(view_colour_level());
}

// Runs in a fixed order: beam, ageing of old records, laying of new ones, drawing, end test.
// Because ageing comes before laying, a new sprite is first drawn with its full life and without
// drift.
void EffectSystems::update_kind10(fx::EffectObject& object) {
    EeFpuScope fpu;
    using namespace kind10_ee;
    const float dt = tick_delta_f;
    const float s = object.scale;
    if (object.stop_request == 0 && (object.parameter_byte & 0x80) != 0 && object.beam) {
        // (age / 2) & 1 is 0 at ages 0 and 1 and is 1 at ages 2 and 3, so the beam is wider for
        // every second pair of ages. Only the base width follows the object's scale, not the added
        // part.
        const float a = ee_add(eefp::mulss(eefp::cvtsi2ss((object.age / 2) & 1), image_float(kBeamFlicker)),
                               eefp::mulss(image_float(kBeamWidth), s));
        const float h = eefp::mulss(a, 0.5f);
        const float mh = eefp::mulss(ee_neg(a), 0.5f);
        fx::BeamCross& beam = *object.beam;
        // The coordinates make_beam set to -h and h: with its axis flag the plane x = 0 keeps its
        // width in z, the plane y = 0 in x.
        for (const std::size_t v : {0, 2}) beam.vertices[v][2] = mh;
        for (const std::size_t v : {5, 7}) beam.vertices[v][2] = h;
        for (const std::size_t v : {8, 10}) beam.vertices[v][0] = mh;
        for (const std::size_t v : {13, 15}) beam.vertices[v][0] = h;
        draw_beam(object, beam, 254, 128);
        sprite_at_object(object, image_float(kBeamSprite), 238, 128);
    }

    std::vector<std::uint32_t>& w = object.words_a;
    const float drift = eefp::mulss(eefp::mulss(image_float(kDrift), s), dt);
    const float growth = image_float(kGrowth);
    for (std::size_t k = 0; k < kRecords; ++k) {
        std::uint32_t* r = w.data() + k * kRecordWords;
        // Life drops by one per update whatever the tick length. Taking 1 from 0 gives 0xFFFF,
        // whose bit 15 frees the record, so a sprite laid with life 5 is drawn at most six times.
        // Free records pass through here too, which has no effect on drawing because laying
        // rewrites words 4 to 10.
        const auto life = static_cast<std::uint16_t>(r[8] - 1);
        r[8] = life;
        r[4] = eefp::bits(ee_add(ee_add(drift, eefp::from_bits(r[4])), object.shift_x));
        r[10] = eefp::bits(ee_add(eefp::from_bits(r[10]), growth));
        r[6] = eefp::bits(ee_add(eefp::from_bits(r[6]), object.shift_z));
        if ((life & 0x8000) != 0) r[0] = 0;
    }

    if (object.stop_request != 1) {
        const std::uint32_t n = tick_delta > 3 ? 1 : 5;
        // The old end of the path gets the same shift as the records above, so that new sprites
        // join up with those already laid.
        object.saved_position[0] = ee_add(object.saved_position[0], object.shift_x);
        object.saved_position[2] = ee_add(object.saved_position[2], object.shift_z);
        const float step = ee_div(1.0f, eefp::cvtsi2ss(static_cast<std::int32_t>(n)));
        std::uint32_t laid = 0;
        // Sprites are spread from the current position back towards the last one: with n = 5 the
        // fraction c is 0, 0.2, 0.4, 0.6 and 0.8, and 1 is left out because that end was the
        // previous update's c = 0. With n = 1 only the current position gets a sprite. If fewer
        // than n records are free, the rest are dropped.
        for (std::size_t k = 0; k < kRecords && laid < n; ++k) {
            std::uint32_t* r = w.data() + k * kRecordWords;
            if (r[0] != 0) continue;
            r[0] = 1;
            const float c = eefp::mulss(step, eefp::cvtsi2ss(static_cast<std::int32_t>(laid)));
            const float u = ee_sub(1.0f, c);
            for (std::size_t i = 0; i < 3; ++i)
                r[4 + i] = eefp::bits(ee_add(eefp::mulss(u, object.position[i]), eefp::mulss(c, object.saved_position[i])));
            r[7] = eefp::bits(object.saved_position[3]);
            const std::uint32_t row = state->draw_second() % 10;
            // The low four bits choose the column, 11 to 15 wrapping to 0 to 4, in a table with 11
            // halfwords a row. Row 2 and column 3 give entry 25, 50 bytes in.
            const std::uint32_t column = (object.parameter_byte & 15u) % 11u;
            r[9] = image_half(fx::ee::kSprayTextures + 2 * (row * 11 + column)) & 0xFF;
            r[8] = state->draw() & 0x7F;
            r[10] = eefp::bits(ee_add(ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(state->draw() % 50)), 100.0f), 0.5f));
            ++laid;
        }
    }

    const fx::Vec4 corner1 = image_vector(kCorners);
    const fx::Vec4 corner2 = image_vector(kCorners + 16);
    const auto shade = static_cast<std::uint32_t>(static_cast<std::int32_t>(object.shade));
    std::uint32_t drawn = 0;
    for (std::size_t k = 0; k < kRecords; ++k) {
        std::uint32_t* r = w.data() + k * kRecordWords;
        if (r[0] != 1) continue;
        const float size = eefp::from_bits(r[10]);
        std::array<fx::Vec4, 2> corners = {corner1, corner2};
        for (fx::Vec4& c : corners)
            for (std::size_t i = 0; i < 3; ++i) c[i] = eefp::mulss(c[i], size);
        std::array<Projected, 2> q;
        if (project_points(billboard_matrix(eefp::from_bits(r[4]), eefp::from_bits(r[5]), eefp::from_bits(r[6])),
                           corners, q, 0) != 0) {
            // A culled sprite keeps its record while the trail is being laid and can show again
            // later; once stopping, it is freed for good.
            if (object.stop_request == 1) r[0] = 0;
            continue;
        }
        put_state_block({0x44, 0x42, 0x60, 0x14, kTestBase10 | (static_cast<std::uint64_t>(texture_alpha_ref(r[9])) << 4),
                         0x47});
        const auto alpha = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(r[8])));
        put_sprite(r[9], q[0], q[1], {shade, shade, shade, alpha});
        ++drawn;
    }
    // Saved only now, because the laying above needs the previous update's position.
    object.saved_position = object.position;
    if (static_cast<std::uint32_t>(object.parameter_word) <= static_cast<std::uint32_t>(object.age))
        object.stop_request = 1;
    // A stop only ends the laying; the object lives on until an update draws nothing, so sprites
    // already laid can fade out.
    if (object.stop_request == 1 && drawn == 0) end_object(object);
}

// Kind 12.

void EffectSystems::kind12_mesh(const fx::Mat4& m, std::uint32_t address, std::uint32_t n, std::uint32_t texture,
                                bool random) {
    // The buffers hold 16 points and points are taken four to a quad, so n must be a multiple of 4
    // no greater than 16.
    std::array<fx::Vec4, 16> points;
    for (std::uint32_t i = 0; i < n; ++i) points[i] = image_vector(address + 16 * i);
    std::array<Projected, 16> q;
    if (project_points(m, std::span<const fx::Vec4>(points.data(), n), std::span<Projected>(q.data(), n), 0) != 0)
        return;
    if (random) texture += state->draw() & 1;
    mesh_state(static_cast<std::int16_t>(texture));
    EeFpuScope fpu;
    // One loop of nine registers makes one quad, so 16 points give a count of 4 and 8 points a
    // count of 2; the words pushed below must match it. Writing PRIM again for each quad starts a
    // new strip, so neighbouring quads do not join.
    packets->push_back(kind12_ee::kTag | (n / 4));
    packets->push_back(kind12_ee::kRegs);
    static constexpr std::array<std::array<float, 2>, 4> kSt = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    for (std::uint32_t quad = 0; quad < n / 4; ++quad) {
        packets->push_back(kind12_ee::kPrim);
        packets->push_back(0);
        for (std::uint32_t v = 0; v < 4; ++v) put_vertex(kSt[v][0], kSt[v][1], q[4 * quad + v]);
    }
    state->primitive_count += n / 2;
}

void EffectSystems::update_kind12(fx::EffectObject& object) {
    const fx::Mat4 m = object_screen_matrix(object.matrix, object.position);
    const bool v = (object.parameter_byte & 1) != 0;
    // Bit 0 switches to textures numbered 18 higher. The first two meshes pick at random between
    // the given number and the next on each draw, while the third keeps its texture.
    kind12_mesh(m, kind12_ee::kMesh1, 16, v ? 241 : 223, true);
    kind12_mesh(m, kind12_ee::kMesh2, 16, v ? 244 : 226, true);
    kind12_mesh(m, kind12_ee::kMesh3, 8, v ? 247 : 229, false);
    if (static_cast<std::uint32_t>(object.parameter_word) <= static_cast<std::uint32_t>(object.age) ||
        object.stop_request == 1)
        object.active = 0;
}

// Kinds 16 and 17.

void EffectSystems::table_sprites_step(fx::EffectObject& object, const TableSprites& table) {
    EeFpuScope fpu;
    const auto f = static_cast<std::uint32_t>(object.age / 2);
    if (f >= table.frames) {
        object.active = 0;
        return;
    }
    const std::array<std::uint32_t, 3> colour = {image_word(table.colour), image_word(table.colour + 4),
                                                 image_word(table.colour + 8)};
    for (std::uint32_t i = 0; i < table.entries; ++i) {
        // An entry is three words, texture, alpha and size, and frames follow one another. With 8
        // entries a frame, entry 3 of frame 2 is number 19, 228 bytes in. The position table is
        // indexed by i alone, so a sprite keeps its place through all frames.
        const std::uint32_t entry = table.frame_table + 12 * (table.entries * f + i);
        const auto t = static_cast<std::int32_t>(image_word(entry));
        if (t == -1) continue;
        const fx::Vec4 p = placed_point(object, image_vector(table.positions + 16 * i));
        const float size = image_float(entry + 8);
        std::array<fx::Vec4, 2> corners = {image_vector(table.corners), image_vector(table.corners + 16)};
        for (fx::Vec4& c : corners)
            for (std::size_t k = 0; k < 3; ++k) c[k] = eefp::mulss(c[k], size);
        std::array<Projected, 2> q;
        if (project_points(billboard_matrix(p[0], p[1], p[2]), corners, q, 0) != 0) continue;
        const auto texture = static_cast<std::uint32_t>(t);
        put_state_block({0x48, 0x42, 0x60, 0x14,
                         kTestBase10 | (static_cast<std::uint64_t>(texture_alpha_ref(texture)) << 4), 0x47});
        put_sprite(texture, q[0], q[1], {colour[0], colour[1], colour[2], image_word(entry + 4)});
    }
}

}  // namespace mr
