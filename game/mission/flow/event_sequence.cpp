// The event sequence: the mission's story-camera state machine (the squads' drop-in at the start,
// the cuts back to the player, the freeze while a scene plays, the epilogue's frames), and the
// script camera that the in-mission UI script and the training script call: a shot on a squad
// member with the focus save and restore and the unit holds that go with it.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera_services.hpp"
#include "game/mission/units/unit_fields.hpp"

namespace mr {

using namespace story_ee;

namespace {

// Whole degrees to radians as the console game converts them: a double product, narrowed.
float degrees(std::int32_t d) { return ee_d2f(ee_dmul(static_cast<double>(d), 0.017453292519943295)); }

// Advances the simulation's shared generator modulo 2^32: a seed of 1 gives 12. Callers use the
// upper 16 bits. An added, dropped or reordered draw changes the random values of everything that
// draws later.
std::uint32_t draw(Simulation& sim) {
    sim.seed = sim.seed * 7 + 5;
    ++sim.draw_count;
    return sim.seed;
}

std::int32_t state_of(MissionSystems& ms, std::int32_t unit) {
    return ms.world->units.at(static_cast<std::size_t>(unit)).s16(unit_field::kState);
}
std::int32_t aux_status(MissionSystems& ms, std::int32_t unit) {
    return ms.world->aux.at(static_cast<std::size_t>(unit)).s16(aux_field::kStatus);
}
// `bit` is a mask, not a bit number; the other flags are kept.
void set_flag_a(MissionSystems& ms, std::int32_t unit, std::uint64_t bit, bool on) {
    UnitRecord& u = ms.world->units.at(static_cast<std::size_t>(unit));
    const auto flags = u.get<std::uint64_t>(unit_field::kFlagsA);
    u.set<std::uint64_t>(unit_field::kFlagsA, on ? (flags | bit) : (flags & ~bit));
}
// Command bits: the low three cleared, then `add` set.
void command_bits(MissionSystems& ms, std::int32_t unit, std::uint32_t add) {
    // `add` may lie outside the low three bits. Callers pass 8, which sets the fourth bit and
    // leaves the higher ones alone.
    CommandRecord& c = ms.world->commands.at(static_cast<std::size_t>(unit));
    c.set<std::uint32_t>(command_field::kBits, (c.u32(command_field::kBits) & ~7u) | add);
}
// Gives the command with the unit's own position and heading as its destination, so the unit is
// not sent elsewhere.
void command_in_place(MissionSystems& ms, std::int32_t unit, std::int16_t kind) {
    const UnitRecord& u = ms.world->units.at(static_cast<std::size_t>(unit));
    ms.sim->set_unit_command(u.f32(unit_field::kX), u.f32(unit_field::kZ), u.f32(unit_field::kYaw), unit, kind);
}

// Decides which of two blend weights and which camera mode, 4 or 2, the camera goes to when a
// scene hands back to the player.
bool option_bit9(MissionSystems& ms) { return (ms.mem.read32(kOptionBits) & (1u << 9)) != 0; }

// The focus on the first player squad that can be focused, from group step 0; with no such squad
// the search ends after step 3 and the focus stays.
void focus_first_squad(MissionSystems& ms) {
    for (std::int32_t j = 0; j <= 3; ++j)
        if (ms.sim->routines.focus_next_group(*ms.sim, j, 0, 3, true)) return;
}

// A scene camera: height (from the unit, part -1), distance, pitch and yaw offset from the unit.
void scene_camera(MissionSystems& ms, float height, float distance, float pitch, bool fade, float yaw) {
    Simulation& sim = *ms.sim;
    camera_set_height(sim, height, -1);
    camera_set_distance(sim, distance);
    camera_set_pitch(sim, pitch, fade);
    camera_set_yaw_from_unit(sim, yaw);
}

// The step is looked at only while the state is 1, so the two are written together.
void set_event(MissionSystems& ms, std::int32_t step, std::int32_t state) {
    ms.mem.write32(kEventStep, static_cast<std::uint32_t>(step));
    ms.mem.write32(kEventState, static_cast<std::uint32_t>(state));
}

// Drops the top bit of the focus word: 0x8005 gives unit 5.
std::uint32_t focus_index(MissionSystems& ms) { return ms.world->focused_unit & 0x7FFFu; }

// Sub-states 6 and 8: the cut back to the player's first squad leader, then the blend home.
struct ReturnCut {
    // The members are EE addresses of the values, except `fade`. An address of 0 selects the fixed
    // value instead of a read.
    std::uint32_t height;  // 0: -15.0
    std::uint32_t distance, pitch;
    bool fade;
    std::uint32_t yaw;  // 0: no offset
    std::uint32_t weight_bit9, weight;
};
// Called once a frame while its step is active. A true result from camera_enter_mode places the
// scene camera; on the other frames it waits for the fade, starts the weighted blend and passes to
// step 7. The hold, the hidden HUD and the focus are renewed on each call.
void return_cut(MissionSystems& ms, const ReturnCut& cut) {
    ms.hold_all();
    ms.mem.write8(flow_ee::kHudHide, 7);
    // Set before the camera calls, because the scene camera's height and yaw are taken from a
    // unit.
    ms.world->focused_unit = static_cast<std::uint16_t>(ms.first_leader(0));
    if (camera_enter_mode(*ms.sim, 7, 0, true)) {
        scene_camera(ms, cut.height == 0 ? -15.0f : ms.mem.read_float(cut.height), ms.mem.read_float(cut.distance),
                     ms.mem.read_float(cut.pitch), cut.fade, cut.yaw == 0 ? 0.0f : ms.mem.read_float(cut.yaw));
    } else if (ms.fade_done(0)) {
        const bool bit9 = option_bit9(ms);
        camera_set_mode_weighted(*ms.sim, ms.mem.read_float(bit9 ? cut.weight_bit9 : cut.weight), bit9 ? 4 : 2, 0,
                                 focus_index(ms));
        set_event(ms, 7, 1);
    }
}

}  // namespace

// The scope covers the whole step, so all its float arithmetic runs in the EE's floating-point
// mode.
void event_sequence(Simulation& sim) {
    const EeFpuScope fpu;
    MissionSystems(sim).event_sequence_step();
}

// State 0 is normal play, 1 a sequence and 2 the epilogue. In a sequence the drop-in goes through
// steps 4, 5 and 7, and the return cuts 6 and 8 also lead to 7. Step 7 sets -1, and the call after
// that resets to state 0. Step 1 freezes the units until something else changes the step.
void MissionSystems::event_sequence_step() {
    const auto state = static_cast<std::int32_t>(mem.read32(kEventState));
    if (state == 0) {
        // Compared as a signed 16-bit number: with the top bit set the focus is negative, matches
        // no unit, and the driven bit is cleared on all of them.
        const auto focused = static_cast<std::int16_t>(world->focused_unit);
        for (std::int32_t i = 0; i < world->unit_count; ++i) set_flag_a(*this, i, kDrivenBit, i == focused);
        return;
    }
    if (state == 2) {
        sim->epilogue_frame();
        return;
    }
    if (state != 1) return;
    // Frames passed since the last step; the camera drift is scaled by it and so keeps its speed
    // when frames are skipped.
    const float delta = static_cast<float>(world->frame_delta);
    switch (static_cast<std::int32_t>(mem.read32(kEventStep))) {
        case -1:
            event_sequence_reset();
            break;
        case 1:
            freeze_step();
            break;
        case 2:
            if (camera_enter_mode(*sim, 7, 0, true)) {
                camera_set_height(*sim, mem.read_float(kSceneHeight), -1);
                camera_set_distance(*sim, 20.0f);
                camera_set_pitch(*sim, mem.read_float(kScenePitch), false);
                const std::uint32_t v = draw(*sim);
                // A yaw of -60 to 60 degrees from the unit: an upper half of 200 leaves 79 after
                // the modulo, so 19 degrees. The draw happens only when the camera mode is
                // entered, not on each frame.
                camera_set_yaw_from_unit(*sim, degrees(static_cast<std::int32_t>((v >> 16) % 121) - 60));
            }
            freeze_step();
            // Only these two mission modes go on to the drifting camera of step 3; in the others
            // step 2 repeats and keeps the units frozen.
            if (sim->mission_mode == 12 || sim->mission_mode == 29) set_event(*this, 3, 1);
            break;
        case 3:
            camera_turn_pitch(*sim, mem.read_float(kDriftPitch) * delta);
            camera_raise(*sim, mem.read_float(kDriftRaise) * delta);
            freeze_step();
            break;
        case 4:
            mem.write8(flow_ee::kHudHide, 7);
            // The hold comes before drop_in_start because it clears command bits and targets; the
            // drop-in commands given afterwards have to stand.
            hold_all();
            if (drop_in_start()) set_event(*this, 5, 1);
            break;
        case 5:
            mem.write8(flow_ee::kHudHide, 7);
            if (drop_in_step()) set_event(*this, 7, 1);
            break;
        case 6:
            // Fixed height of -15, no yaw offset; distance and pitch lie side by side in EE
            // memory, as do the two weights.
            return_cut(*this, {0, kReturnDistance, kReturnDistance + 4, true, 0, kReturnWeight, kReturnWeight + 4});
            break;
        case 7: {
            hold_all();
            mem.write8(flow_ee::kHudHide, 7);
            world->focused_unit = static_cast<std::uint16_t>(first_leader(0));
            // Until the camera blend reaches 1 the units stay held and the HUD stays hidden; the
            // rest of the step then runs once.
            if (mem.read_float(flow_ee::kCameraBlend) < 1.0f) break;
            const bool bit9 = option_bit9(*this);
            camera_set_mode_weighted(*sim, mem.read_float(bit9 ? kBlendWeight : kBlendWeight + 4), bit9 ? 4 : 2, 0,
                                     focus_index(*this));
            mem.write8(flow_ee::kHudHide, 0);
            // The state stays 1, so the next call enters case -1, which releases the units and
            // returns to normal play.
            mem.write32(kEventStep, 0xFFFFFFFFu);
            break;
        }
        case 8:
            return_cut(*this, {kQuickHeight, kQuickHeight + 4, kQuickHeight + 8, false, kQuickHeight + 12,
                               kQuickWeight, kQuickWeight + 4});
            break;
        default:
            // An unknown step becomes 0, which ends up here again. The sequence then idles in
            // state 1 until a step is set from outside.
            mem.write32(kEventStep, 0);
            break;
    }
}

// Ends a sequence from whatever step it is in: normal play from the next step on, and the held bit
// off on all units.
void MissionSystems::event_sequence_reset() {
    mem.write32(kEventState, 0);
    for (std::int32_t i = 0; i < world->unit_count; ++i) set_flag_a(*this, i, kHeldBit, false);
    mem.write32(kEventStep, 0xFFFFFFFFu);
}

// Repeated every frame of a freeze, since units can change state in between. All units get the
// driven bit here; state 0 later takes it away from all but the focused one.
void MissionSystems::freeze_step() {
    for (std::int32_t i = 0; i < world->unit_count; ++i) {
        set_flag_a(*this, i, kDrivenBit, true);
        command_bits(*this, i, 8);
        const std::int32_t s = state_of(*this, i);
        // The ranges include both ends. Units in these states get command 1 on the spot, those in
        // state 20 get command 21, and units in other states only have their command bits changed.
        if ((s >= 4 && s <= 8) || (s >= 12 && s <= 19) || (s >= 55 && s <= 57) || s == 77) {
            command_in_place(*this, i, 1);
        } else if (s == 20) {
            unit_command_here(i, 21);
        }
    }
}

// Called every frame until it returns true: when at least k of the squad's three units have
// reached status 20 and the fade is over. Until then it keeps sending units into the drop.
bool MissionSystems::drop_in_start() {
    const std::int32_t a = first_leader(0);
    // Units are numbered three to a group, so leader 6 belongs to group 2. The group's first word
    // selects the camera and is also the number of units waited for below.
    const std::uint16_t k = world->groups.at(static_cast<std::size_t>(a / 3)).u16(0);
    if (k == 1 || k == 2) {
        // A start of 110 shortens the wait in drop_in_step, where the leader goes at 150: 40
        // frames remain instead of 150. The timer is rewritten on each call and so begins to count
        // only after this function has returned true.
        mem.write32(kDropInTimer, k == 1 ? 110 : 0);
        if (camera_enter_mode(*sim, 7, 0, true)) {
            world->focused_unit = 0;
            focus_first_squad(*this);
            scene_camera(*this, mem.read_float(kDropHeight), mem.read_float(kDropHeight + 4),
                         mem.read_float(kDropHeight + 8), true, mem.read_float(kDropHeight + 12));
        }
    } else if (k == 3) {
        mem.write32(kDropInTimer, 0);
        if (camera_enter_mode(*sim, 7, 0, true)) {
            const std::int32_t u = first_leader(0);
            // The camera goes to the second member when its state is at least 1, otherwise to the
            // leader.
            world->focused_unit = static_cast<std::uint16_t>(state_of(*this, u + 1) < 1 ? u : u + 1);
            camera_set_height(*sim, mem.read_float(kDrop3Height), -1);
            camera_set_distance(*sim, mem.read_float(kDrop3Height + 4));
            camera_set_pitch(*sim, mem.read_float(kDrop3Height + 8), false);
            const std::uint32_t v = draw(*sim);
            // A yaw of 60 to 160 degrees from the unit.
            camera_set_yaw_from_unit(*sim, degrees(static_cast<std::int32_t>((v >> 16) % 101) + 60));
        }
    }
    std::int32_t landed = 0;
    for (std::int32_t unit = a; unit < a + 3; ++unit) {
        set_flag_a(*this, unit, kDrivenBit, true);
        if (aux_status(*this, unit) == 20) {
            ++landed;
        } else {
            // The command is given again each frame until the unit shows status 20.
            command_in_place(*this, unit, 22);
        }
    }
    if (landed < k) return false;
    if (!fade_done(0)) return false;
    // Heard once, because the true result moves the sequence on to step 5.
    sim->unit_motion_sound(static_cast<std::int32_t>(focus_index(*this)), 16);
    return true;
}

// Releases the units one by one by the timer and follows them with camera cuts. True as soon as
// the leader has finished, whatever the other two are doing; the caller then goes to step 7.
bool MissionSystems::drop_in_step() {
    // Adds the frames passed, not 1, so the times below are in frames even when some are skipped.
    const std::int32_t c =
        static_cast<std::int32_t>(mem.read32(kDropInTimer)) + static_cast<std::int32_t>(world->frame_delta);
    mem.write32(kDropInTimer, static_cast<std::uint32_t>(c));
    const std::int32_t u = first_leader(0);
    bool leader_done = false;
    for (std::int32_t d = 0; d < 3; ++d) {
        const std::int32_t unit = u + d;
        set_flag_a(*this, unit, kDrivenBit, true);
        const std::int32_t status = aux_status(*this, unit);
        if (status == 20) {
            // The second member goes first, at 20, then the third at 130 and the leader at 150.
            // The tests use >= because the timer can jump over the exact number.
            if (d == 0 && c >= 150) {
                unit_command_here(unit, 21);
                sim->unit_motion_sound(unit, 21);
            } else if (d == 1 && c >= 20) {
                unit_command_here(unit, 21);
            } else if (d == 2 && c >= 130) {
                unit_command_here(unit, 21);
                break;
            }
        } else if (status == 21) {
            // From 190 on, the cut to the landing camera is made again on each call while the
            // leader still has status 21.
            if (d == 0 && c >= 190) {
                world->focused_unit = 0;
                focus_first_squad(*this);
                scene_camera(*this, -15.0f, mem.read_float(kLandDistance), mem.read_float(kLandDistance + 4), true,
                             mem.read_float(kLandDistance + 8));
            }
        } else if (status != 1 && status != 22) {
            command_bits(*this, unit, 8);
            if (d == 0) leader_done = true;
            // Once the second member is through and the third has still to be released, the camera
            // turns to the squad again with its second set of values.
            if (d == 1 && aux_status(*this, u + 2) == 20) {
                world->focused_unit = 0;
                focus_first_squad(*this);
                scene_camera(*this, mem.read_float(kSecondHeight), mem.read_float(kSecondHeight + 4),
                             mem.read_float(kSecondHeight + 8), true, mem.read_float(kSecondHeight + 12));
            }
        }
    }
    if (!leader_done) return false;
    world->focused_unit = 0;
    focus_first_squad(*this);
    const bool bit9 = option_bit9(*this);
    camera_set_mode_weighted(*sim, mem.read_float(bit9 ? kDropWeight : kDropWeight + 4), bit9 ? 4 : 2, 0,
                             focus_index(*this));
    return true;
}

// Needs a focus_save first: with no saved unit it does nothing, so a shot cannot take the focus
// without a way back. It points the camera at member m of group g, then sets step 1, which freezes
// all units.
void MissionSystems::camera_shot(float x, std::int32_t g, std::int32_t m, std::int32_t keep, std::int32_t type,
                                 std::int32_t pitch_kind, std::int32_t height) {
    if (static_cast<std::int16_t>(mem.read16(kSavedUnit)) == -1) return;
    // The former focus is taken before it is overwritten; the mode change and shot type 9 both
    // need it.
    const std::uint32_t p = focus_index(*this);
    // Group 4, member 1 is unit 13.
    const std::int32_t unit = 3 * g + m;
    world->focused_unit = static_cast<std::uint16_t>(unit);
    camera_set_mode(*sim, 8, 0, p);

    // A number is drawn only where a random choice is asked for, in the order shot type, yaw,
    // pitch kind, pitch. The arguments thus decide how far the generator moves.
    const auto w = [this] { return draw(*sim) >> 16; };
    // The random types become fixed ones: 6 gives 2 to 4, 7 gives 3 or 4, 8 gives 3 to 5, and 1
    // gives 2 to 5.
    if (type == 6) type = static_cast<std::int32_t>(w() % 3) + 2;
    else if (type == 7) type = static_cast<std::int32_t>(w() & 1) + 3;
    else if (type == 8) type = static_cast<std::int32_t>(w() % 3) + 3;
    else if (type == 1) type = static_cast<std::int32_t>(w() & 3) + 2;

    if (type == 0) {
        camera_set_yaw(*sim, mem.read_float(camera_ee::kYaw));
    } else if (type >= 2 && type <= 5) {
        // Types 2 to 5 view the unit from a base turn with up to 25 degrees either way. Type 3
        // with a remainder of 10 gives 10 - 25 + 90 = 75 degrees.
        constexpr std::int32_t kTurn[4] = {0, 90, -90, 180};
        camera_set_yaw_from_unit(*sim, degrees(static_cast<std::int32_t>(w() % 51) - 25 + kTurn[type - 2]));
    } else if (type == 9) {
        const UnitRecord& from = world->units.at(p);
        const UnitRecord& to = world->units.at(static_cast<std::size_t>(unit));
        camera_set_yaw(*sim, heading_between(from.f32(unit_field::kZ), from.f32(unit_field::kX),
                                             mem.read_float(camera_ee::kYaw), to.f32(unit_field::kZ),
                                             to.f32(unit_field::kX)));
    }
    camera_set_height(*sim, -20.0f, height);

    // Kind 0 picks one of 1 to 4, kind 5 one of 1 to 3.
    if (pitch_kind == 0) pitch_kind = static_cast<std::int32_t>(w() & 3) + 1;
    else if (pitch_kind == 5) pitch_kind = static_cast<std::int32_t>(w() % 3) + 1;
    const float d = x * 10.0f;
    // The factor counts in tens, and each pitch kind limits the distance in its own way. A factor
    // of 5 asks for 50: kind 1 keeps it, kind 2 cuts it to 35.
    const auto clamp = [d](float lo, float hi) { return d < lo ? lo : (d > hi ? hi : d); };
    float distance = d;
    switch (pitch_kind) {
        case 2:
            // Pitches of 7 to 15 degrees here, -8 to 8 for kind 1 and -40 to -25 for kind 3; kind
            // 4 reads a fixed one.
            camera_set_pitch(*sim, degrees(static_cast<std::int32_t>(w() % 9) + 7), false);
            distance = clamp(8.0f, 35.0f);
            break;
        case 1:
            camera_set_pitch(*sim, degrees(static_cast<std::int32_t>(w() % 17) - 8), false);
            distance = clamp(8.0f, 350.0f);
            break;
        case 3:
            camera_set_pitch(*sim, degrees(static_cast<std::int32_t>(w() & 15) - 40), false);
            distance = clamp(8.0f, 35.0f);
            break;
        case 4:
            camera_set_pitch(*sim, mem.read_float(kShotPitch), false);
            distance = clamp(25.0f, 170.0f);
            break;
        default:
            break;
    }
    camera_set_distance(*sim, distance);

    mem.write8(flow_ee::kHudHide, keep != 0 ? 0 : 6);
    set_event(*this, 1, 1);

    // The cue and the map markers are only for groups above 7, and not twice in a row for the same
    // group. The camera shot itself is already complete at this point.
    if ((mem.read16(flow_ee::kRadioKind) & kShotCueBit) != 0 || g <= 7 ||
        g == static_cast<std::int16_t>(mem.read16(kCueGroup)))
        return;
    sim->sound_fade_out(sim->sound_play(95, 0), 240);
    mem.write16(kCueGroup, static_cast<std::uint32_t>(g));
    const UnitRecord& to = world->units.at(static_cast<std::size_t>(unit));
    // Cuts the coordinate to a whole number and to 16 bits: 123.7 becomes 123.
    const auto whole = [](float v) { return static_cast<float>(static_cast<std::int16_t>(f2i_sat(v))); };
    const float ux = whole(to.f32(unit_field::kX));
    const float uz = whole(to.f32(unit_field::kZ));
    const std::uint32_t value = mem.read32(kMarkerValue);
    // The same point goes into two lists, each with its own scale and origin on the screen.
    add_map_marker(ux, uz, value, mem.read32(kMarkerList0), 0, 176, 96, 32, 1);
    add_map_marker(ux, uz, value, mem.read32(mem.read32(kMarkerMap1) + marker::kMapList), 1, 176, 96, 32, 1);
}

// Takes the first free entry of the list and fills it in. When all entries are in use the marker
// is dropped and no older one is replaced.
void MissionSystems::add_map_marker(float x, float z, std::uint32_t value, std::uint32_t list, std::uint8_t kind,
                                    std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t last) {
    const auto n = static_cast<std::int16_t>(mem.read16(list + marker::kCount));
    std::uint32_t entry = 0;
    bool found = false;
    for (std::int32_t i = 0; i < n && !found; ++i) {
        entry = list + marker::kEntrySize * static_cast<std::uint32_t>(i);
        found = mem.read8(entry + marker::kInUse) == 0;
    }
    if (!found) return;
    const float mx = ee_div(x, 10.0f);
    const float mz = ee_div(z, 10.0f);
    float sx = 0;
    float sy = 0;
    if (kind == 1) {
        const float s = mem.read_float(mem.read32(kMarkerMap1) + marker::kMapScale);
        // World units are divided by 10, then scaled. With a scale of 0.5, x = 1000 gives 200 + 50
        // = 250 and z = 1000 gives 466 - 50 = 416: a larger z is further up the screen.
        sx = ee_add(mx * s, 200.0f);
        sy = ee_sub(466.0f, mz * s);
    } else {
        const float s = mem.read_float(kMap0Scale);
        sx = ee_add(mem.read_float(kMap0X), mx * s);
        sy = ee_sub(ee_add(mem.read_float(kMap0Y), 160.0f), mz * s);
    }
    mem.write_float(entry + marker::kScreenY, sy);
    mem.write_float(entry + marker::kScreenX, sx);
    write8(entry + marker::kLast, last);
    write8(entry + marker::kInUse, 1);
    mem.write_float(entry + marker::kSize, 20.0f);
    mem.write_float(entry + marker::kAngle, 360.0f);
    write8(entry + marker::kColour, r);
    write8(entry + marker::kColour + 1, g);
    write8(entry + marker::kColour + 2, b);
    mem.write32(entry + marker::kValue, value);
}

// Stops one unit: held flags set, awareness and target cleared, low command bits off. hold_all
// repeats it each frame, so it must stay harmless when the unit is already held.
void MissionSystems::hold_unit(std::int32_t unit) {
    set_flag_a(*this, unit, kHeldBit, true);
    AuxRecord& aux = world->aux.at(static_cast<std::size_t>(unit));
    aux.set<std::uint32_t>(aux_field::kFlags, aux.u32(aux_field::kFlags) | kAuxHeld);
    CommandRecord& c = world->commands.at(static_cast<std::size_t>(unit));
    for (std::size_t i = 0; i < 3; ++i) c.set<std::uint8_t>(command_field::kAwareness + i, 0);
    c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) & ~7u);
    c.set<std::int16_t>(command_field::kTarget, -1);
    const std::int32_t status = aux.s16(aux_field::kStatus);
    // These are values of the auxiliary record's status, while freeze_step tests the unit's own
    // state.
    if (status == 3) {
        c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) | 8u);
    } else if (status >= 4 && status <= 8) {
        command_in_place(*this, unit, 1);
    }
}

