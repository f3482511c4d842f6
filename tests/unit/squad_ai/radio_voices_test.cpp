// The squad radio voices: request bits consumed in order, one line per tick at most, the radio-busy
// byte and the stream state holding lines back, silence outside mode 5.
#include "game/audio/ee_sound.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mr {
namespace {

using test::SquadRig;
constexpr std::uint32_t kOrderStyleTable = 0x309FB6;

test::MissionImageBuilder radio_image() {
    test::MissionImageBuilder b = test::squad_image(4);
    b.put32(ee_sound::kStreamEnable, 1);  // voices on: every start is counted
    b.put16(flow_ee::kDefaultSpeaker, 9);  // no player squad focused
    return b;
}

struct RadioRig {
    explicit RadioRig(const test::MissionImageBuilder& b = radio_image()) : r(b) { r.sim.set_mission_mode(5); }
    std::uint32_t flags(int g) { return r.world.squad_ai[static_cast<std::size_t>(g)].record.get<std::uint32_t>(squad_group::kGroupFlags); }
    void set_flags(int g, std::uint32_t f) {
        r.world.squad_ai[static_cast<std::size_t>(g)].record.set<std::uint32_t>(squad_group::kGroupFlags, f);
    }
    void poke8(std::uint32_t a, std::uint32_t v) { MissionSystems(r.sim).mem.write8(a, v); }
    void poke32(std::uint32_t a, std::uint32_t v) { MissionSystems(r.sim).mem.write32(a, v); }
    std::uint32_t started() { return MissionSystems(r.sim).mem.read32(ee_sound::kStreamCounter); }
    void tick() { MissionSystems(r.sim).radio_voices(); }
    SquadRig r;
};

TEST(RadioVoices, OnlyTheLowerSquadSpeaks) {
    // Group 0 holds a released-route request; each of group 1's requests is consumed silently.
    const std::uint32_t requests[] = {0x100, 0x300, 0x8, 0x4, 0x2, 0x20, 0x10, 0x800, 0x1000};
    for (const std::uint32_t req : requests) {
        SCOPED_TRACE(req);
        RadioRig s;
        s.set_flags(0, 0x1000);
        s.set_flags(1, req | 0x20000);  // a bit outside the requests stays
        s.tick();
        EXPECT_EQ(s.started(), 1u);
        EXPECT_EQ(s.flags(0), 0u);
        EXPECT_EQ(s.flags(1), 0x20000u);
        RadioRig alone;
        alone.set_flags(1, req);
        alone.tick();
        EXPECT_EQ(alone.started(), 1u);
    }
}

TEST(RadioVoices, OneRequestPerTickEvenWithinASquad) {
    RadioRig s;
    s.set_flags(2, 0x100 | 0x800 | 0x1000 | 0x8);
    s.tick();
    EXPECT_EQ(s.started(), 1u);
    EXPECT_EQ(s.flags(2), 0u);
}

TEST(RadioVoices, LeaderLostLineWaitsForAFreeRadio) {
    RadioRig s;
    s.set_flags(0, 0x4000);
    s.set_flags(1, 0x800);
    s.poke8(ai_boot_ee::kChapterTwo, 1);
    s.tick();
    EXPECT_EQ(s.started(), 0u);
    EXPECT_EQ(s.flags(0), 0x4000u);
    EXPECT_EQ(s.flags(1), 0u);  // consumed without a line
    s.poke8(ai_boot_ee::kChapterTwo, 0);
    s.set_flags(1, 0x800);
    s.tick();
    EXPECT_EQ(s.started(), 2u);  // the member-0 line does not take the tick's turn
    EXPECT_EQ(s.flags(0), 0u);
    EXPECT_EQ(s.flags(1), 0u);
}

TEST(RadioVoices, OrderStyleLinesLookOnlyAtTheRadioBusyByte) {
    const struct {
        std::uint8_t busy;
        std::uint32_t stream_word;
        std::int16_t entry;
        std::uint32_t want;
    } cases[] = {{0, 0x100, 7, 1}, {0, 0, 7, 1}, {1, 0, 7, 0}, {0, 0, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.busy) << " " << c.stream_word << " " << c.entry);
        test::MissionImageBuilder b = radio_image();
        b.put16(kOrderStyleTable + 2 * 2, static_cast<std::uint16_t>(c.entry));  // voice set 0, style 2
        RadioRig s(b);
        s.poke8(ai_boot_ee::kChapterTwo, c.busy);
        s.poke32(ee_sound::kChannelSingle, c.stream_word);
        s.set_flags(0, 0x80 | 0x400);
        s.set_flags(1, 0x800);
        s.tick();
        EXPECT_EQ(s.started(), c.want);
        EXPECT_EQ(s.flags(0), 0u);
        EXPECT_EQ(s.flags(1), 0u);  // the style step ends the tick's turn
    }
}

