// A mission's end, its restart in place and the scene teardown: which image comes back, what the
// mission carries into it, and the notes they leave.
#include "game/frontend/campaign.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "tests/support/boot_driver_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mr {
namespace {

using test::BootDriverRig;

constexpr std::uint32_t kMarker = 0x300000;             // a word only the images differ in
constexpr std::uint32_t kSetupType = 0x3A82F8;          // its low byte: the stage set-up type
constexpr std::uint32_t kCampaignWord = 0x3A82F0;       // one of the nine state words
constexpr std::uint32_t kSetupCounter = 0x3A830C;       // the set-up counter byte, then the type byte
constexpr std::uint32_t kSaveByte = 0x313D40;           // inside the save data
constexpr std::uint32_t kTableByte = 0x333000 + 0x400;  // inside the stage and record tables
constexpr std::uint32_t kCarryByte = 0x2C5000 + 100;
constexpr std::uint32_t kCarryWord = 0x3A80E8;
const std::string kTeardownNote =
    "mission scene teardown by image restore + carry-over (FUN_0016dc70 / FUN_00185060 / FUN_00123478 not "
    "translated)";

// A rig with a front-end image (marker 0xA) and, when asked, a stage image (marker 0xB), booted
// from the stage image's memory with the set-up type byte given.
struct EndRig {
    BootDriverRig rig;
    Game& game = *rig.game;
    std::uint32_t code = 0;

    EndRig(std::uint8_t setup_type, bool stage_image) {
        BootImage& b = game.boot();
        b.write32(kMarker, 0xA);
        b.write8(kSetupCounter, 7);
        game.pre_stage_image() = b.ee_ram;
        b.write32(kMarker, 0xB);
        b.write8(kSetupCounter, 8);
        b.write8(kSetupType, setup_type);
        if (stage_image) game.post_stage_image() = b.ee_ram;
        game.mission_boot(0);
        game.simulation_frame = [this](Simulation&) { return std::exchange(code, 0u); };
    }

