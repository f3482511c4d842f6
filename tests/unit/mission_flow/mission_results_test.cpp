// The results of a cleared mission: the tally's summary, the results record, the best records, the
// pilots' counters and condition, and the awards.
#include "tests/unit/mission_flow/flow_rig.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game//frontend/pilot_roster.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

// Campaign block words these tests prepare or read.
constexpr std::uint32_t kFlags = 0x333330;
// The first-set tables hold 26 entries each: one byte per rank, eight per date and two for the
// other values, which gives the gaps 0x1A, 0xD0 and 0x34 between them. Entries 0 to 12 belong to
// round 0 and 13 to 25 to the later round.
constexpr std::uint32_t kFirstRank = 0x33344E, kFirstDate = 0x333468, kFirstScore = 0x333538;
constexpr std::uint32_t kFirstMinutes = 0x33356C, kFirstSeconds = 0x3335A0, kFirstHundredths = 0x3335D4;
constexpr std::uint32_t kFirstTimeFlag = 0x3338A0, kFirstTimeDate = 0x333970, kFirstTimeMinutes = 0x3338D4,
                        kFirstTimeSeconds = 0x333908, kFirstTimeHundredths = 0x33393C;
// List positions count from 1, so kLaterRank points one byte before the first rank: position 39
// has its rank at kLaterRank + 39 but its score at kLaterScore + 2 * 38.
constexpr std::uint32_t kLaterRank = 0x333607, kLaterScore = 0x333768;
constexpr std::uint32_t kLaterList = 0x3331F0;
// Seven tables follow each other, one byte for each of 30 pilots (0x1E apart). A pilot number of
// 30 or more would run into the next table, and after kHeavy into the counters at 0x33344B.
constexpr std::uint32_t kSorties = 0x333379, kTopTwo = 0x333397, kTopRank = 0x3333B5, kLostA = 0x3333D3,
                        kKills = 0x3333F1, kLostB = 0x33340F, kHeavy = 0x33342D;
// A slot's pilot is found in two steps: the byte at kRoster + slot is a roster index, and the
// 16-bit word at kRosterPilots + 2 * index is the pilot number.
constexpr std::uint32_t kRoster = 0x316CDB, kRosterPilots = 0x33D9D8;
constexpr std::uint32_t kConditions = 0x313E73;
// The bonus table has four bytes per stage, two 16-bit words: the stage's own bonus, then its
// variant's. Stage 4 therefore uses offsets 16 and 18.
constexpr std::uint32_t kDivisor = 0x3A85F0, kPoints = 0x3A855C, kBonusTable = 0x308FE8;

// Tests put their own values into b between building this and building ResultsFlow, which copies
// the image; a put after that has no effect on the mission.
struct ResultsRig {
    MissionImageBuilder b;
    MissionFlowLayout layout;
    explicit ResultsRig(std::uint16_t mission = 5, std::int16_t units = 6) {
        b.unit_count(units);
        layout = test::prepare_mission_flow(b, mission);
        test::results_fixture(b, layout);
    }
};

std::tm test_time() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so this 2 appears as month 03 in the packed stamps.
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

