// The epilogue script: each frame runs commands until one ends the frame (opcodes 0..3). A command
// is a u16 argument count M, a u16 opcode and s32 arguments; the next command starts (M + 1) x 4
// bytes on, whatever the opcode reads. Reads past the script's end give 0, so running off the end
// reads the end command.
#include "game/audio/ee_sound.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/epilogue.hpp"

namespace mr {

namespace {

// Puts a little-endian value together byte by byte: 34 12 reads as 0x1234. A read that only partly
// fits gives 0 as well, so 4 bytes at offset 8 of a 10-byte script are 0, not the two bytes that
// are left.
std::uint32_t script_read(const std::vector<std::uint8_t>& s, std::uint64_t at, std::uint32_t width) {
    if (at + width > s.size()) return 0;
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(s[at + i]) << (8 * i);
    return v;
}

// Converts the number, not its bits: script coordinates and angles are whole numbers, and an
// argument of 45 becomes 45.0.
float as_float(std::int32_t v) { return static_cast<float>(v); }

// Actor index of opcodes 6..9: above the model count the slot just after the models, negative 0;
// -1 when the slot is 10 or more.
std::int32_t actor_index(const EpilogueScene& s, std::int32_t a0) {
    // The argument is narrowed to 16 bits before the range test, so 65535 counts as -1 and gives
    // slot 0. With 3 models, 7 gives slot 3; with 10 models, 11 gives slot 10, which does not
    // exist, and so -1.
    const auto v = static_cast<std::int16_t>(a0);
    std::int32_t l = v > s.model_count ? s.model_count : (v < 0 ? 0 : v);
    return l >= static_cast<std::int32_t>(kEpilogueSlots) ? -1 : l;
}

}  // namespace

// Works out a first step and an acceleration that would cover the distance in exactly n steps. The
// value begins at `from` and moves only through step(). An unknown wrap kind changes nothing at
// all; an unknown curve keeps the previous step and acceleration.
void EpilogueInterp::start(float from, float to, std::int32_t n, std::uint8_t wrap_kind, std::uint8_t curve_kind) {
    if (wrap_kind > 1) return;
    float d = ee_sub(to, from);
    if (wrap_kind == 1) {
        // From 350 to 10 the difference is -340, which becomes +20, the short way round. A
        // difference of exactly 180 or -180 keeps its direction. One correction is enough for
        // angles within a single turn.
        if (d > 180.0f) d = ee_sub(d, 360.0f);
        if (d < -180.0f) d = ee_add(d, 360.0f);
    }
    const float frames = static_cast<float>(n);
    // n + 1 as the EE adds it, in 32 bits: the longest move's count wraps to the most negative.
    const float frames1 = static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u));
    if (curve_kind == 0) {
        step_size = ee_div(d, frames);
        acceleration = 0;
    } else if (curve_kind == 1) {
        const float h = ee_div(ee_add(d, d), frames);
        step_size = h;
        acceleration = ee_div(eefp::from_bits(eefp::bits(h) ^ 0x80000000u), frames1);
    } else if (curve_kind == 2) {
        step_size = 0;
        acceleration = ee_div(ee_div(ee_add(d, d), frames), frames1);
    }
    value = from;
    target = to;
    wrap = wrap_kind;
    curve = curve_kind;
    frames_left = n;
}

// Does not look at frames_left itself; the group's counter decides when a move stops. Angles are
// brought back into 0..360 with 360 excluded, so 350 plus a step of 20 becomes 10. The limit of 64
// rounds ends the loop for values that subtraction cannot bring into range.
void EpilogueInterp::step() {
    step_size = ee_add(step_size, acceleration);
    --frames_left;
    if (wrap > 1) return;
    value = ee_add(value, step_size);
    if (wrap == 1) {
        for (int i = 0; i < 64 && value < 0.0f; ++i) value = ee_add(value, 360.0f);
        for (int i = 0; i < 64 && value >= 360.0f; ++i) value = ee_sub(value, 360.0f);
    }
}