// A line needs the single stream channel free: while a voice plays on it, lines wait their turn
// and their requests are consumed silently.
TEST(RadioVoices, APlayingVoiceHoldsTheLinesBack) {
    for (const std::uint32_t channel : {0u, 0x100u}) {
        SCOPED_TRACE(channel);
        RadioRig s;
        s.poke32(ee_sound::kChannelSingle, channel);
        s.set_flags(0, 0x100);
        s.set_flags(1, 0x1000);
        s.tick();
        EXPECT_EQ(s.started(), channel == 0 ? 1u : 0u);
        EXPECT_EQ(s.flags(0), 0u);
        EXPECT_EQ(s.flags(1), 0u);
    }
}

// Which line is spoken: a sound directory of 64 voice entries and the stream queue set up, so a
// spoken entry is queued. Voice set 0; every column of a table row holds the same entry, so the
// draw that picks the column does not matter.
struct VoiceLines {
    explicit VoiceLines(const std::function<void(test::MissionImageBuilder&)>& tables) : s(image(tables)) {
        SimMemory mem = s.r.sim.memory();
        stream_queue_setup(mem);
    }
    static test::MissionImageBuilder image(const std::function<void(test::MissionImageBuilder&)>& tables) {
        test::MissionImageBuilder b = radio_image();
        const std::vector<std::uint8_t> directory = test::vcinfo_file(test::voice_entries(64));
        for (std::size_t i = 0; i < directory.size(); ++i) b.put8(ee_sound::kDirectory + static_cast<std::uint32_t>(i), directory[i]);
        tables(b);
        return b;
    }
    bool queued(std::int32_t entry) { return sound_stream_status(s.r.sim, entry) == 1; }
    RadioRig s;
};

void row(test::MissionImageBuilder& b, std::uint32_t table, std::uint32_t columns, std::int16_t entry) {
    for (std::uint32_t n = 0; n < columns; ++n) b.put16(table + 2 * n, static_cast<std::uint16_t>(entry));
}

// A lost member's line comes from the selected squad's tables when the squad is selected, else from
// the other squads': the leader's (bit 8) and a member's (bit 9) each.
TEST(RadioVoices, LossLinesByTheSelectedSquad) {
    const struct {
        std::uint32_t request;
        bool selected;
        std::int16_t entry;
    } cases[] = {{0x100, true, 10}, {0x100, false, 20}, {0x200, true, 11}, {0x200, false, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request << (c.selected ? " selected" : " not selected"));
        VoiceLines v([](test::MissionImageBuilder& b) {
            row(b, 0x309718, 3, 10);  // leader lost, selected squad
            row(b, 0x309888, 3, 20);  // leader lost, other squads
            row(b, 0x3097D0, 3, 11);  // member lost, selected squad
            row(b, 0x309940, 3, 21);  // member lost, other squads
        });
        if (c.selected) MissionSystems(v.s.r.sim).mem.write16(flow_ee::kDefaultSpeaker, 0);
        v.s.set_flags(0, c.request);
        v.s.tick();
        for (const std::int16_t e : {10, 20, 11, 21}) EXPECT_EQ(v.queued(e), e == c.entry) << e;
    }
}

// The leader-lost line (bit 14) of squad 1 with voice set 2: the set's index byte picks an entry of
// the set table, or, when negative, the squad's row of the squad table (offset byte 0); the voice
// variant word picks the second table of each pair.
TEST(RadioVoices, LeaderLostLineBySetOrBySquadAndTheVoiceVariant) {
    const struct {
        const char* name;
        std::int8_t index;
        std::uint32_t variant;
        std::uint32_t at;
        std::int16_t entry;
    } cases[] = {
        {"by set", 4, 0, 0x30A672 + 8, 50},
        {"by set, second variant", 4, 1, 0x30A660 + 8, 51},
        {"by squad", -1, 0, 0x30A69A + 2 * 3, 52},
        {"by squad, second variant", -1, 1, 0x30A688 + 2 * 3, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceLines v([&c](test::MissionImageBuilder& b) {
            b.put8(pilot_ee::kSortiePilots + 1, 2);
            b.put8(0x30A630 + 2, static_cast<std::uint8_t>(c.index));
            b.put16(c.at, static_cast<std::uint16_t>(c.entry));
        });
        v.s.poke32(0x3A85DC, c.variant);
        v.s.set_flags(1, 0x4000);
        v.s.tick();
        for (const std::int16_t e : {50, 51, 52, 53}) EXPECT_EQ(v.queued(e), e == c.entry) << e;
        EXPECT_EQ(v.s.flags(1), 0u);
    }
}

// The held-route line (bit 11) of voice set 0 is one of six, picked by a draw of the squad AI's
// generator; the selected squad speaks none. The generator is stepped (alongside a twin) until the
// draw falls in the upper three columns.
TEST(RadioVoices, HeldRouteLineOfSixForTheOtherSquadsOnly) {
    const auto tables = [](test::MissionImageBuilder& b) {
        for (std::uint32_t n = 0; n < 6; ++n) b.put16(0x3093D0 + 2 * n, static_cast<std::uint16_t>(54 + n));
    };
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        VoiceLines v(tables);
        SquadRig twin(VoiceLines::image(tables));
        std::int32_t draw = squad_random7(twin.sim);
        while (draw % 6 < 3) {
            squad_random7(v.s.r.sim);
            draw = squad_random7(twin.sim);
        }
        if (selected) MissionSystems(v.s.r.sim).mem.write16(flow_ee::kDefaultSpeaker, 0);
        v.s.set_flags(0, 0x800);
        v.s.tick();
        for (std::int16_t e = 54; e < 60; ++e) EXPECT_EQ(v.queued(e), !selected && e == 54 + draw % 6) << e;
        EXPECT_EQ(v.s.flags(0), 0u);
    }
}