struct ResultsFlow : FlowRig {
    explicit ResultsFlow(const MissionImageBuilder& b) : FlowRig(b) {
        // The tally is emptied to a known 180 bytes, so each nonzero input comes from the test
        // itself.
        test::tally_of(world).assign(180, 0);
        // A fixed clock makes the date stamps of the records predictable.
        sim.local_clock = test_time;
    }
    std::vector<std::uint8_t>& t() { return test::tally_of(world); }
    void t16(std::size_t o, std::int16_t v) {
        t()[o] = static_cast<std::uint8_t>(v);
        // The cast to unsigned before the shift keeps the sign of a negative value out of it. The
        // tally is little-endian: low byte first.
        t()[o + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    }
    std::int16_t t16(std::size_t o) { return static_cast<std::int16_t>(t()[o] | t()[o + 1] << 8); }
    // The record is found through a pointer in the mission's memory, read afresh on each call.
    std::uint32_t results() { return mem().read32(kMissionResults); }
    std::int16_t r16(std::uint32_t o) { return static_cast<std::int16_t>(mem().read16(results() + o)); }
    // Fills in a finished result directly, so the tests of records and pilots can use scores and
    // times without building a tally that would produce them.
    void set_results(std::int32_t score, std::int16_t rank, std::int16_t m, std::int16_t s, std::int16_t h) {
        SimMemory mm = mem();
        const std::uint32_t r = results();
        mm.write32(r + 0x1C, static_cast<std::uint32_t>(score));
        mm.write16(r + 0x24, static_cast<std::uint16_t>(rank));
        mm.write16(r + 0x26, static_cast<std::uint16_t>(m));
        mm.write16(r + 0x28, static_cast<std::uint16_t>(s));
        mm.write16(r + 0x2A, static_cast<std::uint16_t>(h));
    }
    std::vector<std::uint8_t> bytes(std::uint32_t from, std::uint32_t count) {
        std::vector<std::uint8_t> v;
        SimMemory mm = mem();
        for (std::uint32_t i = 0; i < count; ++i) v.push_back(mm.read8(from + i));
        return v;
    }
};

TEST(MissionResults, PointValuesFromTheEnemyDivisor) {
    // The base value is 3000 divided by the divisor, rounded up to a multiple of ten: 3000 / 7 is
    // 428 and gives 430, 3000 / 9 is 333 and gives 340. A divisor of 0 counts as 1. The second and
    // third classes are worth twice and four times the base.
    const std::pair<std::int16_t, std::int32_t> cases[] = {{7, 430}, {6, 500}, {0, 3000}, {1, 3000}, {9, 340}};
    for (const auto& [divisor, base] : cases) {
        ResultsRig rig;
        rig.b.put16(kDivisor, static_cast<std::uint16_t>(divisor));
        ResultsFlow r(rig.b);
        MissionSystems(r.sim).score_thresholds();
        EXPECT_EQ(r.mem().read16(kPoints), base) << divisor;
        EXPECT_EQ(r.mem().read16(kPoints + 2), 2 * base) << divisor;
        EXPECT_EQ(r.mem().read16(kPoints + 4), 4 * base) << divisor;
    }
}

TEST(MissionResults, TallySummaryAndResultsRecord) {
    ResultsRig rig;
    // Divisor 10 makes the classes worth 300, 600 and 1200. Stage 4 with no variant takes the 100
    // at offset 16, not the 7 beside it.
    rig.b.put16(kDivisor, 10).put8(kStage, 4).put16(kBonusTable + 16, 100).put16(kBonusTable + 18, 7);
    rig.b.put32(kPlayTime, 7295);  // 121 s and 35 frames
    for (const std::uint32_t area : {rig.layout.texts - 0x100, rig.layout.texts - 0x80})
        for (std::uint32_t i = 0; i < 3; ++i) rig.b.put8(area + i, 0xEE);
    ResultsFlow r(rig.b);
    // Counter blocks start at 0x10 and are 36 bytes apart. In a block the three classes are at +0,
    // +2 and +4, and the two loss bytes at +0x12 and +0x13.
    r.t16(0x10, 2);  // block 0: two light, one medium
    r.t16(0x12, 1);
    r.t16(0x10 + 36, 1);  // block 1: one light, one heavy
    r.t16(0x10 + 36 + 4, 1);
    // Its sum lands at 0xAA: the totals start at 0xA0 with two bytes per counter, so the sixth is
    // at 0xA0 + 10.
    r.t16(0x10 + 36 * 3 + 10, 4);  // block 3's sixth counter
    r.t()[0x22] = 1;              // block 0: a loss worth 1000
    r.t()[0x10 + 72 + 0x13] = 3;  // block 2: three worth 500
    // 0x0B is binary 1011, and three bits at 200 points each give the 600 expected at 0x94.
    r.t()[0] = 0x0B;              // three objective bits
    r.t16(0x08, 700);
    r.t16(0x0E, 50);
    const std::uint32_t seed = r.sim.seed;
    const std::uint32_t draws = r.sim.draw_count;
    MissionSystems ms(r.sim);
    compute_mission_results(ms);
    EXPECT_EQ(r.t16(0xA0), 3);
    EXPECT_EQ(r.t16(0xA2), 1);
    EXPECT_EQ(r.t16(0xA4), 1);
    EXPECT_EQ(r.t16(0xAA), 4);
    EXPECT_EQ(r.t16(0x96), 3 * 300 + 600 + 1200);
    EXPECT_EQ(r.t16(0x9C), 1000);
    EXPECT_EQ(r.t16(0x9A), 1500);
    EXPECT_EQ(r.t16(0x94), 600);
    EXPECT_EQ(r.t16(0x98), 700);
    // The tally's 50 plus the stage bonus of 100.
    EXPECT_EQ(r.t16(0x9E), 150);
    EXPECT_EQ(r.t16(0xAC), 121);
    // 35 of 60 frames are 0.583 of a second, kept in thousandths; the shown hundredths start from
    // 58.
    EXPECT_EQ(r.t16(0xAE), 583);
    EXPECT_EQ(r.t()[0x90], 0x0B);
    // Results: 2700 + 600 + 850 - 2500.
    EXPECT_EQ(r.r16(0x08), 2700);
    EXPECT_EQ(r.r16(0x0A), 2500);
    EXPECT_EQ(r.r16(0x0C), 600);
    // Both bonuses together: 700 + 150.
    EXPECT_EQ(r.r16(0x0E), 850);
    EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(r.results() + 0x1C)), 1650);
    EXPECT_EQ(r.r16(0x10), 1650);
    // 1650 lies in the band from 0 to 1999, which is rank 4.
    EXPECT_EQ(r.r16(0x24), 4);
    EXPECT_EQ(r.r16(0x26), 2);
    EXPECT_EQ(r.r16(0x28), 1);
    // One step of the generator. Its upper half modulo 3 adds 0, 1 or 2 to the hundredths.
    const std::uint32_t drawn = seed * 7 + 5;
    EXPECT_EQ(r.sim.seed, drawn) << "one draw for the hundredths";
    EXPECT_EQ(r.sim.draw_count, draws + 1);
    EXPECT_EQ(r.r16(0x2A), 58 + static_cast<std::int32_t>((drawn >> 16) % 3));
    EXPECT_EQ(r.sim.story_progress, 1u) << "round 0, no simulator program";
    for (const std::uint32_t area : {rig.layout.texts - 0x100, rig.layout.texts - 0x80})
        for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(r.mem().read8(area + i), 0u);
}

TEST(MissionResults, CapsOfTheSummary) {
    ResultsRig rig;
    // 6000 seconds and 59 frames is just past the limit, so the time is held at 5999 seconds and
    // 999 thousandths instead of keeping the real fraction.
    rig.b.put16(kDivisor, 0).put32(kPlayTime, 6000 * 60 + 59);
    ResultsFlow r(rig.b);
    // Divisor 0 makes each of the four worth 3000.
    r.t16(0x10, 4);        // 12000 combat points
    r.t()[0x22] = 6;       // eleven losses worth 1000
    r.t()[0x22 + 36] = 5;
    r.t16(0x08, 9000);
    r.t16(0x0E, 2000);
    MissionSystems ms(r.sim);
    ms.score_thresholds();
    EXPECT_EQ(r.t16(0x96), 10000);
    EXPECT_EQ(r.t16(0x9C), 10000);
    // The first bonus keeps its 9000 and the second is cut from 2000 to the 1000 still left.
    EXPECT_EQ(r.t16(0x9E), 1000) << "both bonuses together at most 10000";
    EXPECT_EQ(r.t16(0xAC), 5999);
    EXPECT_EQ(r.t16(0xAE), 999);
    // Without a destroyed enemy the first bonus goes.
    r.t16(0x10, 0);
    // The summary is worked out again from the counters, so a second call follows the changed
    // tally.
    ms.score_thresholds();
    EXPECT_EQ(r.t16(0x98), 0);
}

