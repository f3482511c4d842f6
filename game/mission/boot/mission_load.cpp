// The mission load sequence and its own fixed steps. Every EE access goes through the BootImage's
// range-checked EE RAM.
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/machine/frame_words.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/sim_stages.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kCameraHeightOffset = 0x3A7538;  // f32 (read)
constexpr std::uint32_t kCameraState = damage_ee::kHitIndicator;         // u16
constexpr std::uint32_t kUnitFlags = 0x88;   // u64
constexpr std::uint32_t kUnitHp = 0x84;      // s8
constexpr std::uint32_t kUnitStatus = 0x90;  // u32, bit 9 keeps a member selectable
constexpr std::uint32_t kUnitX = 0x0;        // f32
constexpr std::uint32_t kUnitZ = 0x8;        // f32
constexpr std::uint32_t kGroupActive = 0x0;  // s16
constexpr std::uint32_t kGroupLeader = 0x4;  // u32: the focused member's record
// Within a group at most one member carries this bit after group_focus_select, which clears it on
// all three before setting it on one.
constexpr std::uint64_t kFocusFlag = 1ull << 35;

// The training stages' block (stages 41..50).
constexpr std::uint32_t kTrainingWordA = 0x3A9528;
// Holds the stage number less 41, so stages 41 to 50 are stored as 0 to 9.
constexpr std::uint32_t kTrainingStage = 0x3A9524;
constexpr std::uint32_t kTrainingRecord = 0x3A952C;
constexpr std::uint32_t kTrainingRecords = 0x334BD8;
constexpr std::uint32_t kTrainingRecordSize = 0x600;
constexpr std::uint32_t kTrainingBlock = 0x3A9530;
constexpr std::uint32_t kStageSlotFlags = 0x2C;  // s32 of the StageTable: offset of the u16 slot flags

// Display words.
constexpr std::uint32_t kDisplayFlag = 0x3A8818;  // u16
constexpr std::uint32_t kFogCopy = 0x3A9408;    // three bytes
constexpr std::uint32_t kListWords = fx::ee::kLightLimit;  // u16 8 (the lights listed), u16 0, u32 0, u32 -> +4

// Holds the address of the four shared instances. kModelClones holds the address of the block
// cloned from them.
constexpr std::uint32_t kCommonModels = 0x3A940C;
constexpr std::uint32_t kCommonModelNames = 0x310C30;  // four rows of three name words
constexpr std::uint32_t kModelClones = 0x3A884C;
constexpr std::uint32_t kInstanceSize = 328;

constexpr std::uint32_t kScreenSprite = 0x1ED81E0;  // 56-byte Sprite record

// Six decimals of any finite float fit the buffer: the largest has 39 digits before the point,
// which makes 47 characters with the sign, the point and the decimals.
std::string fixed6(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    return text;
}

// The argument is the address of the name itself, already read from its table by the caller. Zero
// means no name and gives asset 0 without a load.
std::uint32_t load_named_at(BootImage& b, std::uint32_t name_word) {
    return name_word == 0 ? 0 : b.load_asset(b.read_string(name_word, 256));
}

}  // namespace

// Sets the frame, fog, light list and clip defaults. It reads the screen size and the route view's
// fog colour, so those must be in place before the mission load starts.
void mission_display_init(BootImage& b) {
    b.write16(kDisplayFlag, 1);
    b.write32(kEeFrameStep, 2);
    b.write32(0x3A803C, 30);
    b.write32(0x3A804C, 2);
    b.write32(0x3A8040, 30);
    b.write32(0x3A8044, 30);
    for (std::uint32_t i = 0; i < 3; ++i) b.write8(kFogCopy + i, b.read8(route_view_ee::kFogColour + i));
    b.write16(sim_ee::kMissionMode, 0);
    b.write16(kListWords, 8);
    // The list starts empty: the word at +8 points at the word at +4, which is cleared.
    b.write32(kListWords + 8, kListWords + 4);
    b.write32(kListWords + 4, 0);
    b.write16(kListWords + 2, 0);
    // The map's fog colour must be copied before the packet below is built, because the FOGCOL
    // value is read back from this copy. The mask there drops the byte that follows the three
    // colour bytes.
    for (std::uint32_t i = 0; i < 3; ++i)
        b.write8(map_ee::kFogColour + i, b.read8(route_view_ee::kFogColour + i));

    const std::uint32_t p = packet_alloc(b, 0x80);
    b.write32(route_view_ee::kStatePacket, p);
    b.write32(p + kPacketWrite, b.read32(p + kPacketWrite) + 32);
    packet_add_reg(b, p, 0x3B, 0x8000008080ull);                          // TEXA
    packet_add_reg(b, p, 0x3D, b.read32(map_ee::kFogColour) & 0xFFFFFF);  // FOGCOL
    packet_add_reg(b, p, 0x49, 0);                                        // PABE
    packet_add_reg(b, p, 0x46, 1);                                        // COLCLAMP
    // Sealing returns the new write position, which replaces the one in the packet.
    b.write32(p + kPacketWrite, packet_seal(b, b.read32(p + kPacketStart), b.read32(p + kPacketWrite), 1));
    b.heap.free(p);

    const auto w = static_cast<std::int32_t>(b.read32(kScreenWidth));
    const auto h = static_cast<std::int32_t>(b.read32(kScreenLines));
    set_clip_volume(b, -512, w + 512, -256, h + 256, 0, 1024);
    set_clip_volume(b, -2048, w + 2048, -1024, h + 1024, 0, 450);
    b.write16(stage_ee::kFieldHalfCopy, b.read16(stage_ee::kFieldHalf));
}