// Lines read the row of the squad's voice set (here 2): two columns for a latched attacker (bits
// 4..5, value 0x10), three for a released route point (bit 12).
TEST(RadioVoices, LatchedAttackerAndReleasedRouteLinesReadTheVoiceSetsRow) {
    const struct {
        const char* name;
        std::uint32_t request;
        std::uint32_t table, columns;
    } cases[] = {{"latched attacker", 0x10, 0x309628, 2}, {"released route point", 0x1000, 0x309B68, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceLines v([&c](test::MissionImageBuilder& b) {
            b.put8(pilot_ee::kSortiePilots + 0, 2);
            row(b, c.table + 2 * 2 * c.columns, c.columns, 40);
        });
        v.s.set_flags(0, c.request);
        v.s.tick();
        EXPECT_TRUE(v.queued(40));
        EXPECT_EQ(v.s.flags(0), 0u);
    }
}

// A target line (bits 0..1: the member + 1) for a squad that is not selected: column 2 of the row
// while that member reloads, else column 0 or 1 by a draw.
TEST(RadioVoices, TargetLineTellsOfAReload) {
    for (const std::int16_t reload : {0, 5}) {
        SCOPED_TRACE(reload);
        VoiceLines v([](test::MissionImageBuilder& b) {
            b.put16(0x309F00, 30).put16(0x309F02, 30).put16(0x309F04, 31);  // member 2 or 3, other squads
        });
        v.s.r.member(0, 1).put16(squad_member::kReloadCount, reload);
        v.s.set_flags(0, 0x2);
        v.s.tick();
        EXPECT_EQ(v.queued(30), reload == 0);
        EXPECT_EQ(v.queued(31), reload != 0);
    }
}

// Command 2 of the squad command word (here squad 1, argument 3) speaks in mode 5: with a selected
// player squad whose member 0 is active, the voice table's entry for the sortie pilot of squad 1
// (a signed byte) and the argument; else the argument's default voice; outside mode 5 nothing.
TEST(RadioVoices, SquadCommandTwoSpeaksTheSortiePilotsLine) {
    const struct {
        const char* name;
        std::uint16_t speaker;
        bool member0_active;
        std::uint8_t pilot;
        std::uint8_t mode;
        std::int16_t entry;  // -1: none
    } cases[] = {
        {"the selected squad", 0, true, 2, 5, 40},
        {"a pilot byte of -1", 2, true, 0xFF, 5, 42},
        {"no squad selected", 9, true, 2, 5, 41},
        {"member 0 gone", 0, false, 2, 5, 41},
        {"outside mode 5", 0, true, 2, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t pilot = c.pilot;
        VoiceLines v([pilot](test::MissionImageBuilder& b) {
            b.put16(squad_ee::kVoiceTable + 8 * 2 + 2 * 3, 40);
            b.put16(squad_ee::kVoiceTable - 8 + 2 * 3, 42);
            b.put16(squad_ee::kDefaultVoices + 2 * 3, 41);
            b.put8(pilot_ee::kSortiePilots + 1, pilot);
        });
        v.s.r.sim.set_mission_mode(c.mode);
        SimMemory mem = v.s.r.sim.memory();
        mem.write16(flow_ee::kDefaultSpeaker, c.speaker);
        if (c.member0_active) v.s.r.member(static_cast<int>(c.speaker % 3), 0).put8(squad_member::kStatus, squad_member::kStatusActive);
        mem.write16(squad_ee::kCommandWord, (1u << 14) | (2u << 8) | 3u);
        SquadSystems(v.s.r.sim).apply_squad_command();
        for (const std::int16_t e : {40, 41, 42}) EXPECT_EQ(v.queued(e), e == c.entry) << e;
    }
}

TEST(RadioVoices, OutsideModeFiveEveryRequestIsConsumedSilently) {
    RadioRig s;
    s.r.sim.set_mission_mode(4);
    s.set_flags(0, 0x4000 | 0x100);
    s.set_flags(1, 0x3 | 0x40);
    s.set_flags(2, 0x1000 | 0x30);
    s.tick();
    EXPECT_EQ(s.started(), 0u);
    EXPECT_EQ(s.flags(1), 0u);
    EXPECT_EQ(s.flags(2), 0u);
    // The member-0 line waits for can_speak as it would in mode 5: group 0's loss line took it.
    EXPECT_EQ(s.flags(0), 0x4000u);
    s.tick();
    EXPECT_EQ(s.flags(0), 0u);
    EXPECT_EQ(s.started(), 0u);
}

}  // namespace
}  // namespace mr
