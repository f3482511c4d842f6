// The sound start-up in EE memory, the Game's front-end sound entries and its frame's sound step,
// the FrontEnd forwarders, and the mission's sound frame.
#include "tests/support/error_text.hpp"
#include "tests/unit/audio/ee_sound_memories.hpp"

#include "game/frontend/front_end.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using test::FrontEndData;
using test::SoundEntryFields;

constexpr std::uint32_t kDirectory = 0x2C52F0;
constexpr std::uint32_t kEffectTable = 0x2C2BB0;

SoundEntryFields sound_entry(std::uint32_t start, std::uint32_t sectors, std::uint32_t kind = 2) {
    SoundEntryFields e;
    e.name = "E";
    e.start_sector = start;
    e.sector_count = sectors;
    e.rate = 48000;
    e.channels = 1;
    e.byte_size = 320000;  // 699 frames
    e.priority = 5;
    e.kind = kind;
    return e;
}

std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); }

std::vector<std::uint8_t> patterned(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern(i);
    return bytes;
}

// Entry 0 a voice, entry 1 the effect table at sectors 1..3 of "SX_SOUND.BIN".
struct SoundBoot : ::testing::Test {
    std::vector<SoundEntryFields> entries = {sound_entry(0, 1), sound_entry(1, 3)};
    test::FrontEndMemory m{FrontEndData().sound_records(entries).sound_words(1, 1, 0, 0)};
    BootImage& boot = m.game->boot();

    void write(const char* name, const std::vector<std::uint8_t>& bytes) {
        m.dir.write(std::filesystem::path("disc") / name,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // An effect table of `count` effects in sectors 1.. of a five-sector archive, the rest patterned.
    void write_archive(std::uint32_t count) {
        std::vector<std::uint8_t> archive = patterned(5 * 2048);
        for (std::size_t i = 0; i < 4; ++i) archive[2048 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        write("SX_SOUND.BIN", archive);
    }
};

TEST_F(SoundBoot, SetsUpTheQueueCopiesTheTablesAndLogsThreeLines) {
    write("VCINFO00.IK", test::vcinfo_file(entries));
    write_archive(42);
    boot.write8(0x2C1310, 1);
    boot.write32(0x2C1314, 0x3A8060);
    boot.write32(0x3A80E8, 5);
    boot.write8(kEffectTable + 4612, 0xEE);

    Game::sound_boot(boot);

    EXPECT_EQ(boot.read8(0x2C1310), 0);
    EXPECT_EQ(boot.read8(0x2C1311), 1);
    EXPECT_EQ(boot.read8(0x2C1313), 0);
    EXPECT_EQ(boot.read32(0x2C1314), 0u);
    EXPECT_EQ(boot.read32(0x3A80E8), 0u);
    // The empty queue, its nodes and the idle channels.
    EXPECT_EQ(boot.read32(0x2C5020), 0x2C5028u);
    EXPECT_EQ(boot.read32(0x2C5044), 0x2C5000u);
    for (std::uint32_t node : {0x2C5000u, 0x2C5050u, 0x2C5050u + 36 * 15}) {
        EXPECT_EQ(boot.read32(node + 4), 0xFFFFFFFFu);
        EXPECT_EQ(boot.read8(node + 20), 96);
        EXPECT_EQ(boot.read8(node + 21), 64);
        EXPECT_EQ(boot.read32(node + 24), 0x4000u);
    }
    for (std::uint32_t channel : {0x2C5290u, 0x2C52B0u, 0x2C52D0u}) {
        EXPECT_EQ(boot.read32(channel + 4), 0xFFFFFFFFu);
        EXPECT_EQ(boot.read32(channel + 8), 0xFFFFFFFFu);
        EXPECT_EQ(boot.read32(channel + 28), 0x4000u);
    }
    // The directory whole, and 4,612 of the effect table's 6,144 bytes.
    EXPECT_EQ(boot.read32(kDirectory), 2u);
    EXPECT_EQ(boot.read32(kDirectory + 4), 5u);  // entry 0's priority
    EXPECT_EQ(boot.read32(kEffectTable), 42u);
    EXPECT_EQ(boot.read8(kEffectTable + 4611), pattern(2048 + 4611));
    EXPECT_EQ(boot.read8(kEffectTable + 4612), 0xEE);

    const BootLog& log = m.game->boot_log();
    EXPECT_EQ(log.notes,
              (std::vector<std::string>{
                  "sound: IOP driver set-up (FUN_00115be8 RPCs, DAT_002c131c module id, FUN_00116760 "
                  "volume) not translated; the simulation emulates SD_DRV at the RPCs it uses"}));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "sound: effect table qel00se.ik: 42 effects at 0x002C2BB0 (FUN_00117370)",
                  "sound: stream queue at 0x002C5000, directory 0x002C52F0 (2 entries), enabled flag "
                  "gp-0x7094 = 1 (FUN_00118c10 / FUN_00118d88)"}));
    EXPECT_EQ(m.game->fe_stream_status(-1), 0);
}

