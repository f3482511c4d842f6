// The game's top state machine over the minimal front end: the boot, the logos, the boot image
// screen and the attract movie for real; the title screen and the campaign machine as stand-ins
// that answer what each case needs.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/title.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/front_end_run.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::FrontEndFiles;
using test::FrontEndRun;

// EE address of the random generator's word. A frame replaces it with seed * 7 + 5 in wrapping
// 32-bit arithmetic, so a test that writes 1000 expects 7005 after one tick.
constexpr std::uint32_t kSeed = 0x3A7E80;
const std::string kBooted = "boot: UI and sound initialised";
const std::string kBootImageSkipped = "FUN_00123640 / FUN_00126668 boot image screen skipped";

// `n` is the movie number held in the attract entry, not the entry's index: with attract_files(),
// entry 0 gives 5.
std::string movie_skipped(int n) {
    return "FUN_00123680 PSS movie " + std::to_string(n) + " skipped (no movie player in this host)";
}

// Attract entries 0, 1, 2 play movies 5, 3 and 4, so the order shows which entry played.
FrontEndFiles attract_files() {
    FrontEndFiles files;
    files.attract = {5, 3, 4};
    return files;
}

// A run whose title answers `title` and whose campaign answers `campaign`, recording the
// continue words the campaign was given.
struct Machine {
    FrontEndRun run;
    // The answer the title gives: 1 leads to the attract movie, 3 to a new game, 4 to a continued
    // one. The other values tried below (0, 2, 5, -1) keep the title running.
    std::int32_t title = 0;
    // The answer the campaign gives: 0 keeps it running, 1 ends it and returns the machine to the
    // boot image screen.
    std::int32_t campaign = 0;
    // Gains one entry per campaign frame, so its length also tells how many frames the campaign
    // was given.
    std::vector<std::int32_t> continue_words;

    explicit Machine(bool movies_on = true, const FrontEndFiles& files = attract_files())
        : run(files, test::front_end_options(movies_on)) {
        // Both callbacks capture `this` and read the fields when called, so a test steers the
        // machine by assigning `title` or `campaign` between ticks. The Machine must stay where it
        // was constructed for as long as its Game can tick.
        run.game->title_screen_frame = [this](Game&) { return title; };
        run.game->campaign_frame = [this](Game&, std::int32_t word) {
            continue_words.push_back(word);
            return campaign;
        };
    }
    Game& game() { return *run.game; }
    BootImage& boot() { return run.boot(); }
    std::int16_t state() const { return run.top_state(); }
    // Writes the state word alone. The phase, the messages and the rest of EE RAM stay as they
    // were, so a test can enter a state without running those before it.
    void set_state(std::int16_t s) { boot().write16(kEeTopMachineState, static_cast<std::uint16_t>(s)); }
    std::uint32_t seed() { return boot().read32(kSeed); }
    // Ticks until the machine is in the state (at most `limit` ticks); the ticks taken.
    int ticks_to(std::int16_t s, int limit = 10000) {
        // The state is checked before the first tick, so a machine already there takes 0 ticks. A
        // result equal to `limit` does not prove arrival, hence the ASSERT_LT at a caller. Movie
        // requests are not answered here.
        int n = 0;
        while (state() != s && n < limit) {
            run.tick();
            ++n;
        }
        return n;
    }
};

TEST(TopMachine, AStateOutsideTheTableResetsToBootInOneFrameAndTheNextFrameBoots) {
    // One value past the table, one below it and the largest signed 16-bit value, so both ends of
    // the range check are tried.
    for (const std::int16_t bad : {std::int16_t{7}, std::int16_t{-1}, std::int16_t{0x7FFF}}) {
        SCOPED_TRACE(bad);
        Machine m;
        m.set_state(bad);
        m.boot().write32(kSeed, 1000);
        // Taken before the tick: the boot changes this word, so finding it unchanged afterwards
        // shows that the reset frame did not boot as well.
        const std::size_t heap_word = m.boot().read32(GameHeap::kHeapPointerWord);
        m.run.tick();
        EXPECT_EQ(m.state(), kTopBoot);
        EXPECT_EQ(m.game().phase(), kPhaseBoot);
        EXPECT_TRUE(m.game().messages().empty());
        EXPECT_TRUE(m.game().notes().empty());
        EXPECT_EQ(m.boot().read32(GameHeap::kHeapPointerWord), heap_word);  // no boot work
        EXPECT_EQ(m.seed(), 1000u * 7 + 5);  // the reset frame draws its number too

        m.run.tick();
        EXPECT_EQ(m.state(), kTopLogos);
        EXPECT_TRUE(m.run.has_message(kBooted));
    }
}