// Moves the focus to the first selectable member of group g. Nothing changes when the group is
// inactive or its bit in the group mask is set. The unit and group arrays must exist, so
// mission_load calls this after object_init.
void group_focus_select(BootImage& b, std::int32_t g) {
    const std::uint32_t group = b.read32(world_ee::kGroupArray) + kGroupBytes * static_cast<std::uint32_t>(g);
    if (static_cast<std::int16_t>(b.read16(group + kGroupActive)) <= 0) return;
    if ((b.read16(squad_ee::kGroupMask) >> g & 1) != 0) return;
    // The squad is recorded before a member is found, so it stays selected even when the search
    // below finds nobody.
    b.write16(ee_sound::kSelectedSquad, static_cast<std::uint32_t>(g));
    const std::uint32_t units = b.read32(world_ee::kUnitArray);
    // Groups own three consecutive units each, so member 1 of group 2 is unit 7.
    const auto unit_at = [&](std::uint32_t l) {
        return units + (3 * static_cast<std::uint32_t>(g) + l) * kUnitBytes;
    };
    for (std::uint32_t l = 0; l < 3; ++l)
        b.ee().write64(unit_at(l) + kUnitFlags, b.ee().read64(unit_at(l) + kUnitFlags) & ~kFocusFlag);
    for (std::uint32_t l = 0; l < 3; ++l) {
        const std::uint32_t u = unit_at(l);
        // A member is passed over when its hit points are zero or less and bit 9 of its status is
        // clear. The byte is signed, so 0xFF counts as -1. With bit 9 set the hit points do not
        // matter.
        if ((b.read32(u + kUnitStatus) & 0x200) == 0 && static_cast<std::int8_t>(b.read8(u + kUnitHp)) <= 0)
            continue;
        const std::uint32_t index = 3 * static_cast<std::uint32_t>(g) + l;
        // Bit 15 is a separate flag and is kept; the unit index replaces the low 15 bits.
        b.write16(world_ee::kFocusedUnit, (b.read16(world_ee::kFocusedUnit) & 0x8000) | index);
        b.ee().write64(u + kUnitFlags, b.ee().read64(u + kUnitFlags) | kFocusFlag);
        b.write32(group + kGroupLeader, u);
        b.write16(kCameraState, 3);
        return;
    }
    // With no selectable member the group is made inactive, so a later call for it returns at the
    // first check. The focused unit word keeps its old value, though the three focus flags are
    // already cleared.
    b.write16(group + kGroupActive, 0);
}

// Creates four shared instances from a table of names and then clones six more from them. The
// clones come second because each one needs its source instance finished.
void common_models_setup(BootImage& b) {
    const std::uint32_t a = b.alloc(4 * kInstanceSize, 16, 136);
    b.write32(kCommonModels, a);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t row = kCommonModelNames + 12 * i;
        // The first name decides the whole row. If it is zero, the other two names are not looked
        // up, and the instance is still created with model, animation and sub-model all 0.
        const std::uint32_t first = b.read32(row);
        InstanceCreate call;
        call.instance = a + kInstanceSize * i;
        call.model = load_named_at(b, first);
        call.animation = first == 0 ? 0 : load_named_at(b, b.read32(row + 4));
        call.sub_model = first == 0 ? 0 : load_named_at(b, b.read32(row + 8));
        instance_create(b, call);  // the all-zero matrix counts as none
    }
    const std::uint32_t c = b.alloc(10 * kInstanceSize, 16, 136);
    b.write32(kModelClones, c);
    // Entry k names the shared instance that clone k copies: the last four clones all come from
    // instance 3, and instance 2 is not cloned. The block has room for ten instances, and this
    // loop fills the first six.
    const std::uint32_t sources[6] = {0, 1, 3, 3, 3, 3};
    for (std::uint32_t k = 0; k < 6; ++k) {
        InstanceClone call;
        call.destination = c + kInstanceSize * k;
        call.source = a + kInstanceSize * sources[k];
        instance_clone(b, call);
    }
}

