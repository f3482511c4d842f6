// The results of a cleared mission: the tally's summary and point values, the results record the
// results screen shows, the best records per mission in the campaign block, the pilots' career
// counters and condition, and the awards and campaign flags they earn.
#include "game/frontend/campaign.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/machine/local_time.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace mr {

namespace {

using namespace flow_ee;

// ResultTally (ai.stats) fields.
constexpr std::size_t kTallyBits = 0x00;        // u32
constexpr std::size_t kTallyBonus1 = 0x08;      // s16
constexpr std::size_t kTallyBonus2 = 0x0E;      // s16
// Blocks 0 to 3 are read. Block 3 starts at 0x7C and its last byte in use is 0x8F, directly below
// the summary at 0x90, so a larger block offset would run into the summary.
constexpr std::size_t kTallyBlocks = 0x10;      // 36 bytes per group block
constexpr std::size_t kTallyBlockSize = 36;
constexpr std::size_t kBlockLost = 0x12;        // u8, counted against the player: 1000 points
constexpr std::size_t kBlockLost2 = 0x13;       // u8: 500 points
constexpr std::size_t kTallyBitsCopy = 0x90;
constexpr std::size_t kTallyObjective = 0x94;
constexpr std::size_t kTallyCombat = 0x96;
constexpr std::size_t kTallyBonus1Kept = 0x98;
constexpr std::size_t kTallyPenalty2 = 0x9A;
constexpr std::size_t kTallyPenalty1 = 0x9C;
constexpr std::size_t kTallyBonus2Kept = 0x9E;
constexpr std::size_t kTallyCounters = 0xA0;    // six s16 summed over the blocks
constexpr std::size_t kTallySeconds = 0xAC;
constexpr std::size_t kTallyMillis = 0xAE;
constexpr std::size_t kTallyLostTotal = 0xB2;
constexpr std::size_t kTallyLost2Total = 0xB3;
// Added to 0x90 these land on the summary fields: 16 to 26 put block 0's six counters at 0xA0 to
// 0xAA. Offset 8 is absent because score_thresholds copies that halfword separately.
constexpr std::size_t kCopiedHalfwords[] = {4, 6, 10, 12, 14, 16, 18, 20, 22, 24, 26};

// Mission words.
constexpr std::uint32_t kPointValues = 0x3A855C;   // three s16
constexpr std::uint32_t kStageBonus = 0x308FE8;    // two s16 per stage, the second for the variant
constexpr std::uint32_t kResultsHolder = hud_build_ee::kResultsText;  // u32: a record with two 3-byte areas at +0x78, +0x7C
constexpr std::uint32_t kLaterMissions = 0x3331F0;  // the 39 later missions' numbers

// MissionResults fields.
constexpr std::uint32_t kResCombat = 0x08, kResPenalty = 0x0A, kResObjective = 0x0C, kResBonus = 0x0E,
                        kResScoreLow = 0x10, kResMinutes = 0x26, kResSeconds = 0x28, kResHundredths = 0x2A;

// Best records: the two table sets (missions 1..40 by index F, 41..99 by list position p - 1).
struct RecordSet {
    // Each member is the address of a table's first entry: rank has one byte per entry, the two
    // dates eight, the rest two. The time_ members belong to the fastest run, the others to the
    // best-scoring run.
    std::uint32_t rank, date, score, minutes, seconds, hundredths;
    std::uint32_t time_flag, time_date, time_minutes, time_seconds, time_hundredths;
};
// 26 entries: the 13 missions of round 0, then 13 shared by the later rounds.
constexpr RecordSet kFirstSet{0x33344E, 0x333468, 0x333538, 0x33356C, 0x3335A0, 0x3335D4,
                              0x3338A0, 0x333970, 0x3338D4, 0x333908, 0x33393C};
// 39 entries, one per list position. The date table begins at an odd address.
constexpr RecordSet kSecondSet{0x333608, 0x33362F, 0x333768, 0x3337B6, 0x333804, 0x333852,
                               0x333A40, 0x333B78, 0x333A8E, 0x333ADC, 0x333B2A};
constexpr std::int32_t kLaterCount = 39;
constexpr std::int32_t kRoundMissions = 13;

// Campaign flag word bits.
constexpr std::uint32_t kFlagRecords = 0x2;
constexpr std::uint32_t kFlagAllAwards = 0x10, kFlagFirstRound = 0x20, kFlagLaterRounds = 0x40,
                        kFlagLaterMissions = 0x80, kFlagPilot1 = 0x100, kFlagPilot7 = 0x200;

// Pilot counters, one byte per pilot number 0..29.
constexpr std::int32_t kPilotCount = 30;
// The seven tables lie 30 bytes apart, back to back, so a pilot number of 30 would count in the
// next table.
constexpr std::uint32_t kSorties = 0x333379, kTopTwo = 0x333397, kTopRank = 0x3333B5, kLostA = 0x3333D3,
                        kKills = 0x3333F1, kLostB = 0x33340F, kHeavy = 0x33342D;
// Counters of missions 71..80: rank-0 results, ranks 0..2, ranks 3 and worse.
constexpr std::uint32_t kLateRank0 = 0x33344B, kLateGood = 0x33344C, kLatePoor = 0x33344D;
// Pilot condition bytes (s8, 0..15): the 30 bytes a new round clears.
constexpr std::uint32_t kPilotCondition = kEeRoundClearBytes;

// Awards: 0 not earned, 0x11..0x13 levels 1..3.
constexpr std::uint32_t kAwardFirst = 0x333364, kAwardLast = 0x333378;
// campaign_unlocks grants nothing at these two addresses, so the check for a full set has to pass
// over them.
constexpr std::uint32_t kAwardSkipped[] = {0x333369, 0x33336A};

// Memory reads come back unsigned; the narrowing restores the sign, so 0xFFFF reads as -1.
std::int16_t res_s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

// Checked access to the tally's bytes.
struct ResultTally {
    // Refers to the tally's own bytes, so writes go straight into it. The vector must outlive this
    // view.
    std::vector<std::uint8_t>& b;
    std::uint8_t& at(std::size_t o) {
        if (o >= b.size()) throw std::out_of_range("invalid vector subscript");
        return b[o];
    }
    // Low byte first, and signed: bytes 0x18, 0xFC give 0xFC18, which is -1000.
    std::int16_t get16(std::size_t o) { return static_cast<std::int16_t>(at(o) | at(o + 1) << 8); }
    // Keeps the low 16 bits without clamping; limits are the caller's business.
    void set16(std::size_t o, std::int32_t v) {
        at(o) = static_cast<std::uint8_t>(v);
        at(o + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    std::uint32_t get32(std::size_t o) {
        // The masks drop the sign extension from get16; without them a negative low half would
        // fill the upper 16 bits with ones.
        return static_cast<std::uint32_t>(get16(o) & 0xFFFF) | static_cast<std::uint32_t>(get16(o + 2) & 0xFFFF) << 16;
    }
    void set32(std::size_t o, std::uint32_t v) {
        set16(o, static_cast<std::int32_t>(v & 0xFFFF));
        set16(o + 2, static_cast<std::int32_t>(v >> 16));
    }
};

// Lowest byte first, the order bcd_datetime packs. Writing single bytes also suits the odd address
// of the second set's date table.
void write_stamp(SimMemory& mem, std::uint32_t address, std::uint64_t v) {
    for (std::uint32_t i = 0; i < 8; ++i) mem.write8(address + i, static_cast<std::uint8_t>(v >> (8 * i)));
}

// Bits are only added here, so a flag once earned stays set through later results.
void set_campaign_flag(SimMemory& mem, std::uint32_t bit) {
    mem.write32(kEeCampaignBlock, mem.read32(kEeCampaignBlock) | bit);
}

// Pilot number of player group slot i, or -1 (no roster byte, no pilot, or a number outside the
// 30-byte tables).
std::int32_t slot_pilot(SimMemory& mem, std::int32_t i) {
    const std::uint8_t roster = mem.read8(msgee::kSortiePilot + static_cast<std::uint32_t>(i));
    // 0xFF marks an empty slot and must be caught before the byte is used as an index into the
    // roster's halfwords.
    if (roster == 0xFF) return -1;
    const std::int16_t f = res_s16(mem.read16(roster_ee::kPilotCampaignIndex + 2u * roster));
    return f >= 0 && f < kPilotCount ? f : -1;
}

}  // namespace

std::uint64_t bcd_datetime(const std::tm& t) {
    const CardClockStamp stamp = CardClockStamp::from_local_time(t);
    std::uint64_t v = 0;
    // Byte i of the stamp goes to bits 8i and up, so write_stamp puts the bytes back in the same
    // order.
    for (std::size_t i = 0; i < stamp.bytes.size(); ++i) v |= std::uint64_t{stamp.bytes[i]} << (8 * i);
    return v;
}

std::int32_t MissionSystems::add_capped(std::uint32_t address, std::int32_t value) {
    // The sum is taken as a signed byte and then held to 0..100: 95 + 10 = 105 is stored as 100.
    // The return value is what was stored.
    const auto sum = static_cast<std::int8_t>(static_cast<std::uint8_t>(mem.read8(address) + value));
    const std::int32_t kept = sum > 100 ? 100 : sum < 0 ? 0 : sum;
    mem.write8(address, static_cast<std::uint8_t>(kept));
    return kept;
}

// n is the last offset, not the count, so callers pass the count less one. In the rank tables 1 is
// the best rank, as 0 stands for no record.
bool MissionSystems::all_bytes_one(std::uint32_t address, std::int32_t n) {
    for (std::int32_t i = 0; i <= n; ++i)
        if (mem.read8(address + static_cast<std::uint32_t>(i)) != 1) return false;
    return true;
}

// The low four bits hold the level. An award at level 2 or 3 is left alone, so raising again
// cannot lower it.
void MissionSystems::award_raise(std::uint32_t address) {
    if ((mem.read8(address) & 0xF) < 2) mem.write8(address, 0x12);
}

// Positions count from 1 so that 0 can mean the mission is not listed.
std::int32_t MissionSystems::mission_list_position(std::int32_t mission) {
    for (std::int32_t p = 0; p < kLaterCount; ++p)
        if (mem.read8(kLaterMissions + static_cast<std::uint32_t>(p)) == mission) return p + 1;
    return 0;
}

// Builds the summary at 0x90 and up from the raw tally. The counters are copied afresh from block
// 0 before the other blocks are added, so a second call does not add to the first one's sums.
void MissionSystems::score_thresholds() {
    ResultTally t{tally()};
    const std::int16_t n = res_s16(mem.read16(ai_boot_ee::kEnemyCountCopy));
    // The value of one enemy falls as their number grows, rounded up to a multiple of ten: 7
    // enemies give 3000 / 7 = 428, then 437 / 10 * 10 = 430. The zero case avoids a division by
    // zero.
    const std::int32_t base = n == 0 ? 3000 : (3000 / n + 9) / 10 * 10;
    mem.write16(kPointValues, static_cast<std::uint32_t>(base));
    mem.write16(kPointValues + 2, static_cast<std::uint32_t>(2 * base));
    mem.write16(kPointValues + 4, static_cast<std::uint32_t>(4 * base));

    t.at(kTallyLost2Total) = t.at(kTallyBlocks + kBlockLost2);
    t.set16(kTallyBonus1Kept, t.get16(kTallyBonus1));
    t.set32(kTallyBitsCopy, t.get32(kTallyBits));
    // Must come before the loop below, which adds blocks 1 to 3 onto the counters copied here. The
    // halfwords copied to 0x94, 0x96, 0x9A, 0x9C and 0x9E are replaced by computed values further
    // down.
    for (const std::size_t o : kCopiedHalfwords) t.set16(kTallyBitsCopy + o, t.get16(o));
    t.at(kTallyLostTotal) = t.at(kTallyBlocks + kBlockLost);
    for (std::size_t k = 1; k < 4; ++k) {
        const std::size_t block = kTallyBlocks + kTallyBlockSize * k;
        for (std::size_t c = 0; c < 6; ++c)
            t.set16(kTallyCounters + 2 * c, t.get16(kTallyCounters + 2 * c) + t.get16(block + 2 * c));
        t.at(kTallyLostTotal) = static_cast<std::uint8_t>(t.at(kTallyLostTotal) + t.at(block + kBlockLost));
        t.at(kTallyLost2Total) = static_cast<std::uint8_t>(t.at(kTallyLost2Total) + t.at(block + kBlockLost2));
    }
    // 12 losses give 12000, which the cap below cuts to 10000. The 500-point penalty has no cap of
    // its own.
    t.set16(kTallyPenalty1, static_cast<std::int8_t>(t.at(kTallyLostTotal)) * 1000);
    t.set16(kTallyPenalty2, static_cast<std::int8_t>(t.at(kTallyLost2Total)) * 500);
    if (t.get16(kTallyPenalty1) > 10000) t.set16(kTallyPenalty1, 10000);

    const std::int16_t c0 = t.get16(kTallyCounters), c1 = t.get16(kTallyCounters + 2), c2 = t.get16(kTallyCounters + 4);
    // The first three counters weigh one, two and four times the base, the same values stored at
    // kPointValues. With a base of 430 and counts 3, 1, 1 this is 1290 + 860 + 1720 = 3870.
    const auto combat = static_cast<std::int16_t>(c0 * base + c1 * (2 * base) + c2 * (4 * base));
    t.set16(kTallyCombat, combat > 10000 ? 10000 : combat);
    // Each of the ten lowest bits is worth 200 points, so at most 2000.
    t.set16(kTallyObjective, 200 * std::popcount(t.get32(kTallyBitsCopy) & 0x3FFu));
    // Without a single count in the three combat counters the first bonus is lost. This has to
    // precede the joint cap below, which reads the kept value.
    if (c0 == 0 && c1 == 0 && c2 == 0) t.set16(kTallyBonus1Kept, 0);

    const std::uint32_t stage = mem.read8(kStage);
    // Four bytes per stage: stage 5 reads offset 20, or 22 when the variant byte is set.
    const std::int16_t bonus = res_s16(mem.read16(kStageBonus + 4 * stage + (mem.read8(kStageVariant) != 0 ? 2 : 0)));
    t.set16(kTallyBonus2Kept, t.get16(kTallyBonus2) + bonus);
    // The two bonuses share a limit of 10000 and the second gives way: with 4000 in the first,
    // 7500 in the second becomes 6000.
    if (t.get16(kTallyBonus2Kept) + t.get16(kTallyBonus1Kept) > 10000)
        t.set16(kTallyBonus2Kept, 10000 - t.get16(kTallyBonus1Kept));

    const std::uint32_t frames = mem.read32(kPlayTime);
    const std::uint32_t seconds = frames / 60;
    // Play time counts 60 frames a second: 125 frames are 2 s and 5 * 1000 / 60 = 83 ms. From 6000
    // s on the time stays at 99 minutes 59.999 seconds, which keeps the minutes to two digits.
    if (seconds < 6000) {
        t.set16(kTallySeconds, static_cast<std::int32_t>(seconds));
        t.set16(kTallyMillis, static_cast<std::int32_t>((frames - 60 * seconds) * 1000 / 60));
    } else {
        t.set16(kTallySeconds, 5999);
        t.set16(kTallyMillis, 999);
    }
}

// Fills the results record from the tally. score_thresholds has to run first because the summary
// fields read here are its output, and record_mission_result in turn reads the record written
// here.
void compute_mission_results(MissionSystems& ms) {
    ms.score_thresholds();
    SimMemory& mem = ms.mem;
    ResultTally t{ms.tally()};
    const std::uint32_t r = mem.read32(kMissionResults);
    // These five halfwords, 0x08 to 0x10, are all overwritten below; the zeros at 0x12 to 0x1A
    // remain.
    for (std::uint32_t o = 0x08; o <= 0x10; o += 2) mem.write16(r + o, 100);
    for (std::uint32_t o = 0x12; o <= 0x1A; o += 2) mem.write16(r + o, 0);
    mem.write16(r + kResCombat, static_cast<std::uint16_t>(t.get16(kTallyCombat)));
    // The penalty is stored as a positive number and subtracted in the score.
    mem.write16(r + kResPenalty, static_cast<std::uint16_t>(t.get16(kTallyPenalty1) + t.get16(kTallyPenalty2)));
    mem.write16(r + kResObjective, static_cast<std::uint16_t>(t.get16(kTallyObjective)));
    mem.write16(r + kResBonus, static_cast<std::uint16_t>(t.get16(kTallyBonus2Kept) + t.get16(kTallyBonus1Kept)));

    // Can be negative, when the penalty outweighs the three gains; such a score gets rank 5.
    const std::int32_t score = res_s16(mem.read16(r + kResCombat)) + res_s16(mem.read16(r + kResObjective)) +
                               res_s16(mem.read16(r + kResBonus)) - res_s16(mem.read16(r + kResPenalty));
    mem.write32(r + kResultsScore, static_cast<std::uint32_t>(score));
    mem.write16(r + kResScoreLow, static_cast<std::uint32_t>(score) & 0xFFFF);

    const std::int16_t total = t.get16(kTallySeconds);
    mem.write16(r + kResMinutes, static_cast<std::uint32_t>(total / 60));
    mem.write16(r + kResSeconds, static_cast<std::uint32_t>(total % 60));
    std::int32_t h = t.get16(kTallyMillis) / 10;
    // Unless the seconds part is 0, a draw adds 0 to 2 hundredths: 83 ms gives 8 to 10. The draw
    // advances the simulation's own seed and count, so dropping or moving it changes the random
    // numbers that follow. The sum is held to 99 when stored.
    if (total % 60 != 0) {
        ms.sim->seed = ms.sim->seed * 7 + 5;
        ++ms.sim->draw_count;
        h += static_cast<std::int32_t>((ms.sim->seed >> 16) % 3);
    }
    mem.write16(r + kResHundredths, static_cast<std::uint32_t>(std::min(h, 99)));

    // Rank 0 is the best. A limit belongs to the better rank: 8000 gives 0, 7999 gives 1, and 0
    // points still give 4.
    const std::int32_t rank = score < 0 ? 5 : score < 2000 ? 4 : score < 4000 ? 3 : score < 6000 ? 2 : score < 8000 ? 1 : 0;
    mem.write16(r + kResultsRank, static_cast<std::uint32_t>(rank));
    mem.write8(r + 0x2E, 0);
    mem.write8(r + 0x2F, 0);
    mem.write16(r + 0x22, 0);
    mem.write16(r + 0x2C, 0);
    // Two steps of addresses: the holder gives a record, and its words at 0x78 and 0x7C give the
    // areas to clear.
    const std::uint32_t q = mem.read32(kResultsHolder);
    for (const std::uint32_t o : {0x78u, 0x7Cu}) {
        const std::uint32_t area = mem.read32(q + o);
        for (std::uint32_t i = 0; i < 3; ++i) mem.write8(area + i, 0);
    }
    mem.write16(msgee::kMarkerDirection, 0);
    mem.write16(msgee::kMarkerPulse, 0);
    if (mem.read8(kEeRoundNumber) == 0 && mem.read16(roster_ee::kProgramMode) == 0) ms.sim->story_progress = 1;
}

// Needs a filled results record. The best score and the best time are kept separately, so the two
// may come from different runs. The tables are written first because the flags and awards that
// follow read them.
void record_mission_result(MissionSystems& ms) {
    SimMemory& mem = ms.mem;
    const std::uint32_t r = mem.read32(kMissionResults);
    const std::int32_t minutes = res_s16(mem.read16(r + kResMinutes));
    const std::int32_t seconds = res_s16(mem.read16(r + kResSeconds));
    const std::int32_t hundredths = res_s16(mem.read16(r + kResHundredths));
    // Time in hundredths, so that two runs compare as one number: 2 min 5.50 s is 12000 + 500 + 50
    // = 12550. The upper limit is 99 min 59.99 s.
    const std::int32_t t = std::clamp(minutes * 6000 + seconds * 100 + hundredths, 1, 599999);
    // Stored one higher than in the results record, which leaves 0 to mark an entry without a
    // record.
    const std::int32_t rank = std::clamp(res_s16(mem.read16(r + kResultsRank)) + 1, 1, 6);
    // The limit keeps the score inside the table's signed halfwords.
    const std::int32_t score = std::clamp(static_cast<std::int32_t>(mem.read32(r + kResultsScore)), -30000, 30000);
    const std::int32_t m = std::clamp(minutes, 0, 99), sec = std::clamp(seconds, 0, 59),
                       h = std::clamp(hundredths, 0, 99);
    const std::uint64_t d = bcd_datetime(ms.sim->local_clock ? ms.sim->local_clock() : system_local_time());

    const std::int32_t mission = mem.read16(kEeStageNumber);
    const bool later = mission >= 41 && mission <= 99;
    const RecordSet& set = later ? kSecondSet : kFirstSet;
    const std::int32_t within = mem.read8(kEeMissionNumber);
    // The later set needs a program number of at least 1. In the first set mission 5 uses entry 4
    // in round 0 and entry 17 in any later round.
    const std::uint32_t index = later ? mem.read8(kEeProgramNumber) - 1u
                                      : static_cast<std::uint32_t>(mem.read8(kEeRoundNumber) == 0 ? within - 1 : within + 12);

    // An empty entry takes any score, even a negative one. An equal score keeps the older record.
    // The time stored here is that of the best-scoring run, not the fastest.
    if (mem.read8(set.rank + index) == 0 || res_s16(mem.read16(set.score + 2 * index)) < score) {
        mem.write8(set.rank + index, static_cast<std::uint8_t>(rank));
        write_stamp(mem, set.date + 8 * index, d);
        mem.write16(set.score + 2 * index, static_cast<std::uint32_t>(score));
        mem.write16(set.minutes + 2 * index, static_cast<std::uint32_t>(m));
        mem.write16(set.seconds + 2 * index, static_cast<std::uint32_t>(sec));
        mem.write16(set.hundredths + 2 * index, static_cast<std::uint32_t>(h));
    }
    const std::int32_t stored = res_s16(mem.read16(set.time_minutes + 2 * index)) * 6000 +
                                res_s16(mem.read16(set.time_seconds + 2 * index)) * 100 +
                                res_s16(mem.read16(set.time_hundredths + 2 * index));
    // The flag tells an empty entry from a stored time of zero; without it the first run could not
    // beat the zeros. An equal time keeps the older record.
    if (mem.read16(set.time_flag + 2 * index) == 0 || t < stored) {
        mem.write16(set.time_flag + 2 * index, 1);
        write_stamp(mem, set.time_date + 8 * index, d);
        mem.write16(set.time_minutes + 2 * index, static_cast<std::uint32_t>(m));
        mem.write16(set.time_seconds + 2 * index, static_cast<std::uint32_t>(sec));
        mem.write16(set.time_hundredths + 2 * index, static_cast<std::uint32_t>(h));
    }
    if (later) {
        // Earned when the best rank stands in every entry of the set. The entry written above
        // counts already.
        if (ms.all_bytes_one(kSecondSet.rank, kLaterCount - 1)) set_campaign_flag(mem, kFlagLaterMissions);
    } else {
        if (ms.all_bytes_one(kFirstSet.rank, kRoundMissions - 1)) set_campaign_flag(mem, kFlagFirstRound);
        if (ms.all_bytes_one(kFirstSet.rank + kRoundMissions, kRoundMissions - 1)) set_campaign_flag(mem, kFlagLaterRounds);
        pilot_stats_update(ms);
    }
    // Last, because the award conditions read the rank tables updated above.
    update_pilot_records(ms);
}

// Moves the condition bytes after a mission, except in round 0: pilots who flew gain, the others
// lose 2, and the second pass brings the result into 0..15.
void pilot_stats_update(MissionSystems& ms) {
    SimMemory& mem = ms.mem;
    if (mem.read8(kEeRoundNumber) == 0) return;
    std::array<bool, kPilotCount> marked{};
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::uint8_t q = mem.read8(pilot_ee::kSortiePilots + static_cast<std::uint32_t>(i));
        if (q >= kPilotCount) continue;
        // The slot's pilot is member 0 of the player group with the same number. A missing group
        // counts as status 0 and so gets the larger step.
        const std::uint8_t status = i < ms.world->group_count ? ms.member_status(i, 0) : 0;
        const auto c = static_cast<std::int8_t>(mem.read8(kPilotCondition + q));
        // May pass 15 for a moment: 14 + 3 = 17 is stored and the loop below brings it to 15.
        mem.write8(kPilotCondition + q, static_cast<std::uint8_t>(c + (status == 2 ? 1 : 3)));
        marked[q] = true;
    }
    for (std::int32_t f = 0; f < kPilotCount; ++f) {
        const std::uint32_t a = kPilotCondition + static_cast<std::uint32_t>(f);
        std::int32_t c = static_cast<std::int8_t>(mem.read8(a));
        if (!marked[static_cast<std::size_t>(f)]) c -= 2;
        mem.write8(a, static_cast<std::uint8_t>(std::clamp(c, 0, 15)));
    }
}

// Adds this mission to the career counters of up to three pilots, then checks the awards. Until
// the records bit is set in the campaign flags nothing is counted.
void update_pilot_records(MissionSystems& ms) {
    SimMemory& mem = ms.mem;
    if ((mem.read32(kEeCampaignBlock) & kFlagRecords) == 0) return;
    ResultTally t{ms.tally()};
    // The rank as the results record has it, 0 best, not the table form that is one higher.
    const std::int16_t rank = res_s16(mem.read16(mem.read32(kMissionResults) + kResultsRank));
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t f = slot_pilot(mem, i);
        if (f < 0) continue;
        const auto p = static_cast<std::uint32_t>(f);
        const std::size_t block = kTallyBlocks + kTallyBlockSize * static_cast<std::size_t>(i);
        ms.add_capped(kSorties + p, 1);
        if (rank < 2) ms.add_capped(kTopTwo + p, 1);
        if (rank == 0) ms.add_capped(kTopRank + p, 1);
        ms.add_capped(kLostA + p, t.at(block + kBlockLost));
        // The same three counters that make up the combat points, here unweighted and for this
        // slot's block alone.
        ms.add_capped(kKills + p, t.get16(block) + t.get16(block + 2) + t.get16(block + 4));
        // The third counter by itself, of which just the low byte is read.
        ms.add_capped(kHeavy + p, t.at(block + 4));
        ms.add_capped(kLostB + p, t.at(block + kBlockLost2));
        // The size test guards the access to entry 24. Its halfword divided by three must give
        // this pilot's slot: 3, 4 and 5 all mean slot 1.
        if (f == 1 && mem.read8(kEeMissionNumber) == 12 && ms.world->aux.size() > 24 &&
            ms.world->aux[24].s16(0x32) / 3 == i)
            set_campaign_flag(mem, kFlagPilot1);
        // Pilot 7 must have flown without any other pilot. Empty slots, and slots that also name
        // pilot 7, do not count as company.
        if (f == 7) {
            bool other = false;
            for (std::int32_t j = 0; j < 3; ++j) {
                const std::int32_t g = j == i ? -1 : slot_pilot(mem, j);
                if (g >= 0 && g != 7) other = true;
            }
            if (!other) set_campaign_flag(mem, kFlagPilot7);
        }
    }
    const std::int32_t mission = mem.read16(kEeStageNumber);
    // Every result counts, repeats of a mission included. Rank 0 adds to both kLateRank0 and
    // kLateGood.
    if (mission >= 71 && mission <= 80) {
        if (rank == 0) mem.write8(kLateRank0, mem.read8(kLateRank0) + 1u);
        const std::uint32_t counter = rank <= 2 ? kLateGood : kLatePoor;
        mem.write8(counter, mem.read8(counter) + 1u);
    }
    // Has to run before the check below, so that awards earned by this mission count towards the
    // full set.
    campaign_unlocks(ms);
    bool all = true;
    // The 21 addresses less the two skipped ones leave 19 to earn. The awards at 0x33335B to
    // 0x333363 lie outside the range and are not required.
    for (std::uint32_t a = kAwardFirst; a <= kAwardLast; ++a)
        if (a != kAwardSkipped[0] && a != kAwardSkipped[1] && mem.read8(a) == 0) all = false;
    if (all) set_campaign_flag(mem, kFlagAllAwards);
}