void MissionSystems::hold_all() {
    for (std::int32_t i = 0; i < world->unit_count; ++i) hold_unit(i);
}

// Finds a leader by really moving the focus and then puts it back, so callers see no change of
// focus. Only an index divisible by 3 is a leader: 6 is accepted, 7 is not. -1 when three searches
// find none.
std::int32_t MissionSystems::first_leader(std::int32_t start) {
    const std::uint16_t saved = world->focused_unit;
    world->focused_unit = static_cast<std::uint16_t>(start);
    std::int32_t leader = -1;
    for (std::int32_t i = 0; i < 3 && leader < 0; ++i) {
        // The result is not tested. If a search leaves the focus alone, the start value is judged
        // instead, and a start of 0 counts as a leader.
        sim->routines.focus_next_group(*sim, i, 0, 3, true);
        const auto focused = static_cast<std::int32_t>(focus_index(*this));
        if (focused % 3 == 0) leader = focused;
    }
    world->focused_unit = saved;
    return leader;
}

void MissionSystems::unit_command_here(std::int32_t unit, std::int32_t kind) {
    command_in_place(*this, unit, static_cast<std::int16_t>(kind));
}

void Simulation::script_camera_shot(float distance_factor, std::int32_t group, std::int32_t member,
                                    std::int32_t keep_hud, std::int32_t shot_type, std::int32_t pitch_kind,
                                    std::int32_t height) {
    // Goes through the routine table, so the entry set there decides what carries out the shot.
    routines.script_camera_shot(*this, distance_factor, group, member, keep_hud, shot_type, pitch_kind, height);
}