    Simulation& sim() { return *game.mission(); }
    // Runs one mission frame that returns `exit`, first writing through the mission's memory.
    void end_with(std::uint32_t exit, const std::function<void(SimMemory&)>& writes = {}) {
        SimMemory mem = sim().memory();
        if (writes) writes(mem);
        code = exit;
        game.tick();
    }
    bool noted(const std::string& text) const {
        return std::count(game.notes().begin(), game.notes().end(), text) > 0;
    }
};

TEST(MissionEnd, ExitCodeAndSetUpTypeChooseTheImage) {
    const struct {
        std::uint32_t code;
        std::uint8_t setup_type;
        bool stage_image;
        std::uint32_t marker;  // which image came back
        bool images_kept;
    } cases[] = {
        {5, 2, true, 0xB, true},    // failed: back to the stage set-up
        {1, 2, true, 0xB, true},    // quit: likewise
        {5, 3, true, 0xA, false},   // set-up type 3 never goes back to the stage image
        {4, 2, true, 0xA, false},   // cleared
        {6, 2, true, 0xA, false},   // any other code
        {1, 2, false, 0xA, false},  // no stage image: the front end's
    };
    for (const auto& c : cases) {
        EndRig r(c.setup_type, c.stage_image);
        ASSERT_NE(r.game.mission(), nullptr);
        r.end_with(c.code);
        const std::string at = "code " + std::to_string(c.code) + " type " + std::to_string(c.setup_type);
        EXPECT_EQ(r.game.mission(), nullptr) << at;
        EXPECT_EQ(r.game.phase(), kPhaseCampaign) << at;
        EXPECT_EQ(r.game.boot().read32(kMarker), c.marker) << at;
        EXPECT_EQ(!r.game.pre_stage_image().empty(), c.images_kept) << at;
        EXPECT_EQ(!r.game.post_stage_image().empty(), c.images_kept && c.stage_image) << at;
        EXPECT_TRUE(r.noted(kTeardownNote)) << at;
    }
}

TEST(MissionEnd, TheMissionsSaveDataTablesStateWordsAndCarryOverComeAlong) {
    EndRig r(2, true);
    const auto pilot_offset = 17u;
    r.sim().world().pilot_arrays[pilot_offset] = 0x5A;  // a typed record inside the save data
    r.end_with(4, [](SimMemory& mem) {
        mem.write8(kSaveByte, 0x11);
        mem.write8(kTableByte, 0x22);
        mem.write32(kCampaignWord, 0x00330044);
        mem.write8(kSetupCounter, 99);     // the counter keeps the image's value
        mem.write8(kSetupCounter + 1, 6);  // the rest of its word is carried
        mem.write8(kCarryByte, 0x33);
        mem.write32(kCarryWord, 0xCAFEF00D);
    });
    const BootImage& b = r.game.boot();
    EXPECT_EQ(b.read32(kMarker), 0xAu);
    EXPECT_EQ(b.read8(kSaveByte), 0x11);
    EXPECT_EQ(b.read8(world_ee::kPilotArrays + pilot_offset), 0x5A);
    EXPECT_EQ(b.read8(kTableByte), 0x22);
    EXPECT_EQ(b.read32(kCampaignWord), 0x00330044u);
    EXPECT_EQ(b.read8(kSetupCounter), 7) << "the front-end image's counter";
    EXPECT_EQ(b.read8(kSetupCounter + 1), 6);
    EXPECT_EQ(b.read8(kCarryByte), 0x33);
    EXPECT_EQ(b.read32(kCarryWord), 0xCAFEF00Du);
}

// The game's generator runs on across missions: a mission's end hands the state its ticks left (the
// World's record) to the front end, whose draws go on from it, and the next mission starts from
// where the front end left it; its end hands on its own state again.
TEST(MissionEnd, TheGeneratorRunsOnFromOneMissionIntoTheNext) {
    EndRig r(2, true);
    BootImage& b = r.game.boot();
    r.sim().world().rng_seed = 0x2468ACE1;
    r.end_with(4);
    ASSERT_EQ(r.game.mission(), nullptr);
    EXPECT_EQ(b.read32(world_ee::kRngSeed), 0x2468ACE1u);
    b.random(10);  // a front-end draw between the missions
    const std::uint32_t before_second = 0x2468ACE1u * 7 + 5;
    EXPECT_EQ(b.read32(world_ee::kRngSeed), before_second);

    r.game.mission_boot(0);
    ASSERT_NE(r.game.mission(), nullptr);
    EXPECT_EQ(r.sim().seed, before_second);
    r.sim().world().rng_seed = 0x13579BDF;
    r.end_with(4);
    EXPECT_EQ(b.read32(world_ee::kRngSeed), 0x13579BDFu);
}

TEST(MissionEnd, NotPortedReportsBecomeNotesInTextOrder) {
    EndRig r(2, true);
    r.sim().report_not_ported("zeta routine", 3);
    r.sim().report_not_ported("alpha routine", 1);
    r.sim().report_not_ported("zeta routine", 4);
    r.end_with(5);
    std::vector<std::string> unsupported;
    for (const std::string& n : r.game.notes())
        if (n.starts_with("mission unsupported: ")) unsupported.push_back(n);
    EXPECT_EQ(unsupported, (std::vector<std::string>{"mission unsupported: alpha routine x1",
                                                     "mission unsupported: zeta routine x2"}));
}

TEST(MissionEnd, TeardownWithoutAFrontEndImageChangesNothing) {
    BootDriverRig rig;
    Game& game = *rig.game;
    const std::vector<std::uint8_t> before = game.boot().ee_ram;
    game.scene_teardown(1);
    EXPECT_EQ(game.boot().ee_ram, before);
    EXPECT_TRUE(game.notes().empty());
}

TEST(MissionEnd, TwoTeardownsNoteOnceAndCarryTheFrontEndsOwnState) {
    BootDriverRig rig;
    Game& game = *rig.game;
    BootImage& b = game.boot();
    b.write32(kMarker, 0xA);
    game.pre_stage_image() = b.ee_ram;
    b.write32(kMarker, 0xB);
    b.write8(kSaveByte, 0x44);
    game.scene_teardown(0);
    EXPECT_EQ(b.read32(kMarker), 0xAu);
    EXPECT_EQ(b.read8(kSaveByte), 0x44) << "without a mission the BootImage's own save data is carried";
    EXPECT_TRUE(game.pre_stage_image().empty());
    game.pre_stage_image() = b.ee_ram;
    game.scene_teardown(0);
    EXPECT_EQ(std::count(game.notes().begin(), game.notes().end(), kTeardownNote), 1);
}

TEST(MissionEnd, RestartKeepsTheMissionsSaveDataAndTheBootsStateWords) {
    EndRig r(2, true);
    BootImage& b = r.game.boot();
    // The state words as the last boot left them in the BootImage: neither the mission's nor those
    // of the image the boot started from.
    const std::uint32_t boot_campaign_word = 0x0B0B0B0B;
    b.write32(kCampaignWord, boot_campaign_word);
    r.end_with(2, [](SimMemory& mem) {
        mem.write8(kEeFailureCount, 3);  // read after the boot, from the carried save data
        mem.write8(kSaveByte, 0x66);
        mem.write32(kCampaignWord, 0x12345678);
        mem.write8(kCarryByte, 0x77);
    });
    ASSERT_NE(r.game.mission(), nullptr);
    EXPECT_EQ(r.game.phase(), kPhaseMission);
    EXPECT_EQ(r.game.restart_count(), 1);
    EXPECT_EQ(r.game.boot_count(), 2);
    EXPECT_EQ(b.read8(kSaveByte), 0x66) << "the mission's save data";
    EXPECT_EQ(b.read32(kCampaignWord), boot_campaign_word) << "the state words of the last boot";
    EXPECT_EQ(b.read8(kCarryByte), 0x77);
    EXPECT_EQ(b.read32(kMarker), 0xBu) << "the image the boot found";
    EXPECT_EQ(r.game.messages().back(), "mission restarted in place (1): retry count 3");
    EXPECT_FALSE(r.noted(kTeardownNote));
}

// The end puts the mission's saved pilot ranks, alt flags and bands back into the roster records
// of the restored image, when that image has a roster.
TEST(MissionEnd, TheMissionsPilotTablesGoBackIntoTheRoster) {
    constexpr std::uint32_t kRoster = 0x1F80000;
    for (const bool roster : {true, false}) {
        SCOPED_TRACE(roster);
        EndRig r(2, true);
        std::vector<std::uint8_t>& image = r.game.pre_stage_image();
        const auto put32 = [&image](std::uint32_t at, std::uint32_t v) {
            for (std::uint32_t i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(roster_ee::kRosterWord, roster ? kRoster : 0);
        put32(kRoster + 3 * roster_ee::kRecordSize, 0xABCD0000u);
        r.end_with(4, [](SimMemory& mem) {
            mem.write8(roster_ee::kSavedRank + 3, 12);
            mem.write8(roster_ee::kSavedAlt + 3, 1);
            mem.write8(roster_ee::kSavedBand + 3, 5);
        });
        const BootImage& b = r.game.boot();
        EXPECT_EQ(b.read32(kMarker), 0xAu);
        // Rank 12 in the low byte, the alt flag 0x100, band 5 from bit 10.
        EXPECT_EQ(b.read32(kRoster + 3 * roster_ee::kRecordSize),
                  roster ? 0xABCD0000u | 5u << 10 | 0x100u | 12u : 0xABCD0000u);
    }
}

// The collect hands the mission's pending sound requests, with the stops it adds, and its stream
// slots to the Game: the driver hears the mission's sound stop, and the next mission's streams
// start from the slots as this one left them.
TEST(MissionEnd, TheCollectHandsTheMissionsSoundToTheGame) {
    EndRig r(2, true);
    SoundRequest pending;
    pending.kind = 0x77;
    pending.id = 1234;
    r.sim().sound_requests.push_back(pending);
    r.sim().stream_slots[2].active = 1;
    r.sim().stream_slots[2].entry = 17;
    r.sim().stream_slots[2].state = 0x200;
    r.game.sound_requests().clear();
    std::vector<std::uint8_t> block;
    r.game.carry_over_collect(block);
    EXPECT_TRUE(r.sim().sound_requests.empty());
    const std::vector<SoundRequest>& sent = r.game.sound_requests();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const SoundRequest& q) { return q.kind == 0x77 && q.id == 1234; }),
              1);
    EXPECT_GT(sent.size(), 1u) << "the stops of the mission's sound";
    EXPECT_EQ(r.game.stream_slots()[2].active, 1u);
    EXPECT_EQ(r.game.stream_slots()[2].entry, r.sim().stream_slots[2].entry);
    EXPECT_EQ(r.game.stream_slots()[2].state, r.sim().stream_slots[2].state);
}

