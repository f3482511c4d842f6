// The mission branch of the Game's frame: a booted mission whose frame is a stand-in that returns
// the exit code the test asks for and leaves what a mission hands the host (sound requests,
// epilogue texture banks, the story flag).
#include "game/frontend/front_end.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/pc/mission_stats.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/unit/game_host/game_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

constexpr std::uint32_t kFrameParity = 0x3A8214;
// What the stand-in of the top machine notes when the frame step runs it.
const std::string kTopMachineRan = "top machine ran";
const std::string kTeardownNote =
    "mission scene teardown by image restore + carry-over (FUN_0016dc70 / FUN_00185060 / FUN_00123478 not "
    "translated)";

// A bank of one 8 x 8 PSMCT32 image at block 0x20.
std::vector<std::uint8_t> small_bank() {
    test::TibRecord record;
    record.image = test::tib_transfer(1, 0x20, 8, 8, 256, 3);
    return test::build_texture_bank({record});
}

test::CdaArchiveBuilder epilogue_archive() {
    test::CdaArchiveBuilder archive = test::small_archive();
    archive.add("usr/ovo/tex/ep.tib", small_bank());
    archive.add("usr/ovo/tex/bad.tib", std::string_view("\x01\x02\x03"));
    return archive;
}

// A Game running a mission whose frame returns `code` (then 0 again) and first runs `during`.
struct MissionGame {
    test::GameFixture f{{}, epilogue_archive()};
    Game& game = *f.game;
    Simulation* sim = nullptr;
    std::uint32_t code = 0;
    std::function<void(Simulation&)> during;
    int frames = 0;

    int loads = 0;

    MissionGame() {
        test::MissionImageBuilder image;
        auto ram = std::make_unique<EeRam>(image.ram());
        // The front end holds the same image with a game heap, so that a restart boots it again;
        // the boot's load is a stand-in that counts its calls.
        BootImage& b = game.boot();
        std::copy(ram->data(), ram->data() + b.ee_ram.size(), b.ee_ram.begin());
        b.heap.init(0x800000, 0);
        game.pre_stage_image() = b.ee_ram;
        game.mission_load_step = [this](Game&) { ++loads; };
        auto world = std::make_unique<World>(import_world(*ram));
        auto mission = std::make_unique<Simulation>(*world, *ram);
        sim = mission.get();
        game.take_mission(std::move(ram), std::move(world), std::move(mission));
        game.set_phase(kPhaseMission);
        game.top_machine_frame = [](Game& g) { g.note_once(kTopMachineRan); };
        game.simulation_frame = [this](Simulation& s) {
            ++frames;
            if (during) during(s);
            return std::exchange(code, 0u);
        };
    }

    bool noted(const std::string& text) const {
        return std::find(game.notes().begin(), game.notes().end(), text) != game.notes().end();
    }
    // The position of each text among the notes; -1 when absent.
    std::vector<int> note_order(const std::vector<std::string>& texts) const {
        std::vector<int> at;
        for (const std::string& t : texts) {
            const auto it = std::find(game.notes().begin(), game.notes().end(), t);
            at.push_back(it == game.notes().end() ? -1 : static_cast<int>(it - game.notes().begin()));
        }
        return at;
    }
};

SoundRequest request(std::uint8_t kind, std::uint32_t id) {
    SoundRequest r;
    r.kind = kind;
    r.id = id;
    return r;
}

TEST(GameMission, MissionTakesTheGamesClock) {
    test::GameFixture f{{}, epilogue_archive()};
    std::tm t{};
    t.tm_year = 124;
    t.tm_mday = 5;
    f.game->card_clock = [t] { return t; };
    test::MissionImageBuilder image;
    auto ram = std::make_unique<EeRam>(image.ram());
    auto world = std::make_unique<World>(import_world(*ram));
    auto mission = std::make_unique<Simulation>(*world, *ram);
    Simulation* sim = mission.get();
    f.game->take_mission(std::move(ram), std::move(world), std::move(mission));
    ASSERT_TRUE(sim->local_clock) << "the best records' stamps use the Game's clock";
    EXPECT_EQ(sim->local_clock().tm_mday, 5);
    EXPECT_EQ(sim->local_clock().tm_year, 124);
}

