// The mission load sequence's own steps on a booted mission image: the focused unit's choice, the
// training stages' sortie slots, the full-screen sprite and the terrain height under the focus.
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "tests/support/boot_driver_rig.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace mr {
namespace {

using test::BootDriverRig;
using test::StageMap;
using test::StageMapTileType;

// Each test builds a LoadRig, writes the inputs into the boot image b, calls one load step and
// reads the results back by address. The members depend on their order: b is a reference taken
// from rig.game, so rig has to be declared and built first.
struct LoadRig {
    BootDriverRig rig;
    LoadRig() = default;
    explicit LoadRig(test::MissionImageBuilder image) : rig(GameOptions{}, std::move(image)) {}
    BootImage& b = rig.game->boot();
    // The array's base is itself a word in memory, so it is read again on each call; records are
    // 512 bytes apart, which puts unit 2 at base + 0x400.
    std::uint32_t unit(std::uint32_t u) const { return b.read32(world_ee::kUnitArray) + 512 * u; }
    // Group records are 20 bytes apart: the halfword at +0 is the active member count and the word
    // at +4 the address of the focused member.
    std::uint32_t group(std::uint32_t g) const { return b.read32(world_ee::kGroupArray) + 20 * g; }
    // Joins the words at +0x88 and +0x8C into one 64-bit value, the second as the high half, so
    // bit 35 is bit 3 (0x8) of the word at +0x8C. The cast comes before the shift because shifting
    // a 32-bit value by 32 is undefined.
    std::uint64_t flags(std::uint32_t u) const {
        return b.read32(unit(u) + 0x88) | static_cast<std::uint64_t>(b.read32(unit(u) + 0x8C)) << 32;
    }
};

// A member qualifies when its hit points are above zero or its status has 0x200, and the lowest
// such member wins. With hp {-1, 5, 5} and status 0x200 on member 0, unit 0 is taken although it
// is dead. When the active members are all dead, the focus stays and the group's active count
// drops to 0.
TEST(MissionLoad, GroupFocusSelectTakesTheFirstLiveOrFlaggedMember) {
    const struct {
        const char* what;
        std::int16_t active;
        std::uint16_t mask;
        std::int8_t hp[3];
        std::uint32_t status[3];
        std::int32_t focused;  // -1: nothing changed
        std::int16_t active_after;
    } cases[] = {
        {"first dead, second alive", 3, 0, {0, 5, 5}, {0, 0, 0}, 1, 3},
        {"dead but flagged", 3, 0, {-1, 5, 5}, {0x200, 0, 0}, 0, 3},
        {"no active member", 0, 0, {5, 5, 5}, {0, 0, 0}, -1, 0},
        {"masked group", 3, 1, {5, 5, 5}, {0, 0, 0}, -1, 3},
        {"all dead", 2, 0, {0, -3, 0}, {0, 0, 0}, -1, 0},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case, so no focus or flag bit carries over from the case before.
        LoadRig r;
        BootImage& b = r.b;
        b.write16(r.group(0), static_cast<std::uint16_t>(c.active));
        // Bit 0 of the mask stands for group 0: the value 1 in the masked case stops the selection
        // before it changes the focus or the count.
        b.write16(0x3A9400, c.mask);
        // Unit 7 is not one of the three members set up below, so an unchanged focus cannot be
        // mistaken for a new choice.
        b.write16(world_ee::kFocusedUnit, 0x8000 | 7);
        for (std::uint32_t l = 0; l < 3; ++l) {
            // Hit points are a signed byte; the cast keeps the bit pattern, so -3 is stored as
            // 0xFD and has to count as dead.
            b.write8(r.unit(l) + 0x84, static_cast<std::uint8_t>(c.hp[l]));
            b.write32(r.unit(l) + 0x90, c.status[l]);
            b.write32(r.unit(l) + 0x8C, 0x8);  // bit 35 set on every member beforehand
        }
        group_focus_select(b, 0);
        if (c.focused < 0) {
            EXPECT_EQ(b.read16(world_ee::kFocusedUnit), 0x8000 | 7) << c.what;
        } else {
            const auto f = static_cast<std::uint32_t>(c.focused);
            EXPECT_EQ(b.read16(world_ee::kFocusedUnit), 0x8000u | f) << c.what;
            // The group keeps the chosen unit's record address, while the focus word keeps its
            // index with bit 15 set.
            EXPECT_EQ(b.read32(r.group(0) + 4), r.unit(f)) << c.what;
            EXPECT_EQ(b.read16(0x3A8924), 3) << c.what;
            // Bit 35 was set on the three members before the call, so this shows that the
            // selection clears it on the others as well as leaving it on the chosen one.
            for (std::uint32_t l = 0; l < 3; ++l)
                EXPECT_EQ((r.flags(l) >> 35) & 1, l == f ? 1u : 0u) << c.what << " member " << l;
        }
        // Read back as signed 16 bits, the type of the case table; only the case with two dead
        // members changes the count, from 2 to 0.
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(r.group(0))), c.active_after) << c.what;
    }
}