TEST_F(SoundBoot, KeepsAtMost134340BytesOfTheDirectory) {
    std::vector<std::uint8_t> big = patterned(200000);
    big[0] = 100;
    big[1] = big[2] = big[3] = 0;
    write("VCINFO00.IK", big);
    boot.write8(kDirectory + 134340, 0xEE);
    Game::sound_boot(boot);
    EXPECT_EQ(boot.read8(kDirectory + 134339), pattern(134339));
    EXPECT_EQ(boot.read8(kDirectory + 134340), 0xEE);

    // 6,000 entries need 144,004 bytes: the bytes are copied, then the boot fails.
    big[0] = 6000 & 0xFF;
    big[1] = 6000 >> 8;
    write("VCINFO00.IK", big);
    boot.write8(kDirectory + 134339, 0);
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { Game::sound_boot(boot); }),
              "VCINFO00.IK shorter than its entry count");
    EXPECT_EQ(boot.read8(kDirectory + 134339), pattern(134339));
    EXPECT_EQ(boot.read8(0x2C1311), 0);  // the set-up is not done
}

TEST_F(SoundBoot, DirectoryEdgeCases) {
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { Game::sound_boot(boot); }),
              "VCINFO00.IK missing from the retail directory");
    write("VCINFO00.IK", {0, 0, 0, 0});  // no entries: passes
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { Game::sound_boot(boot); }), "<no error>");
    write("VCINFO00.IK", {1, 0, 0, 0});
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { Game::sound_boot(boot); }),
              "VCINFO00.IK shorter than its entry count");
}

TEST_F(SoundBoot, TheEffectTableIsCopiedOnlyWhenThereIsOne) {
    write("VCINFO00.IK", test::vcinfo_file(entries));
    boot.write32(kEffectTable, 77);
    Game::sound_boot(boot);  // no "SX_SOUND.BIN"
    EXPECT_EQ(boot.read32(kEffectTable), 77u);
    EXPECT_EQ(m.game->boot_log().lines[0],
              "sound: effect table qel00se.ik: 77 effects at 0x002C2BB0 (FUN_00117370)");

    write_archive(42);
    boot.write32(0x26A144, 0);  // no sectors
    Game::sound_boot(boot);
    EXPECT_EQ(boot.read32(kEffectTable), 77u);

    // A start sector whose byte offset passes 4 GiB reads nothing (it does not wrap to the start).
    boot.write32(0x26A140, 0x200000);
    boot.write32(0x26A144, 3);
    Game::sound_boot(boot);
    EXPECT_EQ(boot.read32(kEffectTable), 77u);

    // A short read copies what was read: sector 4 is the last one.
    boot.write32(0x26A140, 4);
    Game::sound_boot(boot);
    EXPECT_EQ(boot.read8(kEffectTable + 2047), pattern(4 * 2048 + 2047));
    EXPECT_EQ(boot.read8(kEffectTable + 2048), 0);  // as the EE RAM held it
}

// ---- The Game's entries and frame ---------------------------------------------------------------

struct GameSound : ::testing::Test {
    std::vector<SoundEntryFields> entries = {sound_entry(0, 1, 2), sound_entry(0, 1, 1)};
    test::FrontEndMemory m{
        FrontEndData().sound_records(entries).sound_directory(entries).sound_words(1, 1, 1, 100), [] {
            GameOptions o;
            o.message_scenes = true;
            return o;
        }()};
    Game& g = *m.game;

    void SetUp() override {
        auto mem = m.mem();
        stream_queue_setup(mem);
        mem.write8(0x2C1311, 1);
        mem.write32(0x3A8048, 1);
    }
};

TEST_F(GameSound, TheFrameCountsTheSlotsDownAndStartsTheQueuedStream) {
    EXPECT_TRUE(g.fe_stream(0, 0, false));
    g.tick();  // counts down, then the update starts the stream on the pair
    EXPECT_EQ(g.stream_slots()[0].state, 0x300u);
    ASSERT_FALSE(g.sound_requests().empty());
    EXPECT_EQ(g.sound_requests()[0].kind, 5);
    EXPECT_EQ(g.fe_stream_status(0), 1);
    g.tick();
    EXPECT_EQ(g.stream_slots()[0].state, 0x200u);
    EXPECT_EQ(g.fe_stream_status(0), 2);
    const std::int64_t left = g.stream_slots()[0].frames_left;
    g.tick();
    EXPECT_EQ(g.stream_slots()[0].frames_left, left - 1);
    // The Game's stops give a fading stream its tail while message scenes are on.
    EXPECT_TRUE(g.fe_stream_stop(0, 4));
    EXPECT_EQ(g.stream_slots()[0].state, 0x200u);
    EXPECT_EQ(g.stream_slots()[0].frames_left, 71);
    g.fe_stream_stop_all(0);
    EXPECT_EQ(g.stream_slots()[0].state, 0x100u);
    EXPECT_EQ(std::find(g.notes().begin(), g.notes().end(), "not ported: FeSoundSystems::update"),
              g.notes().end());
}