// Of the front end, only the pad areas move while the mission runs: one pad driver feeds both.
TEST(GameMission, CodeZeroKeepsTheMissionAndLeavesTheFrontEndAlone) {
    MissionGame m;
    BootImage& b = m.game.boot();
    b.write32(kEeFrameCounter, 6);
    b.write32(kEeGameClock, 100);
    b.write16(kDrawQueueCounts + 2, 3);
    b.write16(kPadHeld, pad_button::kSquare);
    const PadReport pad0 = make_pad_report(pad_button::kCross, 10, 20, 30, 40);
    const PadReport pad1 = make_pad_report(pad_button::kStart, 50, 60, 70, 80);
    m.game.set_pad(0, pad0);
    m.game.set_pad(1, pad1);
    m.sim->pad_connected = {0, 0};
    m.during = [](Simulation& s) {
        s.sound_requests.push_back(request(0, 11));
        s.sound_requests.push_back(request(1, 12));
    };

    EXPECT_FALSE(m.game.tick());
    EXPECT_EQ(m.frames, 1);
    EXPECT_EQ(m.sim->pads[0], pad0);
    EXPECT_EQ(m.sim->pads[1], pad1);
    EXPECT_EQ(m.sim->pad_connected[0], 1);
    EXPECT_EQ(m.sim->pad_connected[1], 1);
    ASSERT_EQ(m.game.sound_requests().size(), 2u);
    EXPECT_EQ(m.game.sound_requests()[0].id, 11u);
    EXPECT_EQ(m.game.sound_requests()[1].id, 12u);
    EXPECT_TRUE(m.sim->sound_requests.empty());

    EXPECT_TRUE(m.game.messages().empty());
    EXPECT_EQ(m.game.mission(), m.sim);
    EXPECT_EQ(b.read32(kEeFrameCounter), 6u);
    EXPECT_EQ(b.read32(kEeGameClock), 100u);
    EXPECT_EQ(b.read32(kFrameParity), 0u);
    EXPECT_EQ(b.read16(kDrawQueueCounts + 2), 3);
    EXPECT_EQ(b.read16(kPadHeld), pad_button::kCross) << "the front end's pad areas follow the pad";
    EXPECT_EQ(b.read16(kPadPressed), pad_button::kCross);
    EXPECT_FALSE(m.noted(kTopMachineRan));
    EXPECT_EQ(m.game.mission_stats_serial(), 0u);
    EXPECT_EQ(m.game.frame_counter(), 1u);
}

TEST(GameMission, CodeTwoRestartsInPlaceWithoutTheFrontEnd) {
    MissionGame m;
    BootImage& b = m.game.boot();
    b.write32(kEeFrameCounter, 6);
    for (int i = 0; i < 499; ++i) m.game.tick();
    m.code = 2;
    EXPECT_FALSE(m.game.tick());
    EXPECT_EQ(m.frames, 500);

    // The restart line, then the statistics of the mission as it restarts; then the restart: a new
    // boot of the same stage and its lines.
    const std::vector<std::string>& messages = m.game.messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "mission restart at game frame 500 (FUN_0016dc78(1) / FUN_0016d158(1))");
    EXPECT_EQ(messages[1], "mission stats: ROUND 1 MISSION 0: RESTARTED");
    EXPECT_EQ(messages[messages.size() - 2], "mission started: stage 0, 6 units");
    EXPECT_EQ(messages.back(), "mission restarted in place (1): retry count 0");
    EXPECT_EQ(m.game.mission_stats_serial(), 1u);
    EXPECT_EQ(m.loads, 1);
    EXPECT_EQ(m.game.mission_serial(), 2) << "a new mission";
    EXPECT_NE(m.game.mission(), nullptr);
    EXPECT_EQ(m.game.phase(), kPhaseMission);
    EXPECT_FALSE(m.noted(kTopMachineRan));
    EXPECT_FALSE(m.noted(kTeardownNote)) << "a restart tears nothing down";
    EXPECT_EQ(b.read32(kEeFrameCounter), 6u);
    EXPECT_EQ(m.game.last_exit_code(), 0);
    EXPECT_EQ(m.game.ended_exit_code(), 0);
}