TEST(TopMachine, BootLoadsTheBootFileAndReachesTheBootImageAfterTwoLogosFrames) {
    Machine m;
    BootImage& b = m.boot();
    m.run.tick();
    EXPECT_EQ(m.state(), kTopLogos);
    EXPECT_EQ(m.game().phase(), kPhaseBoot);
    EXPECT_EQ(b.read32(GameHeap::kHeapPointerWord), GameHeap::kBootHeader);
    const std::vector<std::string>& log = m.game().boot_log().lines;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "heap at 0x004CFF80");
    const test::BootFile file;
    const std::uint32_t loaded = b.read32(kEeBootFileAddress);
    // The address must be known to be set before it is used, or the comparison below would read
    // from address 0.
    ASSERT_NE(loaded, 0u);
    std::vector<std::uint8_t> bytes(file.bytes.size());
    b.ee().read_bytes(loaded, bytes);
    EXPECT_EQ(bytes, file.bytes);
    EXPECT_EQ(b.read8(kEeFrontEndBooted), 1);
    EXPECT_EQ(b.read8(0x2C1311), 1);    // the sound start-up ran
    EXPECT_NE(b.read32(0x3A8D40), 0u);  // and the UI's

    m.run.tick();
    EXPECT_EQ(m.state(), kTopLogos);
    EXPECT_EQ(m.game().phase(), kPhaseLogos);
    EXPECT_EQ(m.run.note_count("FUN_00123718 / FUN_001e14a8 logo screen skipped (--skip-logos)"), 1);
    m.run.tick();
    EXPECT_EQ(m.state(), kTopBootImage);
    // The second logos frame read the native system save: there is none.
    const std::vector<std::string>& messages = m.game().messages();
    // An ASSERT, as the next check indexes the second message. Only the start of that message is
    // compared, because the folder's path follows it.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].rfind("native saves: no system file in ", 0), 0u) << messages[1];

    // Movies off: the boot image takes one frame more.
    Machine off(false);
    // The three ticks run the boot and two logos frames; the fourth runs the boot image screen
    // itself, which moves on at once as there is nothing to play.
    for (int i = 0; i < 3; ++i) off.run.tick();
    EXPECT_EQ(off.state(), kTopBootImage);
    off.run.tick();
    EXPECT_EQ(off.state(), kTopAttract);
}

TEST(TopMachine, WithMoviesOffEachScreenLeavesOneNoteAndNoMovieIsRequested) {
    Machine m(false);
    m.campaign = 1;  // the campaign is over at once: back to the boot image screen
    // Three rounds pass the same screens again, so the counts of 1 below show that a repeated skip
    // adds no second note. The title never answers 1 here, so the attract index stays at entry 0,
    // movie 5.
    for (int round = 0; round < 3; ++round) {
        // Must be 0 before the run to the title; 3 is set only once the title is reached, and then
        // sends the machine on to the campaign.
        m.title = 0;
        ASSERT_LT(m.ticks_to(kTopTitle), 10000);
        m.title = 3;
        m.ticks_to(kTopCampaign);
        m.ticks_to(kTopBootImage);
    }
    EXPECT_EQ(m.run.note_count(kBootImageSkipped), 1);
    EXPECT_EQ(m.run.note_count(movie_skipped(5)), 1);
    EXPECT_FALSE(m.game().pending_movie().has_value());
    for (const std::string& msg : m.game().messages())
        EXPECT_EQ(msg.rfind("movie: ", 0), std::string::npos) << msg;
    // Boot image and attract movie each passed in one frame.
    m.title = 0;
    EXPECT_EQ(m.ticks_to(kTopTitle), 2);
}