// The flag halfword 0x0010 marks slot 1. That slot gets pilot 0xFF and keeps its suit, while slots
// 0 and 2 get pilots 0 and 1, so the flagged slot does not use up a pilot number.
TEST(MissionLoad, TrainingStageSlotsFollowTheSlotFlags) {
    // Stage 41 + c reads training record c, 0x600 bytes apiece from 0x334BD8.
    const struct {
        std::uint16_t stage;
        // Expected address of the stage's record: stage 45 has index 4, which gives 0x334BD8 +
        // 0x1800 = 0x3363D8.
        std::uint32_t record;
    } cases[] = {{41, 0x334BD8}, {45, 0x334BD8 + 4 * 0x600}, {50, 0x334BD8 + 9 * 0x600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        LoadRig r;
        BootImage& b = r.b;
        constexpr std::uint32_t kTable = 0x380000;
        // The flags are found in two hops: this word points to the table, and the table's word at
        // +0x2C is an offset from the table's own start, here 0x100, to the flag halfword.
        b.write32(0x3A8810, kTable);
        b.write32(kTable + 0x2C, 0x100);
        b.write16(kTable + 0x100, 0x0010);
        b.write16(kEeStageNumber, c.stage);
        // Filler values that differ from the expected results, so a slot byte left alone can be
        // told from one that was written.
        for (std::uint32_t v = 0; v < 3; ++v) {
            b.write8(0x3A8508 + v, 0x55);
            b.write8(0x3A8510 + v, 0x66);
        }
        // A precondition of the set-up below: the first, a middle and the last training stage must
        // all count as chapter 2.
        ASSERT_EQ(chapter_of_mission(b), 2u);
        training_stage_setup(b);
        EXPECT_EQ(b.read8(0x3A8508), 0);
        EXPECT_EQ(b.read8(0x3A8509), 0xFF);
        EXPECT_EQ(b.read8(0x3A850A), 1);
        EXPECT_EQ(b.read8(0x3A8510), 3);
        EXPECT_EQ(b.read8(0x3A8511), 0x66) << "a flagged slot keeps its suit";
        EXPECT_EQ(b.read8(0x3A8512), 0);
        EXPECT_EQ(b.read32(0x3A9524), c.stage - 41u);
        EXPECT_EQ(b.read32(0x3A952C), c.record);
        // The set-up leaves the address of a block whose first 0x60 bytes are zero. The address is
        // checked first, because the loop would otherwise read from address 0.
        const std::uint32_t block = b.read32(0x3A9530);
        ASSERT_NE(block, 0u);
        for (std::uint32_t i = 0; i < 0x60; ++i) ASSERT_EQ(b.read8(block + i), 0) << i;
    }
}

// The four shared models load their files by the name words of their rows (a row without a model
// name loads nothing), and six clones follow: of models 0 and 1, then four of model 3.
TEST(MissionLoad, CommonModelsAndTheirSixClones) {
    // Declared before the routines that record into it, so it is destroyed after them.
    test::InstanceLog log;
    ScopedInstanceRoutines routines(test::recording_instances(log, 3));
    test::CdaArchiveBuilder archive = BootDriverRig::default_archive();
    // Each file's content is its own name plus " bytes", so the text found at a loaded address
    // tells which file was loaded there.
    for (const char* name : {"m0.mdl", "m1.mdl", "a1.anm", "m3.mdl", "s3.mdl"})
        archive.add(name, std::string(name) + " bytes");
    BootDriverRig rig(GameOptions{}, test::MissionImageBuilder{}, archive);
    BootImage& b = rig.game->boot();
    constexpr std::uint32_t kNames = 0x390000;
    // One row per model: model, animation and sub-model name. Row 2 is empty and row 3 skips the
    // animation, which covers a missing name in each position.
    const char* names[4][3] = {
        {"m0.mdl", "", ""}, {"m1.mdl", "a1.anm", ""}, {"", "", ""}, {"m3.mdl", "", "s3.mdl"}};
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t k = 0; k < 3; ++k) {
            // Names sit 64 bytes apart and the pointer rows are 12 bytes each. For row 3, word 2
            // the name goes to 0x390000 + 64 * 11 = 0x3902C0 and its pointer to 0x310C30 + 36 + 8
            // = 0x310C5C.
            const std::uint32_t at = kNames + 64 * (3 * i + k);
            b.write_string(at, names[i][k]);
            // An absent name is a zero pointer, not a pointer to an empty string.
            b.write32(0x310C30 + 12 * i + 4 * k, names[i][k][0] != 0 ? at : 0);
        }
    common_models_setup(b);
    // Start addresses of the block of four models and the block of six clones; both hold instances
    // 328 bytes apart.
    const std::uint32_t a = b.read32(0x3A940C), c = b.read32(0x3A884C);
    ASSERT_EQ(log.created.size(), 4u);
    // Address 0 means that no file was loaded and reads as an empty string, which is what the
    // expectations use for a missing name.
    const auto file = [&b](std::uint32_t at) { return at == 0 ? std::string() : b.read_string(at, 64); };
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Row 2 loads no file but still gets its create call and its place in the block, so model
        // 3 stays at a + 984.
        EXPECT_EQ(log.created[i].instance, a + 328 * i);
        EXPECT_EQ(file(log.created[i].model), names[i][0][0] != 0 ? std::string(names[i][0]) + " bytes" : "");
        EXPECT_EQ(file(log.created[i].animation),
                  names[i][1][0] != 0 ? std::string(names[i][1]) + " bytes" : "");
        EXPECT_EQ(file(log.created[i].sub_model),
                  names[i][2][0] != 0 ? std::string(names[i][2]) + " bytes" : "");
    }
    ASSERT_EQ(log.cloned.size(), 6u);
    // Source model of each clone in the order the clones are made; model 2, the one without files,
    // is not cloned.
    const std::uint32_t sources[6] = {0, 1, 3, 3, 3, 3};
    for (std::uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(log.cloned[k].destination, c + 328 * k) << k;
        EXPECT_EQ(log.cloned[k].source, a + 328 * sources[k]) << k;
    }
}

