// Loss statistics: player members lost per squad and enemy members lost per crediting squad and
// how well it knew them.
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

constexpr std::size_t kStats = 11;  // "ai.stats"
// Lies beyond the 180 bytes that the knowledge test scans, so a case with this value expects no
// word to grow.
constexpr std::size_t kNoRow = 1000;

// Ten groups are built so that group 9 exists as the enemy squad in the knowledge test.
struct StatsRig {
    StatsRig() : r(test::squad_image(10)) {}
    std::vector<std::uint8_t>& stats() { return r.world.ai_regions[kStats].bytes; }
    // Offsets count bytes, not words; memcpy reads the s16 from the byte vector without alignment
    // or aliasing trouble.
    std::int16_t word(std::size_t offset) {
        std::int16_t v;
        std::memcpy(&v, stats().data() + offset, 2);
        return v;
    }
    void set_word(std::size_t offset, std::int16_t v) { std::memcpy(stats().data() + offset, &v, 2); }
    std::uint32_t flags(int g) { return r.world.squad_ai[static_cast<std::size_t>(g)].record.get<std::uint32_t>(squad_group::kGroupFlags); }
    void tick() { MissionSystems(r.sim).update_ai_stats(); }
    SquadRig r;
};

// Each squad has a 36-byte row. Losing member 0 of squad 1 raises byte 34 of its row (offset 70)
// and sets group flag 0x4000; losing member 2 of squad 2 raises byte 35 (offset 107) and sets no
// flag.
TEST(LossStats, PlayerLossesPerSquad) {
    StatsRig s;
    s.set_word(14, 77);
    s.r.member(1, 0).put8(kStatus, kStatusLost);
    s.r.member(2, 2).put8(kStatus, kStatusLost);
    s.r.member(2, 1).put8(kStatus, kStatusActive);
    s.r.member(3, 0).put8(kStatus, kStatusLost);  // not a player squad
    s.stats()[0 * 36 + 35] = 255;                // the byte counters wrap
    s.tick();
    EXPECT_EQ(s.stats()[36 + 34], 1);
    EXPECT_EQ(s.stats()[36 + 35], 0);
    EXPECT_EQ(s.stats()[72 + 34], 0);
    EXPECT_EQ(s.stats()[72 + 35], 1);
    EXPECT_EQ(s.stats()[35], 255);
    EXPECT_EQ(s.word(14), 0);
    EXPECT_EQ(s.flags(1), 0x4000u);
    EXPECT_EQ(s.flags(2), 0u);
    EXPECT_EQ(s.flags(3), 0u);
    s.r.member(1, 0).put8(kStatus, kStatusGone);  // counted in its one tick only
    s.tick();
    EXPECT_EQ(s.stats()[36 + 34], 1);
    s.r.member(0, 1).put8(kStatus, kStatusLost);
    // Squad 0 now has a loss of its own, so 255 plus one wraps to 0; the first tick left the 255
    // alone.
    s.stats()[35] = 255;
    s.tick();
    EXPECT_EQ(s.stats()[35], 0);
}

// For attackers 1 and 2, knowledge 2, 1 and 0 select words 16, 18 and 20 of the attacker's row, so
// attacker 2 with knowledge 0 gives 72 + 20 = 92.
TEST(LossStats, EnemyLossesByAttackerAndKnowledge) {
    const struct {
        std::int8_t attacker;
        std::uint8_t known;
        std::uint8_t kind;
        std::size_t counted;  // offset of the s16 that grows, kNoRow none
        bool clears_word8;
    } cases[] = {
        {1, 2, 0, 36 + 16, false}, {1, 1, 0, 36 + 18, false}, {2, 0, 0, 72 + 20, false},
        {0, 3, 0, kNoRow, false},       {4, 1, 12, 124, false},    {6, 0, 0, 124, false},
        {7, 0, 13, 124, true},     {-1, 0, 12, 124, true},    {-1, 0, 14, 124, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.attacker) << " " << int(c.known) << " " << int(c.kind));
        StatsRig s;
        for (std::size_t o = 0; o < 180; o += 2) s.set_word(o, 5);
        SquadMember m = s.r.member(9, 1);
        m.put8(kStatus, kStatusLost);
        m.put8(kLastAttackerGroup, c.attacker);
        m.put8(kAttackKind, c.kind);
        // Attacker -1 has no knowledge byte; cast to size_t it would index outside the field.
        if (c.attacker >= 0 && c.attacker < 8) m.put8(kKnownBy + static_cast<std::size_t>(c.attacker), c.known);
        s.r.member(9, 2).put8(kStatus, kStatusLost);  // already counted by the group jobs
        s.r.member(9, 2).put8(kLossCounted, 1);
        s.tick();
        for (std::size_t o = 0; o < 180; o += 2) {
            // Every word starts at 5, so a single count gives 6, a cleared word 8 gives 0, and a
            // stray write elsewhere shows up.
            const std::int16_t want = o == c.counted ? 6 : (o == 8 && c.clears_word8) ? 0 : 5;
            EXPECT_EQ(s.word(o), want) << o;
        }
    }
}

}  // namespace
}  // namespace mr
