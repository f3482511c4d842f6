// The effect state and effect objects: making and readying the state, taking, releasing and stopping
// objects, the per-owner handles and the Simulation's effect entry points.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>

namespace mr {

namespace fx {

// Decides whether a stop request is recorded, for both the handle and the object form of stopping.
// For any other kind those calls leave the object as it is, while release_object ends objects of
// every kind.
bool kind_stoppable(std::uint8_t kind) {
    switch (kind) {
        case 8: case 10: case 11: case 12: case 14: case 19: case 26: case 28: case 29: case 30: case 31:
        case 33: case 34: case 35: case 36:
            return true;
        default:
            return false;
    }
}

// Drops what the creators attached but leaves the placement, source and parameter fields alone;
// reset clears those as well.
void EffectObject::free_components() {
    EffectObject& o = *this;
    o.emitter_a.reset();  // each reset nulls the field before freeing what it held
    o.emitter_b.reset();
    o.kind_holder.reset();
    o.spray.reset();
    o.burst.reset();
    o.beam.reset();
    o.words_a.clear();
    o.words_b.clear();
    o.words_c.clear();
    o.pieces.clear();
    o.big_pieces.clear();
    o.shards.reset();
    o.work_28.reset();
    o.work_29.reset();
    o.haze.reset();
    o.work_11.reset();
}

// Returns the object to its blank state so that nothing of its previous kind survives into the
// next use. spawn_object relies on it for the fields it does not fill itself, such as view_record
// and age.
void EffectObject::reset() {
    free_components();
    active = 0;
    view_record = ee::kMainView;
    shift_x = shift_z = 0;
    position = {};
    matrix = {};
    source_kind = 0;
    source_index = -1;
    source_position = source_matrix = 0;
    stop_request = kind = follow = 0;
    age = 0;
    amount = 0;
    scale = 0;
    parameter_word = 0;
    parameter_byte = 0;
    saved_position = {};
    shade = 0;
}

}  // namespace fx

// Borrows the simulation's data through raw pointers and copies the tick length, so it is meant to
// be built afresh for a piece of work and not kept. The state pointer is taken here: a caller that
// spawns must run effects_state first, or both state and packets are null.
EffectSystems::EffectSystems(Simulation& sim)
    : simulation(&sim),
      state(sim.effects.get()),
      world(&sim.world()),
      image(&sim.ram()),
      memory(sim.memory()),
      tick_delta(static_cast<std::int32_t>(sim.world().frame_delta)),
      tick_delta_f(static_cast<float>(static_cast<std::int32_t>(sim.world().frame_delta))),
      packets(state ? &state->packets : nullptr) {}

fx::Vec4 EffectSystems::read_vector(std::uint32_t address) {
    fx::Vec4 v;
    for (std::uint32_t i = 0; i < 4; ++i) v[i] = memory.read_float(address + 4 * i);
    return v;
}

// The 16 floats are copied in memory order, with no transposing.
fx::Mat4 EffectSystems::read_matrix(std::uint32_t address) {
    fx::Mat4 m;
    for (std::uint32_t i = 0; i < 16; ++i) m[i] = memory.read_float(address + 4 * i);
    return m;
}

// Takes the first inactive object and returns its index, or -1 when all are active or the kind's
// creation refuses. The position and matrix are stored as values beside the source addresses they
// may have come from.
std::int32_t EffectSystems::spawn_object(float scale, std::uint8_t source_kind, std::int32_t source_index,
                                         std::uint32_t source_position, std::uint32_t source_matrix,
                                         const fx::Vec4& position, const fx::Mat4& matrix, std::uint8_t kind,
                                         std::uint8_t follow, std::uint32_t amount, std::int32_t parameter_word,
                                         std::uint8_t parameter_byte) {
    auto& objects = state->objects;
    std::int32_t n = 0;
    while (n < fx::kObjectCount && objects[static_cast<std::size_t>(n)].active != 0) ++n;
    if (n == fx::kObjectCount) return -1;
    fx::EffectObject& o = objects[static_cast<std::size_t>(n)];
    o.reset();
    o.active = 1;
    o.position = position;
    o.matrix = matrix;
    o.source_kind = source_kind;
    o.source_index = source_index;
    o.source_position = source_position;
    o.source_matrix = source_matrix;
    o.kind = kind;
    o.follow = follow;
    // Creators size their work from the amount, so this cap also bounds them; kind 18, for
    // example, makes at most 200 particles.
    o.amount = std::min<std::uint32_t>(amount, 100);
    o.scale = scale;
    o.parameter_word = parameter_word;
    o.parameter_byte = parameter_byte;
    // Creation comes after every field is filled, because creators read the kind, scale, amount
    // and parameter byte from the object.
    if (create_by_kind(o)) {
        ++state->objects_made;
        // The counters cover kinds below 64 only; a higher kind that is created is still returned,
        // just not counted by kind.
        if (kind < 64) ++state->made_by_kind[kind];
        return n;
    }
    // Clearing the flag is enough to free the place: anything a creator attached before refusing
    // goes at the reset of the next spawn.
    o.active = 0;
    if (kind < 64) ++state->refused_by_kind[kind];
    return -1;
}

void EffectSystems::release_object(std::int32_t n) {
    if (n < 0 || n >= fx::kObjectCount) return;
    fx::EffectObject& o = state->objects[static_cast<std::size_t>(n)];
    if (o.active == 0) return;
    end_object(o);
}

// A handle is only a slot number, so the slot must also hold an object and still name this owner.
// That makes a stale handle read as dead once its slot has gone to another owner.
bool EffectSystems::handle_alive(std::int32_t owner, std::int32_t n) const {
    if (owner < 0 || n < 0 || n >= fx::kHandlesPerOwner) return false;
    if (static_cast<std::size_t>(owner) >= state->handle_rows.size()) return false;
    // An empty handle of -1 becomes 65535 as an unsigned halfword, so the single range test below
    // also rejects it.
    const auto h = static_cast<std::uint16_t>(state->handle_rows[static_cast<std::size_t>(owner)][static_cast<std::size_t>(n)]);
    if (h >= fx::kSlotCount) return false;
    const fx::EffectSlot& slot = state->slots[h];
    return slot.object >= 0 && slot.owner == owner;
}

void EffectSystems::stop_effect(std::int32_t owner, std::int32_t n) {
    if (owner < 0 || n < 0 || n >= fx::kHandlesPerOwner) return;
    if (static_cast<std::size_t>(owner) >= state->handle_rows.size()) return;
    auto& handle = state->handle_rows[static_cast<std::size_t>(owner)][static_cast<std::size_t>(n)];
    const auto h = static_cast<std::uint16_t>(handle);
    if (h < fx::kSlotCount) {
        const fx::EffectSlot& slot = state->slots[h];
        if (slot.object >= 0 && slot.owner == owner && slot.object < fx::kObjectCount) {
            fx::EffectObject& o = state->objects[static_cast<std::size_t>(slot.object)];
            // This only raises a flag; the object stays active and keeps its components here.
            if (o.active != 0 && fx::kind_stoppable(o.kind)) o.stop_request = 1;
        }
    }
    // The handle is forgotten in every case, even if the kind cannot be stopped or the slot now
    // belongs to another owner, so a second stop through it does nothing.
    handle = -1;
}

// Simulation entry points.

fx::State& Simulation::effects_state() {
    // The state is made on first use and readied once. Functions that only query or stop effects
    // test the pointer instead, so they never create it.
    if (!effects) effects = std::make_shared<fx::State>();
    fx::State& s = *effects;
    if (s.ready == 0) {
        s.effect_seed = seed;
        SimMemory mem = memory();
        const std::uint32_t p = mem.read32(fx::ee::kSecondSeedRecord);
        // The whole word at P + 0x58 must lie inside EE RAM.
        const std::uint64_t word = static_cast<std::uint64_t>(p) + fx::ee::kSecondSeedOffset;
        if (p >= 0x100000 && word + 3 <= 0x1FFFFFF) s.second_seed = mem.read32(static_cast<std::uint32_t>(word));
        // Set even when the pointer was out of range, so the second seed then keeps its default
        // and is not looked for again.
        s.ready = 1;
    }
    return s;
}

void Simulation::spawn_effect_at_bone(std::uint32_t instance, std::int32_t bone, std::uint8_t kind, float scale,
                                      std::uint32_t amount, std::uint8_t parameter_byte) {
    if (instance == 0) return;
    // Must come before the EffectSystems below, whose constructor copies the effects pointer.
    effects_state();
    EffectSystems fx(*this);
    // Positions are 16 bytes apart and matrices 64, so bone 3 is at +48 and +192 from the two
    // arrays the instance points to.
    const std::uint32_t position = fx.memory.read32(instance + 0x28) + 16u * static_cast<std::uint32_t>(bone);
    const std::uint32_t matrix = fx.memory.read32(instance + 0x24) + 64u * static_cast<std::uint32_t>(bone);
    fx.spawn_object(scale, 0, -1, position, matrix, fx.read_vector(position), fx.read_matrix(matrix), kind, 0, amount,
                    0, parameter_byte);
}

void Simulation::spawn_effect_at_instance(std::uint32_t instance, std::uint8_t kind, float scale,
                                          std::uint32_t amount, std::uint8_t parameter_byte) {
    spawn_effect_at_bone(instance, 0, kind, scale, amount, parameter_byte);
}

void Simulation::spawn_effect_at_point(float x, float y, float z, float angle_a, float angle_b,
                                       std::uint8_t parameter_byte) {
    effects_state();
    EffectSystems fx(*this);
    EeFpuScope fpu;
    const float cx = fx.memory.read_float(SceneRenderer::kCameraOriginX);
    const float cz = fx.memory.read_float(SceneRenderer::kCameraOriginZ);
    // The point is made relative to the camera origin in x and z only; y stays as given.
    const fx::Vec4 position = {ee_sub(x, cx), y, ee_sub(z, cz), ram().read_float(fx::ee::kPointW)};
    float ca = 0, sa = 0, cb = 0, sb = 0;
    ee_sincos(angle_a, 1.0f, ca, sa);
    ee_sincos(angle_b, 1.0f, cb, sb);
    const fx::Mat4 rx = {1, 0, 0, 0, 0, ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1};
    const fx::Mat4 ry = {cb, 0, -sb, 0, 0, 1, 0, 0, sb, 0, cb, 0, 0, 0, 0, 1};
    fx::Mat4 m;
    mat4_mul(m.data(), rx.data(), ry.data());
    // Both source addresses are 0, as this effect has no position or matrix in memory behind it.
    fx.spawn_object(1.0f, 0, -1, 0, 0, position, m, 21, 0, 100, 0, parameter_byte);
}

std::int32_t spawn_effect_at_matrix(Simulation& sim, const EffectAtMatrix& call) {
    sim.effects_state();
    EffectSystems fx(sim);
    const std::int32_t n =
        fx.spawn_object(call.f, 2, -1, call.position, call.matrix, fx.read_vector(call.position),
                        fx.read_matrix(call.matrix), static_cast<std::uint8_t>(call.kind), call.b1, call.i, 0, call.b2);
    // Set after the spawn because the reset inside it puts the main view here; the kind's creation
    // therefore still sees the main view.
    if (n >= 0) fx.state->objects[static_cast<std::size_t>(n)].view_record = call.owner;
    return n;
}

void Simulation::set_effect_handle(std::int32_t owner, std::int32_t n, std::int32_t handle) {
    if (handle < 0 || owner < 0 || n < 0 || n >= fx::kHandlesPerOwner) return;
    // A garbage owner would grow the rows without bound: only units of the mission have rows.
    if (owner >= world().unit_count) return;
    fx::State& s = effects_state();
    // Rows grow on demand up to this owner, and new ones start with every handle empty. With 3
    // rows and owner 7 the table grows to 8, and rows 3 to 7 are filled with -1.
    if (s.handle_rows.size() < static_cast<std::size_t>(owner) + 1) {
        std::array<std::int16_t, fx::kHandlesPerOwner> empty;
        empty.fill(-1);
        s.handle_rows.resize(static_cast<std::size_t>(owner) + 1, empty);
    }
    s.handle_rows[static_cast<std::size_t>(owner)][static_cast<std::size_t>(n)] = static_cast<std::int16_t>(handle);
}

bool Simulation::effect_alive(std::int32_t owner, std::int32_t n) {
    if (!effects) return false;
    return EffectSystems(*this).handle_alive(owner, n);
}

void Simulation::set_effect_params(std::int32_t owner, std::int32_t n, std::int32_t word, std::uint8_t byte) {
    if (!effects) return;
    EffectSystems fx(*this);
    if (!fx.handle_alive(owner, n)) return;
    // handle_alive has already checked the row, the slot number and that the object index is not
    // negative, so only the upper bound is left to test.
    const auto h = static_cast<std::uint16_t>(effects->handle_rows[static_cast<std::size_t>(owner)][static_cast<std::size_t>(n)]);
    const std::int32_t o = effects->slots[h].object;
    if (o > 149) return;
    fx::EffectObject& object = effects->objects[static_cast<std::size_t>(o)];
    if (object.active == 0) return;
    object.parameter_byte = byte;
    object.parameter_word = word;
}

void Simulation::stop_effect(std::int32_t owner, std::int32_t n) {
    if (effects) EffectSystems(*this).stop_effect(owner, n);
}

// Stops by object index, without going through a handle, so any handle leading to the object is
// left as it was.
void Simulation::stop_effect_object(std::int32_t object) {
    if (!effects || object < 0 || object >= fx::kObjectCount) return;
    fx::EffectObject& o = effects->objects[static_cast<std::size_t>(object)];
    if (o.active != 0 && fx::kind_stoppable(o.kind)) o.stop_request = 1;
}

// Ends each active object through release_object; the state itself, with its seeds, is kept and
// not readied again.
void Simulation::clear_effects() {
    if (!effects) return;
    EffectSystems fx(*this);
    for (std::int32_t n = 0; n < fx::kObjectCount; ++n) fx.release_object(n);
}

std::int32_t Simulation::model_effect_half(std::int32_t n) const {
    if (!effects || n < 0 || n >= fx::kModelEffectCount) return -1;
    const fx::ModelEffect& m = effects->model_effects[static_cast<std::size_t>(n)];
    if (m.model_class == 0) return -1;
    // The timer is widened as unsigned, so a stored -1 comes back as 65535 and cannot be mistaken
    // for the -1 that means no effect.
    return static_cast<std::uint16_t>(m.timer);
}

std::int32_t Simulation::model_effect_word(std::int32_t n) const {
    if (!effects || n < 0 || n >= fx::kModelEffectCount) return -1;
    const fx::ModelEffect& m = effects->model_effects[static_cast<std::size_t>(n)];
    if (m.model_class == 0) return -1;
    return m.word;
}

std::vector<std::array<std::uint64_t, 2>> Simulation::effect_packets() const {
    std::vector<std::array<std::uint64_t, 2>> out;
    if (!effects) return out;
    const auto& words = effects->packets;
    out.reserve(words.size() / 2);
    // Two 64-bit words make one quadword; the bound handles an empty list and leaves out an
    // unpaired last word.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) out.push_back({words[i], words[i + 1]});
    return out;
}

}  // namespace mr