// The words are filled with values that differ from the expected results, so each check shows a
// write by the init. The free heap is taken just before the call to prove that the temporary
// packet was released.
TEST(MissionLoad, DisplayInitSetsTheFrameWordsFogAndTheSecondClipVolume) {
    LoadRig r;
    BootImage& b = r.b;
    b.write32(0x3A7FC8, 640);
    b.write32(0x3A7FCC, 448);
    for (std::uint32_t i = 0; i < 4; ++i) b.write_float(0x3A73D8 + 4 * i, 4000.0f);
    // Three colour bytes in memory order; read back as a little-endian word they give 0x563412.
    b.write8(0x267920, 0x12);
    b.write8(0x267921, 0x34);
    b.write8(0x267922, 0x56);
    b.write16(0x3A881A, 77);
    b.write16(0x3A9412, 9);
    const std::uint32_t free_before = b.heap.free_bytes();
    mission_display_init(b);
    EXPECT_EQ(b.read32(0x3A8048), 2u);
    for (const std::uint32_t a : {0x3A803Cu, 0x3A8040u, 0x3A8044u}) EXPECT_EQ(b.read32(a), 30u) << std::hex << a;
    EXPECT_EQ(b.read32(0x3A804C), 2u);
    EXPECT_EQ(b.read16(0x3A9412), 0);
    // The top byte is masked off because only the three colour bytes are compared; the same colour
    // has to arrive in both words.
    EXPECT_EQ(b.read32(0x3A9408) & 0xFFFFFF, 0x563412u);
    EXPECT_EQ(b.read32(0x310CA8) & 0xFFFFFF, 0x563412u);
    // This word holds the address of the word just before it.
    EXPECT_EQ(b.read32(0x310D0C), 0x310D08u);
    EXPECT_EQ(b.read16(0x3A9380), 77);
    EXPECT_EQ(b.heap.free_bytes(), free_before) << "the state packet's block goes back";
    EXPECT_NE(b.read32(0x3A893C), 0u);
    // The clip volume of the second call: x from 0 (clamped) to 640 + 2048, depth 0..450.
    EXPECT_EQ(b.read_float(0x23BAB8 + 0x0), 0.0f);
    EXPECT_EQ(b.read_float(0x23BAB8 + 0x10), 2688.0f);
    // The far y edge follows the same pattern as x with half the margin: 448 + 1024 = 1472.
    EXPECT_EQ(b.read_float(0x23BAB8 + 0x14), 1472.0f);
    EXPECT_EQ(b.read_float(0x23BAB8 + 0xC), 0.0f);
    EXPECT_EQ(b.read_float(0x23BAB8 + 0x1C), 450.0f);
}