// Resets the camera for a new mission. It must run before focus_height_measure, since it clears
// the target height which that function then fills in.
void camera_state_init(BootImage& b) {
    using namespace camera_ee;
    b.write16(kCameraMode, 2);
    b.write16(kEffect, 1);
    // Clears the flag in bit 15, which group_focus_select preserves, and keeps the index of the
    // unit chosen there.
    b.write16(world_ee::kFocusedUnit, b.read16(world_ee::kFocusedUnit) & 0x7FFF);
    // Writes a 4 by 4 identity matrix, with the ones at byte offsets 0, 20, 40 and 60.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) b.write_float(0x310930 + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
    b.write32(0x3108F0, 0);
    b.write_float(kDistance, 40.0f);
    b.write_float(kView + view::kScreen, 256.0f);
    b.write_float(kCameraBlend, 1.0f);
    for (const std::uint32_t f : {view::kRoll, view::kYaw, view::kPitch, view::kZ, view::kY, view::kX})
        b.write32(kView + f, 0);
    // Clears every word from 0x310994 down to kModeValue, both ends included.
    for (std::uint32_t a = 0x310994; a >= kModeValue; a -= 4) b.write32(a, 0);
    for (const std::uint32_t a : {kRoll, kYaw, kPitch, 0x3108F8u, kTargetHeight}) b.write32(a, 0);
    b.write16(kIdleCounter, 120);
    b.write32(kView + view::kMode, 0);
    b.write32(kTacticalDistance, b.read32(0x3A7534));
    b.write32(kLastModeTactical, 0);
    // Takes bit 0 of the option word, which the mask applied earlier in mission_load leaves
    // untouched.
    b.write16(kSteerToggle, b.read16(ee_sound::kOptionWord) & 1);
    b.write16(world_ee::kFocusA, 0xFFFF);
    b.write16(0x3A87B4, 0xFFFF);
    b.write16(0x3A87B6, 0xFFFF);
    b.write8(world_ee::kFocusByte, 0xFF);
    b.write32(0x2C1304, 0x1ED81A0);
    b.write32(0x2C1308, 0x1ED81B0);
    b.write32(0x2C1314, 0x3A8060);
    b.write32(0x2C1300, 0x1ED81C0);
}

