// The squad radio voices: request bits consumed in order, one line per tick at most, the radio-busy
// byte and the stream state holding lines back, silence outside mode 5.
#include "game/audio/ee_sound.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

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