TEST_F(GameSound, OptionsAndForwarders) {
    m.mem().write32(0x313E50, 0x300000);  // vibration on, output mode 1
    g.fe_options_apply();
    EXPECT_EQ(m.mem().read8(0x3A82D5), 1);
    m.mem().write32(0x313E50, 0);
    g.fe_options_apply();
    EXPECT_EQ(m.mem().read8(0x3A82D5), 0);
    g.fe_sound_rpc(0x8540, 0);
    EXPECT_NE(std::find(g.notes().begin(), g.notes().end(), "IOP sound RPC 34112"), g.notes().end());
    ASSERT_EQ(g.sound_requests().size(), 2u);
    EXPECT_EQ(g.sound_requests()[0].param, 1u);
    EXPECT_EQ(g.sound_requests()[1].param, 2u);

    const FrontEnd fe = FrontEnd::over(g.boot(), &g);
    g.sound_requests().clear();
    const std::uint32_t handle = fe.sound_play(87);
    EXPECT_EQ(handle >> 16, 87u);
    fe.sound_stop(handle);
    EXPECT_EQ(g.sound_requests().back().kind, 1);
    m.mem().write32(0x3A80DC, 0);  // streams off, music on: the forwarder asks for music
    EXPECT_TRUE(fe.stream_start(1, 0));
    EXPECT_EQ(fe.stream_status(1), 1);
    EXPECT_EQ(fe.stream_status(-1), 1);
    EXPECT_TRUE(fe.stream_stop(1));
    EXPECT_EQ(fe.stream_status(-1), 0);
    m.mem().write16(0x26630A, 0x0040);
    EXPECT_EQ(fe.pad_buttons(), 0x0040);
    EXPECT_EQ(test::error_text<std::logic_error>([&] { FrontEnd::over(g.boot()).stream_stop_all(); }),
              "front-end sound without a Game");
}

// ---- The mission's sound frame ------------------------------------------------------------------

TEST(MissionSoundFrame, TakesTheSlotsOverFromTheGameChannelsWhenNotHandedThem) {
    test::MissionMemory m(FrontEndData().sound_words(1, 1, 1, 10));
    auto mem = m.mem();
    stream_queue_setup(mem);
    // The pair's first channel busy on slot 2, the single channel busy with a slot word of -1.
    mem.write32(0x2C5290, 0x100);
    mem.write32(0x2C5290 + 4, 7);
    mem.write32(0x2C5290 + 8, 2);
    mem.write32(0x2C5290 + 12, 0x200);
    mem.write32(0x2C52D0, 0x100);
    mem.write8(0x2C1311, 1);
    m.world.frame_delta = 2;

    m.sim->sound_frame();
    EXPECT_EQ(m.sim->stream_slots_imported, 1);
    const StreamSlot& s = m.sim->stream_slots[2];
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.no_countdown, 1);
    EXPECT_EQ(s.entry, 7);
    EXPECT_EQ(s.state, 0x200u);
    for (int i : {0, 1, 3}) EXPECT_EQ(m.sim->stream_slots[i].active, 0);
    // Taken over: never counted down; the update keeps reading it as playing.
    m.sim->sound_frame();
    EXPECT_EQ(s.state, 0x200u);
    EXPECT_EQ(mem.read32(0x2C5290 + 12), 0x200u);

    // Handed the Game's slots: counted down by the frame delta.
    test::MissionMemory handed(FrontEndData().sound_words(1, 1, 1, 10));
    StreamSlotTable slots{};
    slots[1] = {1, 0, 0, 4, 0x200, 5};
    handed.sim->set_stream_slots(slots);
    handed.world.frame_delta = 2;
    auto handed_mem = handed.mem();
    stream_queue_setup(handed_mem);
    handed_mem.write8(0x2C1311, 1);
    handed.sim->sound_frame();
    EXPECT_EQ(handed.sim->stream_slots[1].frames_left, 3);
    EXPECT_EQ(handed.sim->stream_slots[1].active, 1);
}

}  // namespace
}  // namespace mr