void story_camera_shot(Simulation& sim, float distance_factor, std::int32_t group, std::int32_t member,
                       std::int32_t keep_hud, std::int32_t shot_type, std::int32_t pitch_kind, std::int32_t height) {
    const EeFpuScope fpu;
    MissionSystems(sim).camera_shot(distance_factor, group, member, keep_hud, shot_type, pitch_kind, height);
}

void Simulation::event_sequence_clear() { MissionSystems(*this).event_sequence_reset(); }

// Only the first save counts: while a unit is stored, later calls change nothing, and several
// shots in a row still lead back to the player's own focus.
void Simulation::focus_save() {
    MissionSystems ms(*this);
    if (static_cast<std::int16_t>(ms.mem.read16(kSavedUnit)) != -1) return;
    ms.mem.write16(kSavedUnit, world().focused_unit);
    // The top bit marks the stored mode as empty, and bit 0x80 does the same for the stored HUD
    // value. A value already there is kept.
    if ((ms.mem.read16(kSavedMode) & 0x8000u) != 0) ms.mem.write16(kSavedMode, ms.mem.read16(camera_ee::kCameraMode));
    if ((ms.mem.read8(kSavedHud) & 0x80u) != 0) ms.write8(kSavedHud, ms.mem.read8(flow_ee::kHudHide));
}

// Returns false when nothing was saved. The saved words are only read, not emptied here. The
// camera mode is restored only if a real one was stored.
bool Simulation::focus_restore(bool keep_hud) {
    MissionSystems ms(*this);
    const std::uint32_t saved = ms.mem.read16(kSavedUnit);
    if (static_cast<std::int16_t>(saved) == -1) return false;
    world().focused_unit = static_cast<std::uint16_t>(saved);
    const std::uint32_t mode = ms.mem.read16(kSavedMode);
    if ((mode & 0x8000u) == 0) camera_enter_mode(*this, static_cast<std::int16_t>(mode), 1, true);
    ms.write8(flow_ee::kHudHide, keep_hud ? 0 : 6);
    return true;
}

void Simulation::event_hold_unit(std::int32_t unit) {
    // hold_unit indexes with at(), which throws for a unit outside the world, so script numbers
    // are checked first.
    if (unit < 0 || unit >= world().unit_count) return;
    MissionSystems(*this).hold_unit(unit);
}

}  // namespace mr