void EpilogueSystems::script_frame() {
    EpilogueScene& s = *scene;
    // Nothing runs once the script has ended, before the frame it waits for, or, after opcode 3,
    // while the map offset is still moving. A map move over 60 frames releases the script when its
    // counter has come down to 1.
    if (s.state == 0 || s.frame < s.wait || (s.state == 3 && s.map_counter >= 2)) return;
    for (;;) {
        const std::uint64_t at = s.cursor;
        const std::uint32_t m = script_read(s.script, at, 2);
        const std::uint32_t op = script_read(s.script, at + 2, 2);
        const auto arg = [&](std::uint32_t i) {
            // Arguments are found by position alone and are not checked against m, so a command
            // has to carry as many as its opcode reads.
            return static_cast<std::int32_t>(script_read(s.script, at + 4 + 4 * static_cast<std::uint64_t>(i), 4));
        };
        const auto farg = [&](std::uint32_t i) { return as_float(arg(i)); };
        switch (op) {
            // Opcode 1 waits for an absolute frame number. Opcode 2 adds to the previous wait, not
            // to the current frame, so delays do not drift: a wait of 100 followed by 30 ends at
            // 130 even if the script resumed late.
            case 1:
                s.wait = arg(0);
                break;
            case 2:
                s.wait += arg(0);
                break;
            // Sets only the values. A move already under way goes on from the new place with its
            // old step.
            case 4:
                s.map_offset[0].value = farg(0);
                s.map_offset[1].value = farg(1);
                break;
            case 5:
                s.map_offset[0].start(s.map_offset[0].value, farg(0), arg(2), 0, static_cast<std::uint8_t>(arg(3)));
                s.map_offset[1].start(s.map_offset[1].value, farg(1), arg(2), 0, static_cast<std::uint8_t>(arg(3)));
                s.map_counter = arg(2);
                break;
            // Opcode 6 places the actor and opcode 7 moves it there: arguments 1 to 6 are the
            // position and rotations, 7 the frames and 8 the curve. Only the rotations take the
            // short way round.
            case 6:
            case 7: {
                const std::int32_t l = actor_index(s, arg(0));
                // This leaves the switch, not the loop, so the cursor still passes the command.
                if (l < 0) break;
                EpilogueActor& actor = s.actors[static_cast<std::size_t>(l)];
                for (std::uint32_t i = 0; i < 6; ++i) {
                    EpilogueInterp& v = actor.values[i];
                    if (op == 6) {
                        v.value = farg(1 + i);
                    } else {
                        v.start(v.value, farg(1 + i), arg(7), i < 3 ? 0 : 1, static_cast<std::uint8_t>(arg(8)));
                    }
                }
                if (op == 7) actor.counter = arg(7);
                break;
            }
            case 8: {
                const std::int32_t l = actor_index(s, arg(0));
                // actor_index can return the slot just after the models, which has an actor record
                // but no model instance to animate.
                if (l < 0 || l >= s.model_count) break;
                Hooks hooks(*sim);
                animator(hooks).animate_sub_objects(s.instances[static_cast<std::size_t>(l)], arg(1), 0);
                break;
            }
            case 9: {
                const std::int32_t l = actor_index(s, arg(0));
                if (l >= 0) s.actors[static_cast<std::size_t>(l)].map_relative = static_cast<std::uint8_t>(arg(1));
                break;
            }
            case 10: {
                const std::int16_t h16 = static_cast<std::int16_t>(arg(0));
                // Unlike an actor index, the effect slot is clamped to 0..9, so the command always
                // has a slot.
                const std::uint32_t h = h16 < 0 ? 0u : (h16 > 9 ? 9u : static_cast<std::uint32_t>(h16));
                EpilogueEffectSlot& slot = s.effects[h];
                slot.actor = static_cast<std::int16_t>(arg(2));
                slot.point = static_cast<std::uint16_t>(arg(3));
                slot.x = farg(4);
                slot.y = farg(5);
                slot.z = farg(6);
                // The old effect is stopped before its handle is overwritten; otherwise nothing
                // here could stop it any more.
                if (slot.effect != -1) sim->stop_effect_object(slot.effect);
                slot.effect = sim->spawn_effect_at_matrix(arg(1) & 0xFFFF, block + epilogue_block::kView,
                                                          block + epilogue_block::kAnchorPositions + 16 * h,
                                                          block + epilogue_block::kAnchorMatrices + 64 * h, 1, 100,
                                                          1.0f, 0);
                break;
            }
            case 11:
                s.camera_mode = 1;
                for (std::uint32_t i = 0; i < 3; ++i) s.orbit[i].value = farg(i);
                break;
            // Moves the orbit without selecting orbit mode; the values advance only while that
            // mode is on. The two angles take the short way, the distance is linear.
            case 12:
                for (std::uint32_t i = 0; i < 3; ++i)
                    s.orbit[i].start(s.orbit[i].value, farg(i), arg(3), i < 2 ? 1 : 0, static_cast<std::uint8_t>(arg(4)));
                s.orbit_counter = arg(3);
                break;
            // An actor of -1 uses the coordinates given here; with another actor and models
            // loaded, camera_frame replaces them each frame.
            case 13:
            case 14:
                s.look_actor = static_cast<std::int16_t>(arg(0));
                s.look_point = static_cast<std::uint16_t>(arg(1));
                for (std::uint32_t i = 0; i < 3; ++i) {
                    if (op == 13) {
                        s.look[i].value = farg(2 + i);
                    } else {
                        s.look[i].start(s.look[i].value, farg(2 + i), arg(5), 0, static_cast<std::uint8_t>(arg(6)));
                    }
                }
                if (op == 14) s.look_counter = arg(5);
                break;
            case 15:
            case 16: {
                const auto actor = static_cast<std::int16_t>(arg(0));
                // Clamped to -1..model_count. With 3 models an argument of 9 becomes 3, which
                // actor_point rejects as not loaded.
                s.eye_actor = actor < -1 ? std::int16_t{-1} : (actor > s.model_count ? s.model_count : actor);
                s.eye_point = static_cast<std::uint16_t>(arg(1));
                for (std::uint32_t i = 0; i < 3; ++i) {
                    if (op == 15) {
                        s.eye[i].value = farg(2 + i);
                    } else {
                        s.eye[i].start(s.eye[i].value, farg(2 + i), arg(5), 0, static_cast<std::uint8_t>(arg(6)));
                    }
                }
                // Only opcode 15 switches to eye mode. Opcode 16 sets up a move that runs while
                // that mode is on.
                if (op == 15) s.camera_mode = 0;
                if (op == 16) s.eye_counter = arg(5);
                break;
            }
            case 17:
            case 18:
            case 19:
            case 20: {
                // Opcodes 17 and 18 fade with every colour byte at 255, 19 and 20 with 0. The
                // colours are written before the fade starts.
                const std::uint32_t colour = op <= 18 ? 255 : 0;
                for (const std::uint32_t c : kEeFadeColours) ui.write8(c, colour);
                const auto frames = static_cast<std::int16_t>(arg(0));
                if (op == 17 || op == 19) {
                    ui.fade_in(frames, 0);
                } else {
                    ui.fade_out(frames, 0);
                }
                break;
            }
            case 21: {
                SimMemory& mem = ui.mem;
                if (mem.read32(ee_sound::kEffectsEnable) == 0) break;
                // The counter goes up before the range test, so a request with an unknown effect
                // number counts too.
                mem.write32(ee_sound::kPlayCounter, mem.read32(ee_sound::kPlayCounter) + 1);
                const std::int32_t effect = arg(0);
                // The first word of the effect table is its number of effects, and valid ids lie
                // below it.
                if (effect >= 0 && effect < static_cast<std::int32_t>(mem.read32(ee_sound::kEffectTable))) {
                    SoundRequest r;
                    r.kind = 0;
                    r.id = static_cast<std::uint32_t>(effect);
                    sim->sound_requests.push_back(r);
                    sim->count_by_name("epilogue sound requests queued");
                }
                break;
            }
            case 22:
                sound_stream_start(*sim, arg(0), 0);
                ++s.stream_starts;
                break;
            case 23:
                sound_music_start(*sim, arg(0), 0);
                ++s.music_starts;
                break;
            case 24:
                sim->vibrate(arg(0), 0);
                break;
            // Opcodes 0 and 3 come here as well: they have no action of their own, and the state
            // stored below gives them their meaning.
            default:
                break;
        }
        s.state = static_cast<std::uint8_t>(op);
        // The cursor moves on before the return, so the next frame starts at the following
        // command. With two arguments it advances 12 bytes: 4 for the header and 8 for the
        // arguments.
        s.cursor += (m + 1) * 4;
        ++s.executed;
        if (op <= 3) return;
    }
}

}  // namespace mr
