// The stage epilogue's start, frame, draw and release. The start sets up the block (camera, view
// blocks from the stage's field file, the letterbox packet), loads the script and its resource list
// from the disc and takes the models the mission boot set up; every frame steps the camera and the
// script (until the mode machine ends the scene) and draws the models, effect anchors and bands.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/flow/epilogue.hpp"
#include "game/mission/flow/epilogue_services.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/resource_list.hpp"
#include "game/mission/flow/story_scene_ee.hpp"

#include <bit>
#include <memory>

namespace mr {

using namespace epilogue_block;

namespace {

// Played for every variant when the stage's own name list begins with a zero byte.
constexpr const char* kDefaultScript = "dat/tmd/s01ep1";
constexpr std::uint32_t kDegreesToAngle = 0x3A3B68;     // f64, degrees to the camera's angle unit
constexpr std::uint32_t kDegreesToRotation = 0x3A3B70;  // f64, degrees to the models' rotation unit
constexpr std::uint32_t kBackdropWidth = 0x3A7DCC;      // f32
constexpr std::uint32_t kDrawClass = 14;
// The clip box (f32): min x, min y, then near depth; max x, max y, then far depth.
constexpr std::uint32_t kClipMinX = map_ee::kClipVolume, kClipMinY = map_ee::kClipVolume + 4;
constexpr std::uint32_t kClipMaxX = map_ee::kClipVolume + 0x10, kClipMaxY = map_ee::kClipVolume + 0x14;

// A NaN also comes out as 0, because the comparison fails for it.
float max0(float v) { return v > 0.0f ? v : 0.0f; }
// The product is formed in double precision and narrowed once at the end; multiplying in single
// precision could change the last bits of the angle.
float ee_double_times(SimMemory& mem, std::uint32_t constant, float v) {
    return ee_d2f(ee_dmul(static_cast<double>(v), std::bit_cast<double>(mem.read64(constant))));
}

}  // namespace

// Creates the scene on first use. start() later resets it by assigning into the same object, so a
// reference taken here stays valid across a start.
EpilogueScene& epilogue_scene(Simulation& sim) {
    if (!sim.epilogue_state) sim.epilogue_state = std::make_shared<EpilogueScene>();
    return *sim.epilogue_state;
}

// The bridge gets the simulation's own seed and draw count, so random numbers taken by the
// epilogue advance the same sequence as the rest of the game.
EpilogueSystems::Hooks::Hooks(Simulation& sim) : bridge_(sim, &sim.seed, &sim.draw_count, -1) {}
std::uint32_t EpilogueSystems::Hooks::random(std::uint16_t n) { return bridge_.random(n); }
void EpilogueSystems::Hooks::report(std::string_view text) { bridge_.report(text); }
void EpilogueSystems::Hooks::count(const char* text) { bridge_.count(text); }

// Keeps pointers to the simulation and the scene, which must outlive the object. Instances are
// made per call; what has to last between frames lives in the scene or in the block at k.
EpilogueSystems::EpilogueSystems(Simulation& s, EpilogueScene& sc, std::uint32_t k)
    : sim(&s), ui(s), scene(&sc), block(k) {}

// The frame delta is read on each call, so take a new Animator for each use instead of keeping one
// across frames.
Animator EpilogueSystems::animator(Hooks& hooks) {
    const World& w = sim->world();
    return Animator(ui.mem, hooks, static_cast<std::int32_t>(w.frame_delta), static_cast<float>(w.frame_delta));
}

// The block begins where the run-time block ends; an end of 0 means there is none, and start()
// then gives up. The FPU scope must cover the whole start because its float work follows the
// console's rules.
std::int32_t epilogue_start(Simulation& sim, std::int32_t variant) {
    const EeFpuScope fpu;
    const auto k = static_cast<std::uint32_t>(sim.world().run_time_block.end);
    EpilogueSystems es(sim, epilogue_scene(sim), k);
    return es.start(variant);
}

// Looks at the scene pointer directly, so asking does not create a scene. It needs both flags:
// release clears started but leaves state as it was.
bool epilogue_script_running(Simulation& sim) {
    return sim.epilogue_state && sim.epilogue_state->started != 0 && sim.epilogue_state->state != 0;
}

// Sets up the block, view and clip box, then the scene's script, models and letterbox, and finally
// silences the mission. It returns 1 once the scene can run and 0 when it must be taken as
// finished. The variant is held to 0..2, so -5 acts as 0 and 7 as 2.
std::uint8_t EpilogueSystems::start(std::int32_t variant) {
    SimMemory& mem = ui.mem;
    const std::int32_t a = variant < 0 ? 0 : (variant > 2 ? 2 : variant);
    // Written ahead of every early return, so the event state is 2 even when the start fails;
    // epilogue_release puts it back to 0.
    mem.write32(kEventState, 2);
    if (sim->archive == nullptr || block == 0) {
        sim->report_not_ported(
            "FUN_0015fc38 stage epilogue: no disc archive or epilogue block in this run (taken as finished)", -1);
        return 0;
    }
    // The fields not written below rely on this clear, so it has to come before camera_init and
    // the view blocks.
    for (std::uint32_t i = 0; i < kSize; i += 4) mem.write32(block + i, 0);
    camera_init(block);
    const auto w = static_cast<float>(mem.read16(kScreenWidth));
    const auto h = static_cast<float>(mem.read32(kScreenLines));
    // Each clip_rects call replaces the whole box, so the later ones supersede this one. After a
    // successful start the box from the last call, with margins of 2000 and 1000 and a far depth
    // of 1000, is the one that stands.
    clip_rects(-512.0f, w + 512.0f, -256.0f, h + 256.0f, 0.0f, 1200.0f);
    sim->count_hit("FUN_001f69f0(0) epilogue line lights, point light and GS state packet");

    // The camera set of the stage's field file (held to the file at the mission boot).
    std::uint32_t n = mem.read32(map_ee::kFieldFile);
    // The offset is relative to the start of the field file. The set it leads to is packed as 23
    // words from 0, 5 words from 0x5C, one byte at 0x70 and 24 words from 0x74.
    n += mem.read32(n + stage_field::kEpilogueCameraSets + 4 * static_cast<std::uint32_t>(a));
    for (std::uint32_t i = 0; i < 23; ++i) mem.write32(stage_ee::kFieldWordsA + 4 * i, mem.read32(n + 4 * i));
    for (std::uint32_t i = 0; i < 5; ++i) mem.write32(block + kViewBlock1 + 4 * i, mem.read32(n + 0x5C + 4 * i));
    mem.write16(stage_ee::kFieldHalf, mem.read8(n + 0x70));
    for (std::uint32_t i = 0; i < 24; ++i) mem.write32(block + kViewBlock2 + 4 * i, mem.read32(n + 0x74 + 4 * i));
    // These four writes replace the last 12 of the 96 bytes just copied (0x54..0x5F), so they must
    // follow the copy loop. The last one is a pointer into this block, which the file cannot
    // supply.
    mem.write16(block + kViewBlock2 + 0x54, 8);
    mem.write16(block + kViewBlock2 + 0x56, 0);
    mem.write32(block + kViewBlock2 + 0x58, 0);
    mem.write32(block + kViewBlock2 + 0x5C, block + 0x358);
    // Replaces the low three bytes of the view block's fifth word after the copy; its top byte
    // keeps the file's value.
    for (std::uint32_t i = 0; i < 3; ++i)
        ui.write8(block + kViewBlock1 + 0x10 + i, mem.read8(route_view_ee::kFogColour + i));
    clip_rects(-512.0f, w + 512.0f, -256.0f, h + 256.0f, 0.0f, 1024.0f);
    clip_rects(-2048.0f, w + 2048.0f, -1024.0f, h + 1024.0f, 0.0f, 450.0f);
    mem.write16(stage_ee::kFieldHalfCopy, mem.read16(stage_ee::kFieldHalf));
    // A stage with a backdrop takes its fog colour from the backdrop record, and one without keeps
    // the colour already there. The scene's fog address is pointed at these bytes at the end of
    // the start.
    const std::uint32_t backdrop = mem.read32(map_ee::kBackground);
    if (backdrop != 0)
        for (std::uint32_t i = 0; i < 3; ++i) ui.write8(map_ee::kFogColour + i, mem.read8(backdrop + 0x1C + i));

    // The script's name: the stage's own three, or the default (their bytes held to the index file
    // at the mission boot, stage_epilogue_names).
    const std::uint32_t index = mem.read32(flow_ee::kStageIndex);
    // The names are found by the length of the first one, so all three must be equally long. With
    // 14 characters l is 15, and they are read at r, r + 15 and r + 30.
    const std::uint32_t r = index + mem.read32(index + stage_index::kEpilogueNames);
    std::array<std::string, 3> names;
    std::string name = kDefaultScript;
    if (mem.read8(r) != 0) {
        names[0] = read_ee_string(*sim, r);
        const auto l = static_cast<std::uint32_t>(names[0].size()) + 1;
        names[1] = read_ee_string(*sim, r + l);
        names[2] = read_ee_string(*sim, r + 2 * l);
        name = names[static_cast<std::size_t>(a)];
    }
    const CdaEntry* script = sim->archive->find(name + ".bin");
    // On this return the scene object is still untouched, but the block, the clip box and the
    // field words have already been overwritten.
    if (script == nullptr) {
        sim->report_not_ported("FUN_0015fc38 stage epilogue script " + name + ".bin not on the disc (taken as finished)",
                               -1);
        return 0;
    }
    EpilogueScene& s = *scene;
    // Clears whatever an earlier epilogue left, models and actors included. The names were
    // gathered in locals, so they survive the reset and are stored afterwards.
    s = EpilogueScene{};
    s.name = name;
    s.variant = a;
    s.names = names;
    s.block = block;
    s.script = sim->archive->read(*script);
    // Bytes beyond the limit are cut off, not reported.
    if (s.script.size() > kEpilogueScriptLimit) s.script.resize(kEpilogueScriptLimit);

    std::size_t instances = 0;
    // The resource list is optional: without it the scene runs with no models.
    if (const CdaEntry* tmd = sim->archive->find(name + ".tmd"); tmd != nullptr) {
        const ResourceList list = parse_resource_list(sim->archive->read(*tmd));
        sim->dummy_textures.insert(sim->dummy_textures.end(), list.dummy_textures.begin(), list.dummy_textures.end());
        if (!list.textures.empty())
            sim->count_hit("FUN_0020ace8 epilogue TEX_RES files (loaded and kept, nothing reads them)");
        for (const ResourceList::ModelLine& m : list.models) {
            // Empty parts are left out along with their comma, so a line with only t1 and t3
            // becomes "t1,t3".
            std::string line = m.t1;
            if (!m.t2.empty()) line += "," + m.t2;
            if (!m.t3.empty()) line += "," + m.t3;
            s.model_lines.push_back(line);
        }
        if (!s.model_lines.empty()) {
            const auto& models = sim->world().epilogue_models;
            const auto it = models.find(name);
            // All or nothing: if fewer instances were set up than the list has lines, none is
            // taken, since the script addresses models by their position in the list.
            if (it == models.end() || it->second.size() < s.model_lines.size()) {
                sim->report_not_ported(
                    "FUN_0020ace8 epilogue models of " + name + ".tmd not set up at the mission start (not drawn)", -1);
            } else {
                instances = s.model_lines.size();
                for (std::size_t i = 0; i < instances && i < kEpilogueSlots; ++i) s.instances[i] = it->second[i];
            }
        }
    }
    // The count is held to the slots, as both the instance and the actor arrays are indexed up to
    // it.
    s.model_count = static_cast<std::int16_t>(instances < kEpilogueSlots ? instances : kEpilogueSlots);

    // The letterbox: a 48-pixel black band at the top and one at the bottom.
    const std::uint32_t packet = block + kLetterbox;
    // The first word is the packet's start and the second its current end, which begins at the
    // same address. prim_packet_begin and prim_packet_end return the new end, so their results
    // must be stored back and the order begin, rectangles, end kept.
    mem.write32(packet, block + kLetterboxPacket);
    mem.write32(packet + 4, block + kLetterboxPacket);
    mem.write32(packet + 8, 0);
    mem.write32(packet + 12, 272);
    mem.write32(packet + 4, ui.prim_packet_begin(packet + 8, mem.read32(packet + 4), 0, 70, 1));
    const auto wide = static_cast<std::int16_t>(16 * mem.read16(kScreenWidth));
    const auto tall = static_cast<std::int16_t>(16 * mem.read32(kScreenLines));
    const auto depth = static_cast<std::uint32_t>(ui.ui_depth());
    ui.prim_packet_rect(packet, 0, 0, wide, 768, depth, 0, 0, 0, 128);
    ui.prim_packet_rect(packet, 0, tall, wide, static_cast<std::int16_t>((tall - 753) & ~15), depth, 0, 0, 0, 128);
    mem.write32(packet + 4, ui.prim_packet_end(mem.read32(packet), mem.read32(packet + 4), mem.read32(packet + 8), 0xF551));
    mem.write32(packet + 8, 0);

    Hooks hooks(*sim);
    for (std::int32_t i = 0; i < s.model_count; ++i) {
        EpilogueActor& actor = s.actors[static_cast<std::size_t>(i)];
        actor.counter = 0;
        animator(hooks).animate_sub_objects(s.instances[static_cast<std::size_t>(i)], 0, 0);
        // Actors start out placed in map coordinates, so draw() subtracts the map offset from
        // their x and z.
        actor.map_relative = 1;
    }
    s.state = 1;
    s.camera_mode = 1;
    s.executed = 0xFFFF;

    clip_rects(-2000.0f, w + 2000.0f, -1000.0f, h + 1000.0f, 0.0f, 1000.0f);
    for (std::int32_t c = 0; c < 2; ++c) ui.fade_in(1, c);
    for (std::int32_t slot = 0; slot < 2; ++slot) ui.screen_transition(0, 0, slot);
    sim->sound_stop_all();
    sound_stream_stop_all(*sim, 0);
    sim->vibration_stop();
    sim->clear_effects();
    // Set near the very end, after all the early returns; epilogue_frame refuses to run without
    // it.
    s.started = 1;
    // From here on the view is taken from the block's own view blocks. epilogue_release points
    // these records back to the stage's words.
    sim->view_records = {kEeViewProjection, block + kViewBlock2, block + kViewBlock1};
    sim->fog_colour_address = map_ee::kFogColour;
    return 1;
}

// One frame of the scene. From mission mode 34 on the camera and the script stand still, but
// drawing goes on, so the last picture stays up until the release.
void Simulation::epilogue_frame() {
    EpilogueScene& s = epilogue_scene(*this);
    if (s.started == 0) {
        report_not_ported("FUN_0015ffa0 story scene: the epilogue did not start", -1);
        return;
    }
    const EeFpuScope fpu;
    EpilogueSystems es(*this, s, s.block);
    count_hit("FUN_001f6cf8 epilogue VU double-buffer switch (FUN_0015bb48 / FUN_0015bfa8)");
    if (mission_mode < 34) {
        es.camera_frame();
        es.script_frame();
    }
    es.draw();
    ++s.frame;
}

// Draws one frame from the scene's current values: camera first, then map and backdrop, effect
// anchors, models and letterbox. The camera must lead because the rest uses its matrices and
// angles, and the map must come before the models because it sets the offset they subtract.
void EpilogueSystems::draw() {
    SimMemory& mem = ui.mem;
    EpilogueScene& s = *scene;
    const std::uint32_t k = block;
    for (std::uint32_t i = 0; i < 3; ++i) mem.write_float(k + epilogue_camera::kTarget + 4 * i, s.look[i].value);
    // A nonzero camera mode circles the target: two orbit values are angles in degrees and the
    // third is passed on unscaled. Mode 0 takes the eye position directly from the script's
    // values.
    if (s.camera_mode != 0) {
        camera_angles(k, ee_double_times(mem, kDegreesToAngle, s.orbit[0].value),
                      ee_double_times(mem, kDegreesToAngle, s.orbit[1].value), s.orbit[2].value);
    } else {
        for (std::uint32_t i = 0; i < 3; ++i) mem.write_float(k + epilogue_camera::kEye + 4 * i, s.eye[i].value);
    }
    camera_update(k, s.camera_mode, 1);
    camera_matrices(k + kView, k);
    // Copies the finished matrix to the shared address that view_records names, so it has to
    // follow camera_matrices.
    for (std::uint32_t i = 0; i < 16; ++i) mem.write32(kEeViewProjection + 4 * i, mem.read32(k + kWorldScreen + 4 * i));

    World& w = sim->world();
    if (w.terrain.map_header_address != 0) {
        // The offset is latched here, so the map and the models below use the same value within a
        // frame.
        s.last_offset_x = s.map_offset[0].value;
        s.last_offset_z = s.map_offset[1].value;
        sim->map_offset_x = s.last_offset_x;
        sim->map_offset_z = s.last_offset_z;
        sim->map_offset_flag = 1;
        sim->routines.map_update(*sim);
        const std::uint32_t g = mem.read32(map_ee::kBackground);
        if (g != 0) {
            const float q = static_cast<float>(mem.read16(mem.read32(g + 12) + 8));
            const float yaw = mem.read_float(k + epilogue_camera::kAngleY);
            const float pitch = mem.read_float(k + epilogue_camera::kAngleX);
            const auto half = static_cast<std::int32_t>(mem.read32(kScreenLines)) / 2;
            // Yaw and pitch become sixteenths of a pixel, the unit backdrop_draw takes. This call
            // also advances the band's scroll, so it should stay at one per frame.
            ui.backdrop_draw(static_cast<std::int16_t>(f2i_sat(ee_div(q * 4.0f, mem.read_float(kBackdropWidth)) * yaw * 16.0f)),
                             static_cast<std::int16_t>(f2i_sat(pitch * 400.0f * 16.0f)),
                             static_cast<std::int16_t>((half - 32) * 16));
        }
    }

    // Gives each effect slot a position and a matrix. Actor -1 means a fixed point with a zero
    // matrix, and a valid actor index copies a bone of that model. Any other index leaves the
    // slot's anchor as it was.
    for (std::uint32_t i = 0; i < kEpilogueSlots; ++i) {
        const EpilogueEffectSlot& slot = s.effects[i];
        const std::uint32_t position = k + kAnchorPositions + 16 * i;
        const std::uint32_t matrix = k + kAnchorMatrices + 64 * i;
        if (slot.actor == -1) {
            mem.write_float(position, slot.x);
            mem.write_float(position + 4, slot.y);
            mem.write_float(position + 8, slot.z);
            mem.write_float(position + 12, 0.0f);
            for (std::uint32_t j = 0; j < 16; ++j) mem.write32(matrix + 4 * j, 0);
        } else if (slot.actor >= 0 && slot.actor < s.model_count) {
            const std::uint32_t instance = s.instances[static_cast<std::size_t>(slot.actor)];
            // Positions are 16 bytes per bone and matrices 64, so point 3 reads at +48 and +192.
            // This runs before pose_bones below, so it picks up the arrays as they stood before
            // this frame's posing.
            const std::uint32_t from_position = mem.read32(instance + 0x28) + 16u * slot.point;
            const std::uint32_t from_matrix = mem.read32(instance + 0x24) + 64u * slot.point;
            for (std::uint32_t j = 0; j < 4; ++j) mem.write32(position + 4 * j, mem.read32(from_position + 4 * j));
            for (std::uint32_t j = 0; j < 16; ++j) mem.write32(matrix + 4 * j, mem.read32(from_matrix + 4 * j));
        }
    }

    std::vector<Simulation::DrawItem> items;
    Hooks hooks(*sim);
    for (std::int32_t j = 0; j < s.model_count; ++j) {
        const EpilogueActor& actor = s.actors[static_cast<std::size_t>(j)];
        const std::uint32_t m = s.instances[static_cast<std::size_t>(j)];
        // Only x and z are shifted: an actor at x 500 with a map offset of 200 is drawn at 300,
        // and its height stays as scripted.
        const float ox = actor.map_relative != 0 ? s.last_offset_x : 0.0f;
        const float oz = actor.map_relative != 0 ? s.last_offset_z : 0.0f;
        mem.write_float(m + 0x00, ee_sub(actor.values[0].value, ox));
        mem.write_float(m + 0x04, actor.values[1].value);
        mem.write_float(m + 0x08, ee_sub(actor.values[2].value, oz));
        for (std::uint32_t r = 0; r < 3; ++r)
            mem.write_float(m + 0x0C + 4 * r, ee_double_times(mem, kDegreesToRotation, actor.values[3 + r].value));
        Animator anim = animator(hooks);
        // Position and rotation must already be in the instance, and the tracks must have run,
        // before the bones are posed from them.
        anim.run_tracks(m);
        anim.pose_bones(m, 0, nullptr);
        Simulation::DrawItem item;
        item.instance = m;
        item.draw_class = kDrawClass;
        items.push_back(item);
    }
    // Replaces the previous frame's list as a whole, so a model that is no longer listed
    // disappears at once.
    sim->view_record_draws = std::move(items);
    ui.draw_queue_add(mem.read32(k + kLetterbox), 2, 1, 0x8000);
}

// Hands the view, the fog and the draw list back to the mission. It may be called when no start
// succeeded: the sounds are then left alone and the rest is reset all the same. The scene object
// itself is kept for the next start.
void Simulation::epilogue_release() {
    EpilogueScene& s = epilogue_scene(*this);
    if (s.started != 0) {
        sound_stop_all();
        sound_stream_stop_all(*this, 0);
        sound_stream_stop_all(*this, 0);
        count_hit("FUN_0020b1c8 / FUN_001f6c78(0) epilogue heap objects released");
    }
    SimMemory mem = memory();
    mem.write32(kEventState, 0);
    mem.write32(flow_ee::kEventStep, 0xFFFFFFFFu);
    s.started = 0;
    map_offset_flag = 0;
    view_records = {kEeViewProjection, stage_ee::kFieldWordsC, stage_ee::kFieldWordsB};
    fog_colour_address = 0;
    view_record_draws.clear();
}

// Sets the clip box from screen-relative edges and the near and far depths w0 and w1. The drawing
// offset is added first, after its shift from sixteenths to whole pixels, and every edge is kept
// from going below 0. With an offset of 27648, which is 1728 pixels, an x0 of -512 gives 1216,
// while -2048 gives -320 and is stored as 0.
void EpilogueSystems::clip_rects(float x0, float x1, float y0, float y1, float w0, float w1) {
    SimMemory& mem = ui.mem;
    const auto gx = static_cast<float>(static_cast<std::int32_t>(mem.read32(kPrimOffsetX)) >> 4);
    const auto gy = static_cast<float>(static_cast<std::int32_t>(mem.read32(kPrimOffsetY)) >> 4);
    const float lx0 = mem.read_float(map_ee::kClipLimits), lx1 = mem.read_float(map_ee::kClipLimits + 4);
    const float ly0 = mem.read_float(map_ee::kClipLimits + 8), ly1 = mem.read_float(map_ee::kClipLimits + 12);
    const float ax0 = ee_add(gx, x0), ax1 = ee_add(gx, x1), ay0 = ee_add(gy, y0), ay1 = ee_add(gy, y1);
    mem.write_float(kClipMinX, ax0 > lx0 ? lx0 : max0(ax0));
    const bool limited = ax1 > lx1;
    mem.write_float(kClipMaxX, limited ? lx1 : max0(ax1));
    const float u = limited ? lx1 : ly0;
    mem.write_float(kClipMinY, ay0 > u ? u : max0(ay0));
    mem.write_float(kClipMaxY, ay1 > ly1 ? ly1 : max0(ay1));
    mem.write_float(fx::ee::kFarDepth, w1);
    mem.write_float(fx::ee::kNearDepth, w0);
}

}  // namespace mr