// Derives awards from the career counters, flags and rank tables. Each helper writes only when the
// present level is lower, so running it again on the same data changes nothing.
void campaign_unlocks(MissionSystems& ms) {
    SimMemory& mem = ms.mem;
    if ((mem.read32(kEeCampaignBlock) & kFlagRecords) == 0) return;
    const auto level = [&](std::uint32_t a) { return mem.read8(a) & 0xF; };
    const auto raise = [&](std::uint32_t a) { ms.award_raise(a); };
    const auto grant = [&](std::uint32_t a) {
        if (level(a) == 0) mem.write8(a, 0x11);
    };
    const auto level2 = [&](std::uint32_t a) {
        if (level(a) < 2) mem.write8(a, 0x12);
    };
    const auto level3 = [&](std::uint32_t a) {
        if (level(a) < 3) mem.write8(a, 0x13);
    };
    const auto c = [&](std::uint32_t table, std::uint32_t f) { return static_cast<std::int32_t>(mem.read8(table + f)); };
    const auto flag = [&](std::uint32_t bit) { return (mem.read32(kEeCampaignBlock) & bit) != 0; };
    // Any non-zero byte will do here, whereas the tests for missions 51 and 52 below ask for
    // particular values. An unlisted mission has position 0 and reads the byte at kProgramCleared
    // itself.
    const auto best = [&](std::int32_t mission) {
        return mem.read8(roster_ee::kProgramCleared + static_cast<std::uint32_t>(ms.mission_list_position(mission))) != 0;
    };

    // The two conditions are separate tests: one rank-0 result gives level 2, the third gives
    // level 3. Most pilots below follow the same pattern with their own counters and limits.
    if (c(kTopRank, 0) > 0) raise(0x33335B);
    if (c(kTopRank, 0) > 2) level3(0x33335B);
    if (c(kKills, 1) >= 100 || flag(kFlagPilot1)) raise(0x33335C);
    if (c(kSorties, 3) > 1) raise(0x33335E);
    if (c(kSorties, 3) > 5) level3(0x33335E);
    if (c(kSorties, 2) > 1) raise(0x33335D);
    if (c(kTopTwo, 2) > 4) level3(0x33335D);
    if (c(kLostB, 6) + c(kLostA, 6) > 4) raise(0x333361);
    if (c(kLostA, 6) > 14) level3(0x333361);
    if (c(kHeavy, 4) > 9) raise(0x33335F);
    if (c(kHeavy, 4) >= 30) level3(0x33335F);
    if (c(kKills, 5) >= 50) raise(0x333360);
    if (flag(kFlagPilot7)) raise(0x333362);
    if (c(kTopTwo, 8) > 2) raise(0x333363);
    if (c(kTopTwo, 8) > 5) level3(0x333363);
    // These nine awards start at level 1 without a condition once records are kept; three of them
    // can reach level 2 just below.
    for (std::uint32_t a = 0x333370; a <= 0x333378; ++a) grant(a);
    if (c(kKills, 23) >= 50) level2(0x333372);
    if (c(kTopRank, 28) > 0) level2(0x333377);
    if (c(kKills, 29) >= 50) level2(0x333378);
    grant(0x333364);
    if (mem.read8(roster_ee::kProgramCleared + static_cast<std::uint32_t>(ms.mission_list_position(51))) == 1) grant(0x333365);
    // Mission 52 accepts the values 1 and 2, mission 51 above just 1.
    const std::uint8_t rank52 = mem.read8(roster_ee::kProgramCleared + static_cast<std::uint32_t>(ms.mission_list_position(52)));
    if (rank52 == 1 || rank52 == 2) grant(0x333367);
    // Entry 19 of the first set is mission 7 of the later rounds (7 + 12); entry 24 in the next
    // test is mission 12.
    if (best(54) && mem.read8(kFirstSet.rank + 19) != 0) grant(0x333366);
    if (best(55) && mem.read8(kFirstSet.rank + 24) != 0) grant(0x333368);
    // Gates everything below: it takes a record for mission 10 of the later rounds (entry 22) and
    // a non-zero byte for mission 53.
    if (!(mem.read8(kFirstSet.rank + 22) != 0 && best(53))) return;
    bool late_all = true;
    // Goes through the first 32 of the 39 listed missions and ignores numbers outside 71..80. One
    // such mission with a zero byte is enough to hold back the three awards below.
    for (std::uint32_t j = 0; j < 32; ++j) {
        const std::int32_t n = mem.read8(kLaterMissions + j);
        if (n >= 71 && n <= 80 && !best(n)) late_all = false;
    }
    if (late_all) {
        // Counts results, not different missions, so five rank-0 results on one mission are
        // enough.
        if (mem.read8(kLateRank0) > 4) grant(0x33336C);
        grant(0x33336D);
        if (c(kHeavy, 18) > 14) level2(0x33336D);
        grant(0x33336E);
        if (c(kKills, 19) >= 30) level2(0x33336E);
    }
    // Stands outside the late_all block: the third result of rank 3 or worse earns it even while
    // some of those missions are still open.
    if (mem.read8(kLatePoor) > 2) grant(0x33336F);
    // The last award needs at least one result of rank 0 to 2 in missions 71 to 80; pilot 16's
    // counter then sets its level.
    if (mem.read8(kLateGood) == 0) return;
    grant(0x33336B);
    if (c(kTopTwo, 16) > 0) level2(0x33336B);
    if (c(kTopTwo, 16) > 2) level3(0x33336B);
}

}  // namespace mr