TEST(GameMission, OtherCodesEndTheMissionAndRunTheFrontEndInTheSameTick) {
    const struct {
        std::uint32_t code;
        std::uint8_t story;
        std::string message;
    } cases[] = {
        {1, 0, "mission exit 1 at game frame 3"},
        {4, 1, "mission exit 4 at game frame 3"},
        {0xFFFFFFFF, 0, "mission exit -1 at game frame 3"},
    };
    for (const auto& c : cases) {
        MissionGame m;
        BootImage& b = m.game.boot();
        b.write32(kEeFrameCounter, 6);
        b.write32(kEeGameClock, 100);
        b.write16(kDrawQueueCounts + 2, 3);
        m.game.tick();
        m.game.tick();
        std::size_t messages_when_top_machine_ran = 0;
        m.game.top_machine_frame = [&](Game& g) {
            g.note_once(kTopMachineRan);
            messages_when_top_machine_ran = g.messages().size();
        };
        // The story progress asks for the pilot roster first: a stand-in in its entry marks when.
        PremissionServices roster;
        roster.roster_base = [](const FrontEnd& fe) {
            fe.game->note_once("story progress: pilot roster asked for");
            return 0u;
        };
        m.game.services = &roster;
        m.code = c.code;
        // The front end goes on with the mission's frame counter and clock, carried over.
        m.during = [&c](Simulation& s) {
            s.story_progress = c.story;
            SimMemory mem = s.memory();
            mem.write32(kEeFrameCounter, 6);
            mem.write32(kEeGameClock, 100);
        };
        m.game.tick();

        // The exit line, the statistics of the mission, then the story progress's line only for a
        // mission that counts.
        const std::vector<std::string>& messages = m.game.messages();
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(messages[1],
                  "mission stats: ROUND 1 MISSION 0: " + mission_end_name(static_cast<std::int32_t>(c.code)));
        EXPECT_EQ(m.game.mission_stats_serial(), 1u);
        EXPECT_EQ(m.game.last_mission_stats()->end_code, static_cast<std::int32_t>(c.code));
        const auto stats_lines = std::count_if(messages.begin(), messages.end(), [](const std::string& line) {
            return line.starts_with("mission stats: ");
        });
        EXPECT_EQ(static_cast<std::size_t>(stats_lines) + (c.story ? 2u : 1u), messages.size());
        EXPECT_EQ(messages.back().starts_with("story progress (FUN_001ee938): mission "), c.story != 0);
        EXPECT_EQ(m.game.last_exit_code(), static_cast<std::int32_t>(c.code));
        EXPECT_EQ(m.game.ended_exit_code(), static_cast<std::int32_t>(c.code));
        // Mission end, story progress (which asks for the pilot roster) only for a mission that
        // counts, then the front end's top machine, all in this tick: the top machine found every
        // message already there.
        const std::vector<int> at =
            m.note_order({kTeardownNote, "story progress: pilot roster asked for", kTopMachineRan});
        EXPECT_NE(at[0], -1);
        if (c.story) {
            EXPECT_GT(at[1], at[0]);
            EXPECT_GT(at[2], at[1]);
        } else {
            EXPECT_EQ(at[1], -1);
            EXPECT_GT(at[2], at[0]);
        }
        EXPECT_EQ(messages_when_top_machine_ran, m.game.messages().size());
        EXPECT_EQ(m.game.mission(), nullptr);
        EXPECT_EQ(m.loads, 0) << "an end boots nothing";
        // The whole front-end step ran: queues cleared, parity, counter and clock.
        EXPECT_EQ(b.read16(kDrawQueueCounts + 2), 0);
        EXPECT_EQ(b.read32(kFrameParity), 1u);
        EXPECT_EQ(b.read32(kEeFrameCounter), 7u);
        EXPECT_EQ(b.read32(kEeGameClock), 102u);
    }
}