TEST(MissionResults, ObjectivePointsCountTheTenObjectiveBits) {
    // Bits 0 to 9 count 200 points each. 0x200 is the last that counts and 0x400 the first that
    // does not; 0x80000001 earns points only for bit 0.
    const std::pair<std::uint32_t, std::int16_t> cases[] = {
        {0x3FF, 2000}, {0x200, 200}, {0x400, 0}, {0xFFFFFFFF, 2000}, {0x80000001, 200}};
    for (const auto& [bits, points] : cases) {
        ResultsRig rig;
        ResultsFlow r(rig.b);
        // The bits are stored as a little-endian 32-bit word, lowest byte first.
        for (std::size_t i = 0; i < 4; ++i) r.t()[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        MissionSystems(r.sim).score_thresholds();
        EXPECT_EQ(r.t16(0x94), points) << std::hex << bits;
    }
}

TEST(MissionResults, ShownHundredths) {
    struct Case {
        const char* name;
        std::uint32_t frames, seed;
        std::int16_t hundredths;
        bool draws;
    };
    // 7230 frames are 120 s and a half: the seconds of the minute are 0, so 50 is shown without a
    // draw. 7290 frames are 121 s and a half, so a draw is added. Past the time limit the fraction
    // is already 99, and the added 2 cannot raise it.
    const Case cases[] = {
        {"a whole minute draws nothing", 7200 + 30, 18724, 50, false},
        {"seconds draw: 50 + 2", 7260 + 30, 18724, 52, true},
        {"the draw stops at 99", 6000 * 60 + 5, 18724, 99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsRig rig;
        rig.b.put32(kPlayTime, c.frames);
        ResultsFlow r(rig.b);
        // 18724 * 7 + 5 is 131073, or 2 * 65536 + 1, so the upper half is 2.
        r.sim.seed = c.seed;  // the next draw adds (seed * 7 + 5) >> 16 mod 3 = 2
        const std::uint32_t draws = r.sim.draw_count;
        MissionSystems ms(r.sim);
        compute_mission_results(ms);
        EXPECT_EQ(r.r16(0x2A), c.hundredths);
        EXPECT_EQ(r.sim.draw_count, draws + (c.draws ? 1u : 0u));
    }
}

TEST(MissionResults, StoryProgressOnlyAfterAFirstRoundMission) {
    struct Case {
        std::uint8_t round;
        std::uint16_t program;
        std::uint32_t progress;
    };
    // Both conditions are needed: round 0 and program word 0. Either one alone leaves the progress
    // at 0.
    for (const Case c : {Case{0, 0, 1}, Case{0, 1, 0}, Case{1, 0, 0}, Case{2, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "round " << int{c.round} << ", program " << c.program);
        ResultsRig rig;
        rig.b.put8(kEeRoundNumber, c.round).put16(roster_ee::kProgramMode, c.program);
        ResultsFlow r(rig.b);
        r.sim.story_progress = 0;
        MissionSystems ms(r.sim);
        compute_mission_results(ms);
        EXPECT_EQ(r.sim.story_progress, c.progress);
    }
}

TEST(MissionResults, FirstBonusNeedsAnEnemyOfAnyClassDestroyed) {
    struct Case {
        std::int16_t light, medium, heavy;
        std::int16_t kept;
    };
    // One destroyed enemy of any single class is enough to keep the bonus; with none it falls to
    // 0.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 700}, {0, 1, 0, 700}, {0, 0, 1, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.light << " " << c.medium << " " << c.heavy);
        ResultsRig rig;
        ResultsFlow r(rig.b);
        // Counting in block 1 rather than block 0 shows that the check looks beyond the first
        // block.
        r.t16(0x10 + 36, c.light);  // block 1's counters
        r.t16(0x12 + 36, c.medium);
        r.t16(0x14 + 36, c.heavy);
        r.t16(0x08, 700);
        MissionSystems(r.sim).score_thresholds();
        EXPECT_EQ(r.t16(0x98), c.kept);
    }
}

TEST(MissionResults, StageBonusOfTheStageOrItsVariant) {
    for (const std::uint8_t variant : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(variant));
        ResultsRig rig;
        rig.b.put8(kStage, 4).put8(kStageVariant, variant).put16(kBonusTable + 16, 100).put16(kBonusTable + 18, 7);
        ResultsFlow r(rig.b);
        r.t16(0x0E, 50);
        MissionSystems(r.sim).score_thresholds();
        // Variant 0 adds the first word, 50 + 100. Variants 1 and 2 both add the second, 50 + 7,
        // so a nonzero variant does not act as an index.
        EXPECT_EQ(r.t16(0x9E), variant == 0 ? 150 : 57);
    }
}

TEST(MissionResults, RankOfTheScore) {
    // Rank 0 is the best. Each band is 2000 points wide with its lower edge included, 8000 and up
    // is rank 0, and a negative score is rank 5.
    const std::pair<std::int16_t, std::int16_t> cases[] = {{-1, 5},   {0, 4},    {1999, 4}, {2000, 3}, {3999, 3},
                                                           {4000, 2}, {5999, 2}, {6000, 1}, {7999, 1}, {8000, 0}};
    for (const auto& [score, rank] : cases) {
        ResultsRig rig;
        ResultsFlow r(rig.b);
        // Score = the second bonus less the losses.
        r.t16(0x0E, score < 0 ? static_cast<std::int16_t>(score + 1000) : score);
        if (score < 0) r.t()[0x22] = 1;
        MissionSystems ms(r.sim);
        compute_mission_results(ms);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(r.results() + 0x1C)), score);
        EXPECT_EQ(r.r16(0x24), rank) << score;
    }
}