TEST(MissionEnd, CarryOverBlockRoundTrips) {
    EndRig r(2, true);
    {
        SimMemory mem = r.sim().memory();
        for (std::uint32_t i = 0; i < 752; ++i) mem.write8(0x2C5000 + i, (i * 7 + 1) & 0xFF);
        mem.write32(0x3A8160, 0x01020304);
        mem.write32(0x3A80EC, 0x05060708);
        mem.write32(0x3A80E8, 0x090A0B0C);
        mem.write32(0x3A80E4, 0x0D0E0F10);
    }
    std::vector<std::uint8_t> block;
    r.game.carry_over_collect(block);
    ASSERT_EQ(block.size(), 768u);
    EXPECT_EQ(block[5], 36);
    EXPECT_EQ(block[700], (700 * 7 + 1) & 0xFF);
    // The four words follow the range in this order, lowest byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 752, block.end()),
              (std::vector<std::uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 0xC, 0xB, 0xA, 9, 0x10, 0xF, 0xE, 0xD}));
    BootImage& b = r.game.boot();
    r.game.carry_over_restore(block);
    // The range as collected (the sound stops of the collect have written their requests into it).
    for (std::uint32_t i = 0; i < 752; ++i) ASSERT_EQ(b.read8(0x2C5000 + i), block[i]) << i;
    EXPECT_EQ(b.read32(0x3A8160), 0x01020304u);
    EXPECT_EQ(b.read32(0x3A80EC), 0x05060708u);
    EXPECT_EQ(b.read32(0x3A80E8), 0x090A0B0Cu);
    EXPECT_EQ(b.read32(0x3A80E4), 0x0D0E0F10u);
}

}  // namespace
}  // namespace mr