// Resets the mission's interface words and allocates its packets and buffers. It walks the unit
// array, so object_init must have run, and it takes the screen size as nonzero because of the
// logarithms below.
void mission_ui_state_init(BootImage& b) {
    const std::uint32_t w = b.read32(kScreenWidth);
    const std::uint32_t h = b.read32(kScreenLines);
    b.write16(0x3A9516, 0);
    b.write16(0x3A9514, 0xFFFF);
    b.write32(0x3A9510, 0xFFFFFFFF);
    b.write16(0x3A888C, 5);
    b.write16(0x3A8890, 0xFFFF);
    b.write16(0x3A8898, 20);
    b.write_float(0x3A889C, 1.0f);
    b.write8(0x3A88A0, 0x80);
    b.write16(0x3A9438, 0);
    b.write16(0x3A88A8, 0xFFFF);
    b.write16(0x3A88B0, 2);
    b.write16(0x3A88C4, 1);
    b.write16(0x3A8894, 0);
    b.write8(0x3A88A1, 0x80);
    b.write8(0x3A88A2, 0x80);
    b.write16(0x3A88A4, 0);
    for (const std::uint32_t a : {0x3A944Cu, 0x3A9448u, 0x3A9444u, 0x3A9440u, 0x3A9434u, 0x3A943Cu})
        b.write32(a, 0);
    for (const std::uint32_t a : {0x3A88ACu, 0x3A88B4u, 0x3A88BCu, 0x3A88C0u, 0x3A88C8u}) b.write16(a, 0);
    b.write16(0x3A88B8, 1);

    // The record is cleared first, so the fields not set below are zero.
    for (std::uint32_t i = 0; i < 56; ++i) b.write8(kScreenSprite + i, 0);
    b.write16(kScreenSprite + 0x08, w);
    b.write16(kScreenSprite + 0x0A, h);
    b.write16(kScreenSprite + 0x0C, 16);
    b.write8(kScreenSprite + 0x0E, b.read8(object_ee::kFramePsm));
    // The size is stored as a power of two, rounded to the nearest exponent: 512 gives 9, and 640
    // gives 9.32 and is also stored as 9. The true width and height are in the fields above.
    b.write8(kScreenSprite + 0x0F,
             static_cast<std::uint32_t>(std::lround(std::log2(static_cast<double>(w)))));
    b.write8(kScreenSprite + 0x10,
             static_cast<std::uint32_t>(std::lround(std::log2(static_cast<double>(h)))));
    b.write16(kScreenSprite + 0x12, 0x1022);
    b.write16(kScreenSprite + 0x24, w << 4);
    b.write16(kScreenSprite + 0x26, h << 4);
    b.write_float(kScreenSprite + 0x28, 1.0f);
    b.write_float(kScreenSprite + 0x2C, 1.0f);
    for (std::uint32_t i = 0x34; i < 0x38; ++i) b.write8(kScreenSprite + i, 0x80);

    b.write32(0x3A9450, packet_alloc(b, 368));
    b.write16(stage_tables_ee::kHudWord, 0);
    b.write16(flow_ee::kFlashState, 0);
    b.write8(flow_ee::kWindowState, 0);
    b.write16(flow_ee::kRadioRequest, 0xFFFF);

    // Formats 0 and 1 take 4 bytes a pixel and format 2 takes 2. Any other format leaves both
    // words as they were, and the buffer size below is then worked out from the old value.
    const auto m = static_cast<std::int32_t>(b.read32(object_ee::kFramePsm));
    if (m == 0 || m == 1) {
        b.write32(0x3A9458, 0);
        b.write32(0x3A9460, 4);
    } else if (m == 2) {
        b.write32(0x3A9460, 2);
        b.write32(0x3A9458, 2);
    }
    // Bytes in one screen row, read back for the allocation that follows. At 640 by 448 with 4
    // bytes a pixel, a row is 2560 bytes and the buffer 1146880.
    b.write32(0x3A9468, b.read32(0x3A9460) * w);
    b.write32(flow_ee::kCaptureValue, b.alloc(h * b.read32(0x3A9468), 16, 137));

    const std::uint32_t s = b.alloc_zeroed(8, 16, 12);
    b.write32(s, packet_alloc(b, 9808));
    b.write16(s + 4, 300);
    b.write32(0x3A942C, s);
    b.write32(0x3A9430, 0);

    // Clears bit 15 in four halfwords that lie 16 bytes apart and keeps their lower bits.
    for (std::uint32_t i = 0; i < 4; ++i) b.write16(0x310D2C + 16 * i, b.read16(0x310D2C + 16 * i) & 0x7FFF);
    for (std::uint32_t i = 0; i < 16; ++i) b.write8(0x1ED81D0 + i, 0);
    b.write16(0x3A8860, 1);
    b.write16(kCameraState, 3);
    boot_log_note(b, "FUN_0015f440 -> FUN_00118078(0, 0): sound channel stop (no audio in the boot)");

    b.write32(flow_ee::kBgmTrack, 0xFFFFFFFF);
    b.write32(0x3A938C, 0xFFFFFFFF);
    b.write32(flow_ee::kBgmState, 0);
    b.write32(0x3A939C, 0);
    b.write32(flow_ee::kEventStep, 0);
    // A block left in this word is freed before the new one is allocated at the end, so the two
    // are not held at once. The word must therefore be zero or a live heap address on entry.
    if (b.read32(0x3A8798) != 0) {
        b.heap.free(b.read32(0x3A8798));
        b.write32(0x3A8798, 0);
    }
    b.write32(kEventState, 0);
    const std::uint32_t units = b.read32(world_ee::kUnitArray);
    // Clears bit 43 in the flags of every unit, leaving the other bits alone. With no units
    // nothing is written.
    for (std::uint32_t i = 0; i < b.read16(world_ee::kUnitCount); ++i)
        b.ee().write64(units + kUnitBytes * i + kUnitFlags,
                b.ee().read64(units + kUnitBytes * i + kUnitFlags) & ~(1ull << 43));
    b.write32(flow_ee::kEventStep, 0xFFFFFFFF);
    b.write32(0x3A8798, b.alloc_zeroed(0xACD0, 16, 132));
}