TEST(TopMachine, TheTitlesAttractChoicePlaysTheEntriesInACycle) {
    Machine m;
    m.ticks_to(kTopAttract);
    m.run.tick();  // the first attract movie is requested
    // The request has to exist before its number is read. The machine leaves the attract state on
    // the tick after movie_done, not within the call.
    ASSERT_TRUE(m.game().pending_movie().has_value());
    EXPECT_EQ(m.game().pending_movie()->number, 5);
    m.game().movie_done("played");
    m.run.tick();
    ASSERT_EQ(m.state(), kTopTitle);

    std::vector<int> played;
    for (int i = 0; i < 4; ++i) {
        // The index steps when the title answers 1, before the movie is requested. It starts at 0
        // (movie 5, played above), so the first pass moves to entry 1 and requests movie 3.
        m.title = 1;
        m.run.tick();
        EXPECT_EQ(m.state(), kTopAttract);
        m.title = 0;
        m.run.tick();
        ASSERT_TRUE(m.game().pending_movie().has_value());
        played.push_back(m.game().pending_movie()->number);
        m.game().movie_done("played");
        m.run.tick();
        EXPECT_EQ(m.state(), kTopTitle);
    }
    EXPECT_EQ(played, (std::vector<int>{3, 4, 5, 3}));  // entries 1, 2, 0, 1
}

TEST(TopMachine, TheAttractIndexFoundInMemoryStepsAsTheCycleSays) {
    // The step adds 1 and, if the sum is at least 3, subtracts 3 once; it is not a remainder. So 3
    // gives 4 - 3 = 1, -5 gives -4, and 0x7FFF gives 0x8000 - 3 = 0x7FFD, which also shows that
    // the sum is not cut to 16 bits before the comparison.
    const struct {
        std::int16_t found, next;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, 1}, {-1, 0}, {-5, -4}, {0x7FFF, 0x7FFD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        Machine m;
        m.set_state(kTopTitle);
        m.boot().write16(kEeAttractIndex, static_cast<std::uint16_t>(c.found));
        m.title = 1;
        m.game().top_machine();
        EXPECT_EQ(m.state(), kTopAttract);
        EXPECT_EQ(static_cast<std::int16_t>(m.boot().read16(kEeAttractIndex)), c.next);
    }
}