TEST(MissionLoad, ScreenSpriteTakesTheScreenSize) {
    LoadRig r;
    BootImage& b = r.b;
    b.write32(0x3A7FC8, 640);
    b.write32(0x3A7FCC, 448);
    b.write32(0x3A8014, 0);
    mission_ui_state_init(b);
    constexpr std::uint32_t kSprite = 0x1ED81E0;
    EXPECT_EQ(b.read16(kSprite + 0x08), 640);
    EXPECT_EQ(b.read16(kSprite + 0x0A), 448);
    EXPECT_EQ(b.read8(kSprite + 0x0F), 9);
    EXPECT_EQ(b.read8(kSprite + 0x10), 9) << "log2 448 = 8.81 rounds to 9";
    // The width in fixed point with four fraction bits: 640 becomes 10240.
    EXPECT_EQ(b.read16(kSprite + 0x24), 640 << 4);
    // Bytes in one captured row: pixel format 0 takes 4 bytes a pixel, so 2560.
    EXPECT_EQ(b.read32(0x3A9468), 640u * 4);
}

// The screen capture's bytes per pixel follow the frame buffer's pixel format (32-bit formats 0
// and 1 take 4, the 16-bit format 2 takes 2, any other leaves the words as they were); a row is W
// pixels and the capture block holds H rows.
TEST(MissionLoad, ScreenCaptureRowsFollowThePixelFormat) {
    const struct {
        // For format 5 the expected 7 and 3 are the values stored before the call, so that row
        // proves the words are left as they were.
        std::uint32_t psm, word58, bytes;
    } cases[] = {{0, 0, 4}, {1, 0, 4}, {2, 2, 2}, {5, 7, 3}};
    for (const auto& c : cases) {
        LoadRig r;
        BootImage& b = r.b;
        b.write32(0x3A7FC8, 640);
        b.write32(0x3A7FCC, 448);
        b.write32(0x3A8014, c.psm);
        b.write32(0x3A9458, 7);
        b.write32(0x3A9460, 3);
        mission_ui_state_init(b);
        EXPECT_EQ(b.read32(0x3A9458), c.word58) << c.psm;
        EXPECT_EQ(b.read32(0x3A9460), c.bytes) << c.psm;
        // The row size is worked out from the bytes word even when the format did not set it:
        // format 5 gives 640 * 3 = 1920.
        EXPECT_EQ(b.read32(0x3A9468), 640u * c.bytes) << c.psm;
        // A lower bound, since the block may be larger than the rows need; format 0 needs 448 *
        // 2560 = 1146880 bytes.
        EXPECT_GE(test::heap_size(b, b.read32(0x3A88FC)), 448u * 640u * c.bytes) << c.psm;
    }
}

// A unit that the stage image left held (flag word bit 43) starts the mission free; the flag's
// neighbours stay.
TEST(MissionLoad, UiStateInitFreesEveryHeldUnit) {
    LoadRig r;
    BootImage& b = r.b;
    const std::uint32_t count = b.read16(world_ee::kUnitCount);
    // With a single unit the loops could not show that the init goes past the first record.
    ASSERT_GE(count, 2u);
    // Bits 42 and 44 lie on either side of the held bit, and bit 35 is the focus flag; a mask that
    // is off by one would show up here.
    const std::uint64_t held = 1ull << 43 | 1ull << 42 | 1ull << 44 | 1ull << 35;
    for (std::uint32_t u = 0; u < count; ++u) b.ee().write64(r.unit(u) + 0x88, held);
    mission_ui_state_init(b);
    for (std::uint32_t u = 0; u < count; ++u) EXPECT_EQ(r.flags(u), held & ~(1ull << 43)) << u;
}