TEST(GameMission, EpilogueBanksUploadEachOrSayWhyNot) {
    MissionGame m;
    m.during = [](Simulation& s) {
        s.epilogue_texture_banks = {"usr/ovo/tex/none.tib", "usr/ovo/tex/bad.tib", "usr/ovo/tex/ep.tib"};
    };
    // The renderers hear of each bank that went up, and of no other.
    std::vector<std::vector<std::uint8_t>> handed;
    m.game.texture_bank_uploaded = [&](const TextureBank& bank) {
        handed.emplace_back(bank.bytes().begin(), bank.bytes().end());
    };
    m.game.tick();  // code 0: the banks go up although the mission goes on
    EXPECT_EQ(handed, std::vector<std::vector<std::uint8_t>>{small_bank()});

    const std::vector<std::string> expected = {
        "stage epilogue: texture bank usr/ovo/tex/none.tib not uploaded (asset not found: "
        "usr/ovo/tex/none.tib)",
        "stage epilogue: texture bank usr/ovo/tex/bad.tib not uploaded (texture bank truncated)",
        "stage epilogue: texture bank usr/ovo/tex/ep.tib uploaded",
    };
    EXPECT_EQ(m.game.messages(), expected);
    EXPECT_TRUE(m.sim->epilogue_texture_banks.empty());

    // Uploaded with image and CLUT base 0 into the Game's own GS memory.
    GsMemory want;
    TextureBank(small_bank()).upload(want, 0, 0);
    ASSERT_NE(std::count(want.bytes().begin(), want.bytes().end(), 0), static_cast<long>(GsMemory::kSize));
    EXPECT_TRUE(std::equal(want.bytes().begin(), want.bytes().end(), m.game.gs_memory().bytes().begin()));

    // The list was taken: the next frame uploads nothing again.
    m.during = nullptr;
    m.game.tick();
    EXPECT_EQ(m.game.messages().size(), expected.size());
}

TEST(GameMission, ReadsStateTextAndRateComeFromTheMission) {
    MissionGame m;
    constexpr std::uint32_t kScriptPhase = 0x3A85D0;  // s16: 0 opening, 1 play, 99 end sequence
    m.game.boot().write32(kEeFrameStep, 4);
    EXPECT_EQ(m.game.tick_rate(), 30);

    m.sim->mission_mode = 5;
    SimMemory mem = m.sim->memory();
    mem.write16(squad_ee::kAiPresent, 0xFFFE);
    mem.write16(kScriptPhase, 99);
    EXPECT_EQ(m.game.state_text(), "mission mode 5 phase 99");
    mem.write16(kScriptPhase, 0xFFFE);
    EXPECT_EQ(m.game.state_text(), "mission mode 5 phase -2");
    // The page the mission wrote wins over its EE image, and over the front end's.
    EXPECT_EQ(m.game.read8(squad_ee::kAiPresent), 0xFE);
    EXPECT_NE(m.sim->ram().read8(squad_ee::kAiPresent), 0xFE);
    EXPECT_EQ(m.game.read32(squad_ee::kAiPresent) & 0xFFFFu, 0xFFFEu);  // through the Simulation
    m.game.boot().write32(squad_ee::kAiPresent, 0x11223344);
    EXPECT_EQ(m.game.read8(squad_ee::kAiPresent), 0xFE);
}

TEST(GameMission, FrameFlagsDescribeOnlyTheCurrentFrame) {
    MissionGame m;
    m.game.map_scene().shown = 1;
    m.game.tick();
    EXPECT_EQ(m.game.map_scene().shown, 0);
}

}  // namespace
}  // namespace mr