// Sets up the training stage's words and picks the pilots and suits of its three slots. The stage
// number must be 41 to 50, since the index derived from it is not checked: stage 43 gives 2 and
// the record at 0x334BD8 + 2 * 0x600 = 0x3357D8.
void training_stage_setup(BootImage& b) {
    const std::uint32_t c =
        static_cast<std::uint32_t>(static_cast<std::int16_t>(b.read16(kEeStageNumber)) - 41);
    b.write32(kTrainingWordA, 0);
    b.write32(kTrainingStage, c);
    b.write32(kTrainingRecord, kTrainingRecords + c * kTrainingRecordSize);
    b.write32(kTrainingBlock, b.alloc_zeroed(0x60, 16, 140));
    const std::uint32_t table = b.read32(roster_ee::kStageTableWord);
    const std::uint16_t flags = b.read16(stage_table_part(b, table, kStageSlotFlags, 2).base());
    for (std::uint32_t v = 0; v < 3; ++v) {
        // Each slot has its flag four bits above the last, at bits 0, 4 and 8. A set flag writes
        // 0xFF as the pilot and leaves the suit byte alone. With flags of 0x0010, slot 0 gets
        // pilot 0 and suit 3, slot 1 gets 0xFF, and slot 2 gets pilot 1 and suit 0.
        if ((flags >> (4 * v) & 1) != 0) {
            b.write8(pilot_ee::kSortiePilots + v, 0xFF);
        } else {
            b.write8(pilot_ee::kSortiePilots + v, v == 0 ? 0 : 1);
            b.write8(pilot_ee::kSortieSuits + v, v == 0 ? 3 : 0);
        }
    }
}

// Finds the ground height under the focused unit and stores it, with the camera's offset added, as
// the camera's target height. The map, the units and the focus must be ready by then.
void focus_height_measure(BootImage& b) {
    const std::uint32_t u = b.read16(world_ee::kFocusedUnit) & 0x7FFF;
    const std::uint32_t unit = b.read32(world_ee::kUnitArray) + u * kUnitBytes;
    const float x = b.read_float(unit + kUnitX);
    const float z = b.read_float(unit + kUnitZ);
    float height = 0;
    {
        // The height comes from the simulation's own ground query, so a temporary world is built
        // on a copy of EE RAM. The scope drops all three objects before the result is written, the
        // simulation first because it was declared last.
        const EeRam ram = copy_ee_ram(b);
        World world = import_world(ram);
        Simulation sim(world, ram);
        height = sim.ground_height(x, z);
    }
    b.write_float(camera_ee::kTargetHeight, ee_add(height, b.read_float(kCameraHeightOffset)));
    boot_log_line(b, "camera: focused unit " + std::to_string(u) + " at (" + fixed6(x) + ", " + fixed6(z) +
                         "), terrain height " + fixed6(height) + " (FUN_00169640 / FUN_0016f3f0)");
}

// The static is created on the first call and every caller gets the same object, so a routine set
// through this reference stays in place for later missions.
MissionLoadPcRoutines& mission_load_pc_routines() {
    static MissionLoadPcRoutines routines;
    return routines;
}

// Runs the load steps in a fixed order, each relying on EE state that earlier ones left. A full
// heap surfaces as an exception, after which mission_boot may restore the EE image and call this
// again, so a step must not depend on state outside that image being rolled back.
void mission_load(BootImage& b) {
    mission_display_init(b);
    stage_textures_upload(b, b.read32(roster_ee::kStageTableWord));
    b.write32(shot_ee::kStageBundle, b.load_asset(b.read_string(kStageBundleName, 256)));
    map_build(b);
    object_init(b);
    stage_tables(b, b.read32(roster_ee::kStageTableWord));
    // Writing the whole halfword also clears bit 15, which group_focus_select would keep. Unit 0
    // remains the focused unit if group 0 has no selectable member.
    b.write16(world_ee::kFocusedUnit, 0);
    group_focus_select(b, 0);
    for (std::uint32_t i = 0; i < 4; ++i) b.write16(input_ee::kSecondStickLocks + 2 * i, 0);
    // The mask clears bits 10, 12, 13 and 14 of the option word and keeps the rest.
    b.write32(ee_sound::kOptionWord, b.read32(ee_sound::kOptionWord) & 0xFFFF8BFF);
    common_models_setup(b);

    if (chapter_of_mission(b) == 2) training_stage_setup(b);

    ai_setup(b);
    camera_state_init(b);
    hud_build(b);
    mission_ui_state_init(b);

    // Comes after camera_state_init, which would otherwise reset the height measured here to zero.
    focus_height_measure(b);

    // The dump runs last so that it sees the finished load. Without an installed routine, a note
    // is logged if a dump folder was named, and otherwise nothing happens.
    if (const auto& dump = mission_load_pc_routines().write_mission_dump)
        dump(b);
    else if (!b.mission_dump_folder.empty())
        boot_log_note_once(b, hook_not_installed("write_mission_dump", "no mission dump is written"));
}

}  // namespace mr