TEST(MissionResults, BestRecords) {
    struct Case {
        const char* name;
        std::int32_t score;
        std::int16_t rank, m, s, h;
        std::uint8_t stored_rank;
        std::int16_t stored_score;
        std::uint16_t time_flag;
        std::int16_t stored_m, stored_s, stored_h;
        bool best;                 // the best result is replaced
        std::int16_t kept_score;   // the score then stored
        std::uint8_t kept_rank;
        bool time;                 // the best time is replaced
    };
    // The best result and the best time are judged separately, and ties keep the old record. Ranks
    // are stored plus one and capped at 6, so 0 can mean "no result yet"; that is why -31000 still
    // replaces an empty record. Scores are held within 30000 either way, and a time of 0 counts as
    // one hundredth.
    const Case cases[] = {
        {"first result, 31000 points", 31000, 0, 3, 4, 5, 0, 0, 0, 0, 0, 0, true, 30000, 1, true},
        {"first result, -31000 points", -31000, 5, 3, 4, 5, 0, 0, 0, 0, 0, 0, true, -30000, 6, true},
        {"rank 7 stored as 6", 10, 7, 3, 4, 5, 0, 0, 0, 0, 0, 0, true, 10, 6, true},
        {"equal score and time keep the old", 500, 1, 3, 4, 5, 3, 500, 1, 3, 4, 5, false, 500, 3, false},
        {"better score, slower", 501, 1, 3, 4, 6, 3, 500, 1, 3, 4, 5, true, 501, 2, false},
        {"worse score, faster", 499, 1, 3, 4, 4, 3, 500, 1, 3, 4, 5, false, 500, 3, true},
        {"time 0 is one hundredth: against 1", 499, 1, 0, 0, 0, 3, 500, 1, 0, 0, 1, false, 500, 3, false},
        {"time 0 is one hundredth: against 2", 499, 1, 0, 0, 0, 3, 500, 1, 0, 0, 2, false, 500, 3, true},
        {"12 minutes against 11 stored", 499, 1, 12, 0, 0, 3, 500, 1, 11, 0, 0, false, 500, 3, false},
        {"11 minutes against 12 stored", 499, 1, 11, 0, 0, 3, 500, 1, 12, 0, 0, false, 500, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsRig rig;
        // Round 1, mission 3 of it: index F = 15.
        rig.b.put8(kEeRoundNumber, 1).put8(kEeMissionNumber, 3);
        // Thirteen missions to a round: 13 * 1 + 3 - 1 = 15.
        const std::uint32_t f = 15;
        rig.b.put8(kFirstRank + f, c.stored_rank).put16(kFirstScore + 2 * f, static_cast<std::uint16_t>(c.stored_score));
        rig.b.put16(kFirstTimeFlag + 2 * f, c.time_flag).put16(kFirstTimeMinutes + 2 * f, static_cast<std::uint16_t>(c.stored_m));
        rig.b.put16(kFirstTimeSeconds + 2 * f, static_cast<std::uint16_t>(c.stored_s));
        rig.b.put16(kFirstTimeHundredths + 2 * f, static_cast<std::uint16_t>(c.stored_h));
        // 0xAA filler separates a stamp left alone from one that was written.
        for (std::uint32_t i = 0; i < 8; ++i) rig.b.put8(kFirstDate + 8 * f + i, 0xAA).put8(kFirstTimeDate + 8 * f + i, 0xAA);
        ResultsFlow r(rig.b);
        r.set_results(c.score, c.rank, c.m, c.s, c.h);
        MissionSystems ms(r.sim);
        record_mission_result(ms);
        // The packed time stored low byte first: read from the end it is year, month, day, a zero
        // byte, hour, minute, second and a zero byte, two decimal digits to each.
        const std::vector<std::uint8_t> stamp = {0x00, 0x09, 0x07, 0x14, 0x00, 0x05, 0x03, 0x24};
        const std::vector<std::uint8_t> old(8, 0xAA);
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(kFirstScore + 2 * f)), c.kept_score);
        EXPECT_EQ(r.mem().read8(kFirstRank + f), c.kept_rank);
        EXPECT_EQ(r.bytes(kFirstDate + 8 * f, 8), c.best ? stamp : old);
        EXPECT_EQ(r.bytes(kFirstTimeDate + 8 * f, 8), c.time ? stamp : old);
        // The flag marks that a best time exists; once set it stays set, even when the new time is
        // slower.
        EXPECT_EQ(r.mem().read16(kFirstTimeFlag + 2 * f), c.time || c.time_flag ? 1u : 0u);
        // The time stored here belongs to the best score and may be slower than the best time,
        // which has its own tables below.
        if (c.best) {
            EXPECT_EQ(r.mem().read16(kFirstMinutes + 2 * f), static_cast<std::uint16_t>(c.m));
            EXPECT_EQ(r.mem().read16(kFirstSeconds + 2 * f), static_cast<std::uint16_t>(c.s));
            EXPECT_EQ(r.mem().read16(kFirstHundredths + 2 * f), static_cast<std::uint16_t>(c.h));
        }
        if (c.time) {
            EXPECT_EQ(r.mem().read16(kFirstTimeMinutes + 2 * f), static_cast<std::uint16_t>(c.m));
            EXPECT_EQ(r.mem().read16(kFirstTimeHundredths + 2 * f), static_cast<std::uint16_t>(c.h));
            EXPECT_EQ(r.mem().read16(kFirstTimeSeconds + 2 * f), static_cast<std::uint16_t>(c.s));
        }
    }
}

TEST(MissionResults, PlayTimeLimitsOfTheRecord) {
    ResultsRig rig;
    rig.b.put8(kEeMissionNumber, 1);
    ResultsFlow r(rig.b);
    // Each part is limited on its own, with no carry: 75 seconds become 59 and do not add a
    // minute.
    r.set_results(100, 0, 120, 75, 130);
    MissionSystems ms(r.sim);
    record_mission_result(ms);
    EXPECT_EQ(r.mem().read16(kFirstTimeMinutes), 99u);
    EXPECT_EQ(r.mem().read16(kFirstTimeSeconds), 59u);
    EXPECT_EQ(r.mem().read16(kFirstTimeHundredths), 99u);
}