// The opening camera: its state, distances and blend, the tactical view's distance from the game's
// constant, and the steering option from bit 0 of the save data's option word (other bits ignored).
TEST(MissionLoad, CameraStartsAtTheOpeningDistanceWithTheSavedSteering) {
    const struct {
        std::uint32_t options;
        // 0xFFFE sets the other fifteen low bits and still gives 0, while 0x8003 gives 1, so bit 0
        // alone decides.
        std::uint16_t steering;
    } cases[] = {{0x0, 0}, {0x1, 1}, {0x2, 0}, {0xFFFE, 0}, {0x8003, 1}};
    for (const auto& c : cases) {
        LoadRig r;
        BootImage& b = r.b;
        b.write32(0x313E50, c.options);
        b.write16(world_ee::kFocusedUnit, 0x8000 | 4);
        // The two distances get different values so that the sources stay apart: the tactical
        // distance must copy this constant, and the camera distance must be overwritten with 40.
        b.write_float(0x3A7534, 123.5f);
        b.write_float(camera_ee::kDistance, 7.0f);
        camera_state_init(b);
        EXPECT_EQ(b.read16(camera_ee::kSteerToggle), c.steering) << std::hex << c.options;
        EXPECT_EQ(b.read16(world_ee::kFocusedUnit), 4) << "the focus keeps its unit, loses bit 15";
        EXPECT_EQ(b.read16(camera_ee::kCameraMode), 2);
        EXPECT_EQ(b.read16(camera_ee::kEffect), 1);
        EXPECT_EQ(b.read_float(camera_ee::kDistance), 40.0f);
        EXPECT_EQ(b.read_float(camera_ee::kView + camera_ee::view::kScreen), 256.0f);
        EXPECT_EQ(b.read_float(camera_ee::kCameraBlend), 1.0f);
        EXPECT_EQ(b.read_float(camera_ee::kTacticalDistance), 123.5f);
        EXPECT_EQ(b.read16(camera_ee::kIdleCounter), 120);
        // A 4 by 4 matrix stored as 16 floats: the diagonal entries are numbers 0, 5, 10 and 15,
        // the multiples of 5.
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(b.read_float(0x310930 + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << "identity at " << i;
    }
}

// The focused unit's position picks the tile, the tile's own height and its type's height are
// added, and the constant at 0x3A7538 goes on top for the camera: 100 + 25 + 2 = 127.
TEST(MissionLoad, FocusHeightLineUsesSixDecimals) {
    // A map whose tile (3, 2) stands 100 high on a tile type 25 high: 125 under (350, 250).
    StageMap map(20, 15);
    map.tile_types = {StageMapTileType::flat(0), StageMapTileType::flat(25)};
    map.tile(3, 2) = {1, 0, 100, {}};
    test::MissionImageBuilder image;
    image.terrain_map(map);
    LoadRig r(std::move(image));
    BootImage& b = r.b;
    b.write16(world_ee::kFocusedUnit, 0x8000 | 1);
    // Both coordinates are exact in binary floating point, so the six decimals in the line carry
    // no rounding.
    b.write_float(r.unit(1) + 0x0, 350.5f);
    b.write_float(r.unit(1) + 0x8, 250.25f);
    b.write_float(0x3A7538, 2.0f);
    // Taken after the inputs are written and before the measurement, so any later difference comes
    // from the call.
    const std::vector<std::uint8_t> before = b.ee_ram;
    focus_height_measure(b);
    EXPECT_EQ(r.rig.game->boot_log().lines.back(),
              "camera: focused unit 1 at (350.500000, 250.250000), terrain height 125.000000 (FUN_00169640 / "
              "FUN_0016f3f0)");
    EXPECT_EQ(b.read_float(0x3108F4), 127.0f);
    // The temporary mission changed nothing but the camera's height.
    std::vector<std::uint8_t> after = b.ee_ram;
    // Puts the old camera height back byte by byte, so the comparison below covers the whole of
    // memory except those four bytes.
    for (std::uint32_t i = 0; i < 4; ++i) after[0x3108F4 + i] = before[0x3108F4 + i];
    // Compared inside EXPECT_TRUE, so a mismatch reports false without printing the two memory
    // images.
    EXPECT_TRUE(after == before);
}

}  // namespace
}  // namespace mr
