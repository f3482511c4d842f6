// The story progress after a won mission: the roster's ranks before and after, the NEW markers
// turned into the next briefing's notices and the new-items text, and the whole message line.
#include "tests/unit/campaign/campaign_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRig;

// Runs the story progress after a won mission against scripted roster services and checks the
// notice word, the message line and the order of the calls. The rig's services record each call
// and write ranks and markers into memory, where story_progress finds them. Ranks set before the
// call are the old ones, and ranks_after becomes the new ones during the refresh. The tests then
// separate the two sources of notice bits: the mission number for a new pilot, and the markers for
// suits and supplies.
constexpr std::uint32_t kNotices = 0x340654;
// Nine bytes per slot for 30 slots; slot n starts at 9 * n.
constexpr std::uint32_t kMarkers = 0x33DA48;
constexpr std::uint32_t kRoster = 0x1000000;
// Distance between two pilots' records; the rank is a record's first byte.
constexpr std::uint32_t kPilotSize = 2244;

// The roster's stand-ins: the availability refresh writes the new ranks, the marker step writes
// slot n's nine markers from the script (zeros for slots it does not name).
struct StoryRig : CampaignRig {
    std::array<std::uint8_t, 9> ranks_after{};
    std::map<int, std::array<std::uint8_t, 9>> markers;

    // The lambdas hold this rig's address, so a copied rig would still read and record through the
    // original.
    StoryRig() {
        services.roster_base = [this](const FrontEnd&) {
            calls.push_back("roster_base");
            return kRoster;
        };
        services.refresh_roster_availability = [this](const FrontEnd& fe, std::int32_t mission,
                                                      std::int32_t flag) {
            calls.push_back("refresh " + std::to_string(mission) + " " + std::to_string(flag));
            for (std::uint32_t p = 0; p < 9; ++p) fe.boot->write8(kRoster + kPilotSize * p, ranks_after[p]);
        };
        // Writes all nine bytes even for a slot the script doesn't name, so older markers can't
        // survive.
        services.mark_new_items = [this](const FrontEnd& fe, std::int32_t n) {
            calls.push_back("mark " + std::to_string(n));
            const auto it = markers.find(n);
            for (std::uint32_t j = 0; j < 9; ++j)
                fe.boot->write8(kMarkers + 9 * static_cast<std::uint32_t>(n) + j,
                                it == markers.end() ? 0 : it->second[j]);
        };
    }

    void set_ranks(const std::array<std::uint8_t, 9>& ranks) const {
        for (std::uint32_t p = 0; p < 9; ++p) boot().write8(kRoster + kPilotSize * p, ranks[p]);
    }
    std::uint16_t notices() const { return boot().read16(kNotices); }
};

TEST(StoryProgress, MissionWithoutNewItems) {
    StoryRig r;
    r.set_mission(4);
    r.set_ranks({1, 0, 0, 0, 0, 0, 0, 0, 3});
    r.ranks_after = {2, 1, 0, 0, 0, 0, 0, 0, 13};
    // All bits set beforehand: the result 2 shows that the word is replaced, not added to.
    r.boot().write16(kNotices, 0xFFFF);
    // Stale markers in all 270 bytes would be reported as new items if they were read before the
    // marker step.
    for (std::uint32_t i = 0; i < 9 * 30; ++i)
        r.boot().write8(kMarkers + i, 1);  // rewritten by the marker step
    r.game().story_progress();
    EXPECT_EQ(r.notices(), 2);
    EXPECT_EQ(r.game().messages(),
              (std::vector<std::string>{
                  "story progress (FUN_001ee938): mission 4 won; ranks of mission 5: 1/0/0/0/0/0/0/0/3 -> "
                  "2/1/0/0/0/0/0/0/13; new items (pilot: avail/suit/wpn0/shd0/opt0/wpn1/shd1/opt1) none; "
                  "notices 2 [New pilot assigned.]"}));
    // The refresh gets the next mission, 4 + 1, and comes before the 30 marker calls, which run in
    // slot order.
    std::vector<std::string> expected = {"roster_base", "refresh 5 1"};
    for (int n = 0; n < 30; ++n) expected.push_back("mark " + std::to_string(n));
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.mission(), 4) << "the campaign advances the mission, not this";
}

TEST(StoryProgress, NewSuitAndShield) {
    StoryRig r;
    r.set_mission(3);
    // The suit at index 1 gives 8 and the shield at index 3 gives 4, together 12. The text prints
    // the first eight markers as 0 or 1 and leaves out the ninth.
    r.markers[7] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    r.markers[29] = {1, 0, 0, 0, 0, 0, 0, 2, 1};  // a marker of 2 shows as new but delivers nothing
    r.game().story_progress();
    EXPECT_EQ(r.notices(), 12);
    ASSERT_EQ(r.game().messages().size(), 1u);
    EXPECT_EQ(r.game().messages()[0],
              "story progress (FUN_001ee938): mission 3 won; ranks of mission 4: 0/0/0/0/0/0/0/0/0 -> "
              "0/0/0/0/0/0/0/0/0; new items (pilot: avail/suit/wpn0/shd0/opt0/wpn1/shd1/opt1) p7:01010000 "
              "p29:10000001; notices 12 [Supplies delivered.] [New VF assigned.]");
}

TEST(StoryProgress, NoticeBitsByMarker) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 9> markers;
        std::uint16_t notices;
    };
    const Case cases[] = {
        {"pilot only", {1, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
        {"suit", {0, 1, 0, 0, 0, 0, 0, 0, 1}, 8},
        {"suit of value 2", {0, 2, 0, 0, 0, 0, 0, 0, 1}, 0},
        {"weapon 0", {0, 0, 1, 0, 0, 0, 0, 0, 1}, 4},
        {"option 1", {0, 0, 0, 0, 0, 0, 0, 1, 1}, 4},
        {"any-marker only", {0, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
        {"a new suit without the any-marker still counts", {0, 1, 0, 0, 0, 0, 0, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoryRig r;
        // Mission 5 brings no new pilot, so the notice bits can come only from the markers.
        r.set_mission(5);
        r.markers[0] = c.markers;
        r.game().story_progress();
        EXPECT_EQ(r.notices(), c.notices);
    }
}

TEST(StoryProgress, OnlyMissions2469BringANewPilot) {
    for (std::uint8_t m = 0; m <= 14; ++m) {
        SCOPED_TRACE(static_cast<int>(m));
        StoryRig r;
        r.set_mission(m);
        // A bit that none of the expected notices uses, so it would show if the old word were
        // kept.
        r.boot().write16(kNotices, 0x0100);
        r.game().story_progress();
        const bool pilot = m == 2 || m == 4 || m == 6 || m == 9;
        EXPECT_EQ(r.notices(), pilot ? 2 : 0) << "always rewritten";
        const std::string& line = r.game().messages().back();
        // Matching the end of the line also rules out a notice text after the 0.
        EXPECT_EQ(line.ends_with(pilot ? "; notices 2 [New pilot assigned.]" : "; notices 0"), true) << line;
    }
}

}  // namespace
}  // namespace mr