TEST(MissionResults, LaterMissionRecordAndAllBestFlags) {
    struct Case {
        const char* name;
        std::uint16_t mission;
        std::uint32_t ones_from, ones;  // rank bytes set to 1 beforehand
        std::uint32_t flags;
    };
    // The later set is complete when the rank bytes at +1 to +39 are all 1; starting at +2 leaves
    // the first one empty. In the first set, bytes 0 to 12 give flag 0x20 and 13 to 25 give 0x40,
    // so starting at +14 leaves one out.
    const Case cases[] = {
        {"later missions: every rank best", 55, kLaterRank + 1, 39, 0x80},
        {"later missions: one short", 55, kLaterRank + 2, 38, 0},
        {"mission 41 is a later mission", 41, kLaterRank + 1, 39, 0x80},
        {"mission 99 is a later mission", 99, kLaterRank + 1, 39, 0x80},
        {"first round all best", 5, kFirstRank, 13, 0x20},
        {"later rounds all best", 5, kFirstRank + 13, 13, 0x40},
        {"later rounds but one", 5, kFirstRank + 14, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsRig rig(c.mission);
        rig.b.put8(kEeProgramNumber, 39).put8(kEeMissionNumber, 30);  // index 42 of the first set: no table of these
        for (std::uint32_t i = 0; i < c.ones; ++i) rig.b.put8(c.ones_from + i, 1);
        ResultsFlow r(rig.b);
        r.set_results(1234, 0, 1, 2, 3);
        MissionSystems ms(r.sim);
        record_mission_result(ms);
        EXPECT_EQ(r.mem().read32(kFlags), c.flags);
        // Later missions are filed under the program number, 39 here. Rank 0 is stored as 1.
        if (c.mission >= 41) {
            EXPECT_EQ(r.mem().read16(kLaterScore + 2 * 38), 1234u);
            EXPECT_EQ(r.mem().read8(kLaterRank + 39), 1u);
        }
    }
}

TEST(MissionResults, PilotCondition) {
    ResultsRig rig;
    rig.b.put8(kEeRoundNumber, 1).put8(pilot_ee::kSortiePilots, 2).put8(pilot_ee::kSortiePilots + 1, 30).put8(pilot_ee::kSortiePilots + 2, 5);
    // The byte after the 30 pilots' bytes belongs to no pilot: slot 1's pilot number 30 is none.
    const std::pair<std::uint32_t, std::int8_t> before[] = {{2, 15}, {5, 0}, {9, 1}, {10, 8}, {11, 20}, {12, -3}, {30, 9}};
    for (const auto& [f, c] : before) rig.b.put8(kConditions + f, static_cast<std::uint8_t>(c));
    ResultsFlow r(rig.b);
    // Clears the image's own squads first, so that only the two members set below have a status.
    test::clear_squads(r.world);
    test::set_member(r.world, 0, 0, 2);
    test::set_member(r.world, 2, 0, 1);
    MissionSystems ms(r.sim);
    pilot_stats_update(ms);
    // A pilot who did not fly loses 2: 8 becomes 6, and 1 stops at 0. Pilot 5 flew and rises from
    // 0 to 3; pilot 2 is already at the limit of 15. Results are kept within 0 to 15, so 20 ends
    // at 15 and -3 at 0.
    const std::pair<std::uint32_t, std::uint8_t> after[] = {{2, 15}, {5, 3}, {9, 0}, {10, 6}, {11, 15}, {12, 0}, {30, 9}};
    for (const auto& [f, c] : after) EXPECT_EQ(r.mem().read8(kConditions + f), c) << f;
    // In the first round nothing changes.
    r.mem().write8(kEeRoundNumber, 0);
    // A second update that still counted would take pilot 10 from 6 to 4, so equal values show
    // that round 0 stops it.
    pilot_stats_update(ms);
    for (const auto& [f, c] : after) EXPECT_EQ(r.mem().read8(kConditions + f), c) << f;
}

TEST(MissionResults, PilotRecords) {
    ResultsRig rig;
    // Slot 0: roster 4, pilot 6; slot 1: roster 7, pilot 31 (outside the tables); slot 2: roster 9, pilot -2.
    rig.b.put8(kFlags, 2).put8(kRoster, 4).put8(kRoster + 1, 7).put8(kRoster + 2, 9);
    rig.b.put16(kRosterPilots + 8, 6).put16(kRosterPilots + 14, 31).put16(kRosterPilots + 18, 0xFFFE);
    // Sorties start at the limit and kills close to it, so this one mission tests both caps.
    rig.b.put8(kSorties + 6, 100).put8(kKills + 6, 95).put8(kHeavy + 6, 3);
    ResultsFlow r(rig.b);
    r.t16(0x10, 2);  // block 0 counters: 2, 1, 5 (the last also the heavy count)
    r.t16(0x12, 1);
    r.t16(0x14, 5);
    r.t()[0x22] = 1;
    r.t()[0x23] = 2;
    r.t16(0x10 + 36, 40);  // block 1, whose pilot is outside the tables
    r.set_results(9000, 0, 1, 1, 1);
    // The whole campaign range is compared, not only pilot 6's bytes, so a write made for pilot 31
    // or -2 into a neighbouring table would show up.
    const std::vector<std::uint8_t> untouched = r.bytes(roster_ee::kPilotCampaignBytes, 0x33344E - roster_ee::kPilotCampaignBytes);
    MissionSystems ms(r.sim);
    update_pilot_records(ms);
    std::vector<std::uint8_t> expected = untouched;
    const auto at = [&](std::uint32_t table) -> std::uint8_t& { return expected[table + 6 - roster_ee::kPilotCampaignBytes]; };
    at(kTopTwo) = 1;
    at(kTopRank) = 1;
    at(kLostA) = 1;
    at(kKills) = 100;  // 95 + 8, kept at 100
    // 3 held before plus the 5 of block 0's third counter; the same 5 also count among the 8
    // kills.
    at(kHeavy) = 8;
    at(kLostB) = 2;
    // Sorties stay at 100; awards that pilot 6's counters earn: none. Grants always made:
    for (std::uint32_t a = 0x333370; a <= 0x333378; ++a) expected[a - roster_ee::kPilotCampaignBytes] = 0x11;
    expected[0x333364 - roster_ee::kPilotCampaignBytes] = 0x11;
    EXPECT_EQ(r.bytes(roster_ee::kPilotCampaignBytes, 0x33344E - roster_ee::kPilotCampaignBytes), expected);
    // Without the records flag nothing is counted.
    ResultsRig off;
    ResultsFlow r2(off.b);
    const std::vector<std::uint8_t> before = r2.bytes(roster_ee::kPilotCampaignBytes, 0x33344E - roster_ee::kPilotCampaignBytes);
    MissionSystems ms2(r2.sim);
    update_pilot_records(ms2);
    EXPECT_EQ(r2.bytes(roster_ee::kPilotCampaignBytes, 0x33344E - roster_ee::kPilotCampaignBytes), before);
}

TEST(MissionResults, TopRankCountersByRank) {
    struct Case {
        std::int16_t rank;
        std::uint8_t top_two, top;
    };
    // Rank 0 raises both counters and rank 1 only the top-two one. The sortie counts whatever the
    // rank.
    for (const Case c : {Case{0, 1, 1}, Case{1, 1, 0}, Case{2, 0, 0}, Case{5, 0, 0}}) {
        SCOPED_TRACE(c.rank);
        ResultsRig rig;
        // 0xFF in a roster byte leaves the slot empty, so only slot 0's pilot is counted.
        rig.b.put8(kFlags, 2).put8(kRoster, 4).put8(kRoster + 1, 0xFF).put8(kRoster + 2, 0xFF);
        rig.b.put16(kRosterPilots + 8, 6);
        ResultsFlow r(rig.b);
        r.set_results(100, c.rank, 1, 1, 1);
        MissionSystems ms(r.sim);
        update_pilot_records(ms);
        EXPECT_EQ(r.mem().read8(kSorties + 6), 1u);
        EXPECT_EQ(r.mem().read8(kTopTwo + 6), c.top_two);
        EXPECT_EQ(r.mem().read8(kTopRank + 6), c.top);
    }
}

TEST(MissionResults, EachSlotCountsItsOwnGroupsBlock) {
    for (const std::uint32_t slot : {0u, 1u, 2u}) {
        SCOPED_TRACE(slot);
        ResultsRig rig;
        rig.b.put8(kFlags, 2).put8(kRoster, 0xFF).put8(kRoster + 1, 0xFF).put8(kRoster + 2, 0xFF);
        rig.b.put8(kRoster + slot, 4).put16(kRosterPilots + 8, 6);
        ResultsFlow r(rig.b);
        // Each block has different numbers, so reading the wrong one changes the totals. Block 3
        // is filled too, although no slot uses it.
        for (std::size_t k = 0; k < 4; ++k) {  // block k: k + 1 light, one heavy, k losses of each kind
            r.t16(0x10 + 36 * k, static_cast<std::int16_t>(k + 1));
            r.t16(0x14 + 36 * k, 1);
            r.t()[0x22 + 36 * k] = static_cast<std::uint8_t>(k);
            r.t()[0x23 + 36 * k] = static_cast<std::uint8_t>(2 * k);
        }
        r.set_results(100, 3, 1, 1, 1);
        MissionSystems ms(r.sim);
        update_pilot_records(ms);
        // Slot s reads block s, with s + 1 light and one heavy: slot 2 gives 3 + 1 = 4 kills.
        EXPECT_EQ(r.mem().read8(kKills + 6), slot + 2);
        EXPECT_EQ(r.mem().read8(kLostA + 6), slot);
        EXPECT_EQ(r.mem().read8(kLostB + 6), 2 * slot);
        EXPECT_EQ(r.mem().read8(kHeavy + 6), 1u);
    }
}

TEST(MissionResults, ResultsOfMissions71To80AreCounted) {
    struct Case {
        std::uint16_t mission;
        std::int16_t rank;
        std::uint8_t best, good, poor;  // 0x33344B, 0x33344C, 0x33344D after
    };
    // Rank 0 counts as best and as good, ranks 1 and 2 only as good, 3 and worse as poor. Missions
    // 70 and 81 lie just outside the range and change nothing.
    const Case cases[] = {{75, 0, 1, 1, 0}, {71, 1, 0, 1, 0}, {80, 2, 0, 1, 0}, {75, 3, 0, 0, 1},
                          {75, 5, 0, 0, 1}, {70, 0, 0, 0, 0}, {81, 3, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << ", rank " << c.rank);
        ResultsRig rig(c.mission);
        // All slots are empty, yet the counters still move, so they do not depend on a pilot.
        rig.b.put8(kFlags, 2).put8(kRoster, 0xFF).put8(kRoster + 1, 0xFF).put8(kRoster + 2, 0xFF);
        ResultsFlow r(rig.b);
        r.set_results(100, c.rank, 1, 1, 1);
        MissionSystems ms(r.sim);
        update_pilot_records(ms);
        EXPECT_EQ(r.mem().read8(0x33344B), c.best);
        EXPECT_EQ(r.mem().read8(0x33344C), c.good);
        EXPECT_EQ(r.mem().read8(0x33344D), c.poor);
    }
}

TEST(MissionResults, FlagsOfPilotsAndAwards) {
    struct Case {
        const char* name;
        std::function<void(MissionImageBuilder&)> setup;
        std::uint32_t flags;  // besides the records flag
    };
    // Flag 0x200 needs pilot 7 in each filled slot: a second slot with the same pilot keeps it,
    // while one with pilot 3 loses it.
    const Case cases[] = {
        {"pilot 7 alone", [](MissionImageBuilder& b) { b.put16(kRosterPilots, 7); }, 0x200},
        {"pilot 7 in two slots",
         [](MissionImageBuilder& b) {
             b.put16(kRosterPilots, 7).put8(kRoster + 1, 1).put16(kRosterPilots + 2, 7);
         },
         0x200},
        {"pilot 7 with pilot 3",
         [](MissionImageBuilder& b) {
             b.put16(kRosterPilots, 7).put8(kRoster + 1, 1).put16(kRosterPilots + 2, 3);
         },
         0},
        {"pilot 1 downs the mission's aux target in mission 12",
         [](MissionImageBuilder& b) {
             b.put16(kRosterPilots, 1).put8(kEeMissionNumber, 12);
         },
         0x100},
        {"every award held",
         [](MissionImageBuilder& b) {
             // Bytes 0x333369 and 0x33336A are left at 0 and flag 0x10 is still set, so these two
             // are not among the awards asked for.
             for (std::uint32_t a = 0x333364; a <= 0x333378; ++a) b.put8(a, a == 0x333369 || a == 0x33336A ? 0 : 0x11);
         },
         0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Thirty units, so that the aux record of unit 24 used below exists.
        ResultsRig rig(5, 30);
        rig.b.put8(kFlags, 2).put8(kRoster, 0).put8(kRoster + 1, 0xFF).put8(kRoster + 2, 0xFF).put16(kRosterPilots, 0);
        // Runs after the defaults, so a case can replace the pilot and roster bytes set above.
        c.setup(rig.b);
        ResultsFlow r(rig.b);
        // 2 / 3 is 0, so the unit named here is in group 0, whose pilot sits in slot 0; that is
        // pilot 1 in the mission 12 case.
        r.world.aux.at(24).set<std::int16_t>(0x32, 2);  // unit 2: group 0
        r.set_results(100, 3, 1, 1, 1);
        MissionSystems ms(r.sim);
        update_pilot_records(ms);
        EXPECT_EQ(r.mem().read32(kFlags), 2u | c.flags);
    }
}

TEST(MissionResults, Awards) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;  // prepared campaign bytes
        std::vector<std::uint8_t> later;                           // the later-mission list
        // Only the awards a case lists are checked, so a zero entry states that the award must not
        // be given.
        std::vector<std::pair<std::uint32_t, std::uint8_t>> awards;  // awards expected after
    };
    // A mission's rank byte is at kLaterRank plus its place in this list, counted from 1: mission
    // 53 is third and uses kLaterRank + 3, missions 71 and 72 use +6 and +7.
    const std::vector<std::uint8_t> lates = {51, 52, 53, 54, 55, 71, 72};
    // A pilot's award byte is 0x33335B plus the pilot number, so pilot 5 has 0x333360. Levels run
    // 0x11, 0x12, 0x13 and are never lowered. The first stop needs records of round mission 22 and
    // of mission 53; the award at 0x33336B also needs the counter 0x33344C. Pairs such as 49 and
    // 50 kills mark the exact limits.
    const Case cases[] = {
        {"raise from nothing", {{kTopRank + 0, 1}}, {}, {{0x33335B, 0x12}}},
        {"raise keeps a higher level", {{kTopRank + 0, 1}, {0x33335B, 0x13}}, {}, {{0x33335B, 0x13}}},
        {"raise and level 3", {{kTopRank + 0, 3}}, {}, {{0x33335B, 0x13}}},
        {"flag 0x100 raises", {{kFlags + 1, 0x01}}, {}, {{0x33335C, 0x12}}},
        {"kills of pilot 1", {{kKills + 1, 100}}, {}, {{0x33335C, 0x12}}},
        {"kills of pilot 5 at 50", {{kKills + 5, 50}}, {}, {{0x333360, 0x12}}},
        {"kills of pilot 5 at 49", {{kKills + 5, 49}}, {}, {{0x333360, 0}}},
        {"level 2 of a granted award", {{kKills + 23, 50}}, {}, {{0x333372, 0x12}, {0x333371, 0x11}}},
        {"level 2 keeps level 3", {{kKills + 29, 50}, {0x333378, 0x13}}, {}, {{0x333378, 0x13}}},
        {"mission 51 at best rank", {{kLaterRank + 1, 1}}, lates, {{0x333365, 0x11}}},
        {"mission 51 below best", {{kLaterRank + 1, 2}}, lates, {{0x333365, 0}}},
        {"mission 54 and round mission 19", {{kLaterRank + 4, 3}, {kFirstRank + 19, 1}}, lates, {{0x333366, 0x11}}},
        {"first stop: no mission 53 record", {{kFirstRank + 22, 1}, {0x33344D, 3}, {0x33344C, 1}}, lates,
         {{0x33336F, 0}, {0x33336B, 0}, {0x33336D, 0}}},
        {"past the first stop", {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {0x33344D, 3}}, lates,
         {{0x33336F, 0x11}, {0x33336B, 0}, {0x33336D, 0}}},
        {"late missions all recorded",
         {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {kLaterRank + 6, 2}, {kLaterRank + 7, 5}, {0x33344B, 5},
          {kHeavy + 18, 15}},
         lates,
         {{0x33336C, 0x11}, {0x33336D, 0x12}, {0x33336E, 0x11}}},
        {"past the second stop", {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {0x33344C, 1}, {kTopTwo + 16, 3}}, lates,
         {{0x33336B, 0x13}, {0x33336F, 0}}},
        {"second stop", {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {kTopTwo + 16, 3}}, lates, {{0x33336B, 0}}},
        {"past the second stop, one top-two result", {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {0x33344C, 1}, {kTopTwo + 16, 1}},
         lates, {{0x33336B, 0x12}}},
        {"first stop: no round mission 22", {{kLaterRank + 3, 1}, {0x33344D, 3}}, lates, {{0x33336F, 0}}},
        {"sorties of pilot 3 at 5", {{kSorties + 3, 5}}, {}, {{0x33335E, 0x12}}},
        {"sorties of pilot 3 at 6", {{kSorties + 3, 6}}, {}, {{0x33335E, 0x13}}},
        {"top-two results of pilot 2 at 5", {{kSorties + 2, 2}, {kTopTwo + 2, 5}}, {}, {{0x33335D, 0x13}}},
        {"losses of pilot 6: 3 and 2", {{kLostB + 6, 3}, {kLostA + 6, 2}}, {}, {{0x333361, 0x12}}},
        {"losses of pilot 6: 15", {{kLostA + 6, 15}}, {}, {{0x333361, 0x13}}},
        {"heavy kills of pilot 4 at 10", {{kHeavy + 4, 10}}, {}, {{0x33335F, 0x12}}},
        {"heavy kills of pilot 4 at 30", {{kHeavy + 4, 30}}, {}, {{0x33335F, 0x13}}},
        {"flag 0x200 raises", {{kFlags + 1, 0x02}}, {}, {{0x333362, 0x12}, {0x33335C, 0}}},
        {"top-two results of pilot 8 at 6", {{kTopTwo + 8, 6}}, {}, {{0x333363, 0x13}}},
        {"top rank of pilot 28", {{kTopRank + 28, 1}}, {}, {{0x333377, 0x12}}},
        {"kills of pilot 29 at 50", {{kKills + 29, 50}}, {}, {{0x333378, 0x12}}},
        {"mission 52 at rank byte 2", {{kLaterRank + 2, 2}}, lates, {{0x333367, 0x11}}},
        {"mission 52 at rank byte 3", {{kLaterRank + 2, 3}}, lates, {{0x333367, 0}}},
        {"mission 54 without round mission 19", {{kLaterRank + 4, 3}}, lates, {{0x333366, 0}}},
        {"mission 55 and round mission 24", {{kLaterRank + 5, 1}, {kFirstRank + 24, 2}}, lates, {{0x333368, 0x11}}},
        {"mission 55 without round mission 24", {{kLaterRank + 5, 1}}, lates, {{0x333368, 0}}},
        {"late missions all recorded, pilot 19 at 30 kills",
         {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {kLaterRank + 6, 2}, {kLaterRank + 7, 5}, {kKills + 19, 30}},
         lates,
         {{0x33336D, 0x11}, {0x33336E, 0x12}}},
        {"a late mission 80 without a record",
         {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {kLaterRank + 6, 2}, {kLaterRank + 7, 5}},
         {51, 52, 53, 54, 55, 71, 72, 80},
         {{0x33336D, 0}, {0x33336E, 0}}},
        {"the list's last seven entries are not asked",
         {{kFirstRank + 22, 1}, {kLaterRank + 3, 1}, {kLaterRank + 6, 2}, {kLaterRank + 7, 5}},
         {51, 52, 53, 54, 55, 71, 72, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 79},
         {{0x33336D, 0x11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsRig rig;
        rig.b.put8(kFlags, 2);
        // Applied after the flag byte above. Cases that use kFlags + 1 set the next byte of the
        // same little-endian word, so 0x01 there is flag 0x100 and the records flag stays set.
        for (const auto& [a, v] : c.bytes) rig.b.put8(a, v);
        for (std::size_t i = 0; i < c.later.size(); ++i) rig.b.put8(kLaterList + static_cast<std::uint32_t>(i), c.later[i]);
        ResultsFlow r(rig.b);
        MissionSystems ms(r.sim);
        campaign_unlocks(ms);
        for (const auto& [a, v] : c.awards) EXPECT_EQ(r.mem().read8(a), v) << std::hex << a;
        EXPECT_EQ(r.mem().read8(0x333364), 0x11u) << "granted in every case";
    }
}

TEST(MissionResults, SmallOperations) {
    ResultsRig rig;
    rig.b.put8(kLaterList + 4, 77);
    ResultsFlow r(rig.b);
    MissionSystems ms(r.sim);
    // Results are kept within 0 to 100. 120 + 20 ends at 0, not 100: 140 does not fit a signed
    // byte and reads as -116, which the lower limit lifts to 0.
    const std::tuple<std::uint8_t, std::int32_t, std::uint8_t> adds[] = {
        {100, 1, 100}, {50, 60, 100}, {5, -9, 0}, {120, 20, 0}, {3, 4, 7}};
    for (const auto& [start, add, kept] : adds) {
        r.mem().write8(0x333400, start);
        ms.add_capped(0x333400, add);
        EXPECT_EQ(r.mem().read8(0x333400), kept) << int{start} << " + " << add;
    }
    for (std::uint32_t i = 0; i < 4; ++i) r.mem().write8(0x333500 + i, 1);
    // The second argument is the last offset and is included: 3 covers the four bytes written
    // above, while 4 also reaches 0x333504, which was not set to 1.
    EXPECT_TRUE(ms.all_bytes_one(0x333500, 3));
    EXPECT_FALSE(ms.all_bytes_one(0x333500, 4));
    // Anything below level 2 becomes 0x12, and a level 3 already held is left alone.
    const std::pair<std::uint8_t, std::uint8_t> raises[] = {{0, 0x12}, {0x11, 0x12}, {0x12, 0x12}, {0x13, 0x13}};
    for (const auto& [before, after] : raises) {
        r.mem().write8(0x333600, before);
        ms.award_raise(0x333600);
        EXPECT_EQ(r.mem().read8(0x333600), after) << std::hex << int{before};
    }
    // Positions count from 1, so offset 4 in the list is position 5 and 0 is free to mean "not in
    // the list".
    EXPECT_EQ(ms.mission_list_position(77), 5);
    EXPECT_EQ(ms.mission_list_position(78), 0);
    // Two decimal digits per byte from the year down, with a zero byte after the day and another
    // after the seconds. Stored low byte first, this is the stamp the best records hold.
    EXPECT_EQ(bcd_datetime(test_time()), 0x2403050014070900ull);
}

}  // namespace
}  // namespace mr