TEST(TopMachine, NewGameAndContinueEnterTheCampaignWithTheirWord) {
    const struct {
        std::int32_t title;
        std::int16_t word;
        const char* message;
    } cases[] = {{3, 0, "title: NEW GAME"}, {4, 1, "title: CONTINUE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Machine m;
        m.set_state(kTopTitle);
        // 7 is neither expected word, so both the 0 and the 1 must really have been written by the
        // title's step.
        m.boot().write16(kEeContinueWord, 7);
        m.title = c.title;
        m.game().top_machine();
        EXPECT_EQ(m.state(), kTopCampaign);
        EXPECT_EQ(static_cast<std::int16_t>(m.boot().read16(kEeContinueWord)), c.word);
        ASSERT_EQ(m.game().messages().size(), 1u);
        EXPECT_EQ(m.game().messages()[0], c.message);

        // Two frames with the campaign answering 0: the state holds, and the same word is passed
        // each time instead of being used up by the first frame.
        m.game().top_machine();
        m.game().top_machine();
        EXPECT_EQ(m.continue_words, (std::vector<std::int32_t>{c.word, c.word}));
        EXPECT_EQ(m.state(), kTopCampaign);
        m.campaign = 1;
        m.game().top_machine();
        EXPECT_EQ(m.state(), kTopBootImage);
    }
    // Any other title result keeps the title running.
    for (const std::int32_t r : {0, 2, 5, -1}) {
        Machine m;
        m.set_state(kTopTitle);
        m.title = r;
        m.game().top_machine();
        EXPECT_EQ(m.state(), kTopTitle) << r;
        EXPECT_TRUE(m.game().messages().empty()) << r;
    }
}

TEST(TopMachine, TheShutdownStateEndsTheGameWithoutAGeneratorStep) {
    Machine m;
    m.set_state(kTopShutdown);
    m.boot().write32(kSeed, 1000);
    // A true result from tick() reports the end of the game. The state word already reads boot
    // again, so the exit shows in the phase and not in the state.
    EXPECT_TRUE(m.game().tick());
    EXPECT_EQ(m.state(), kTopBoot);
    EXPECT_EQ(m.game().phase(), kPhaseExit);
    EXPECT_EQ(m.game().state_text(), "exit");
    EXPECT_EQ(m.game().messages(), (std::vector<std::string>{"top machine: shutdown state"}));
    EXPECT_EQ(m.seed(), 1000u);
}

TEST(TopMachine, TheSeedStepsOncePerFrameButInTheShutdownState) {
    Machine m;
    m.campaign = 0;
    // Every state of a run: boot, logos, boot image, attract movie, title, campaign.
    std::vector<std::int16_t> seen;
    // The title answers 0 until `i` passes 300, so the seed is also checked over a long stay in
    // one state; then 3 ends the loop. The limit of 400 keeps a stuck machine from looping
    // forever.
    for (int i = 0; i < 400 && m.state() != kTopCampaign; ++i) {
        m.title = m.state() == kTopTitle && i > 300 ? 3 : 0;
        // An open request is answered before the tick, otherwise the machine would stay in the
        // attract state.
        if (m.game().pending_movie()) m.game().movie_done("played");
        const std::uint32_t before = m.seed();
        // Read before the tick, since the tick may change it: `seen` lists the states whose frames
        // ran, with repeats in a row kept once. The loop stops on reaching the campaign, so that
        // state is not in the list and gets its own frame below.
        const std::int16_t s = m.state();
        m.run.tick();
        ASSERT_EQ(m.seed(), before * 7 + 5) << "state " << s;
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    EXPECT_EQ(seen, (std::vector<std::int16_t>{kTopBoot, kTopLogos, kTopBootImage, kTopAttract, kTopTitle}));
    const std::uint32_t before = m.seed();
    m.run.tick();
    EXPECT_EQ(m.seed(), before * 7 + 5);  // a campaign frame
}

TEST(TopMachine, EachStateSetsItsHostPhaseAndTheStateText) {
    Machine m;
    m.run.tick();  // booted: the boot image screen has its heap
    // A negative value, to show that the state text reads the 16-bit word as signed: "title state
    // -3" and not 65533.
    m.boot().write16(titleee::kState, static_cast<std::uint16_t>(-3));
    m.boot().write32(kEeCampaignState, 7);
    m.boot().write8(kEeMissionNumber, 12);
    // `phase_before` differs from `phase` wherever the state sets one, so a missing write would
    // show. The attract movie is listed with two earlier phases because it keeps whichever it
    // finds.
    const struct {
        std::int16_t state;
        std::int32_t phase_before;
        std::int32_t phase;
        std::string text;
    } cases[] = {
        {kTopLogos, kPhaseTitle, kPhaseLogos, "logos"},
        {kTopBootImage, kPhaseTitle, kPhaseLogos, "logos"},
        {kTopAttract, kPhaseCampaign, kPhaseCampaign, "campaign state 7 mission 12"},  // unchanged
        {kTopAttract, kPhaseLogos, kPhaseLogos, "logos"},
        {kTopTitle, kPhaseLogos, kPhaseTitle, "title state -3"},
        {kTopCampaign, kPhaseTitle, kPhaseCampaign, "campaign state 7 mission 12"},
        {kTopShutdown, kPhaseTitle, kPhaseExit, "exit"},
        {kTopBoot, kPhaseTitle, kPhaseBoot, "boot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        m.set_state(c.state);
        m.game().set_phase(c.phase_before);
        m.game().top_machine();
        EXPECT_EQ(m.game().phase(), c.phase);
        EXPECT_EQ(m.game().state_text(), c.text);
    }

    // In the campaign with a running mission (the frame in which it ended is the other case).
    Machine with_mission;
    test::MissionImageBuilder image;
    // Built in order of dependence: the world is imported from the RAM, and the simulation is made
    // on both. Moving the pointers into the Game hands over ownership without moving the objects,
    // so their addresses stay the same.
    auto ram = std::make_unique<EeRam>(image.ram());
    auto world = std::make_unique<World>(import_world(*ram));
    auto mission = std::make_unique<Simulation>(*world, *ram);
    with_mission.game().take_mission(std::move(ram), std::move(world), std::move(mission));
    with_mission.set_state(kTopCampaign);
    with_mission.game().top_machine();
    // The same state gave kPhaseCampaign in the table above; the mission now held by the Game
    // makes the difference.
    EXPECT_EQ(with_mission.game().phase(), kPhaseMission);
    EXPECT_EQ(with_mission.game().state_text().rfind("mission mode ", 0), 0u);
}

}  // namespace
}  // namespace mr
