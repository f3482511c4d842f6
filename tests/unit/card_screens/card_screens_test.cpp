/*
 * Drives the memory card load and save screens, the save/load menu and the cleared-campaign prompt
 * one frame at a time, then reads back the step, the queued sprites, the sounds and the messages.
 * Cards boots the UI over generated card data, and Menu lays the campaign objects on top of a
 * Cards. The screens keep their progress in the emulated memory of the BootImage, so direct calls,
 * frame() and the menu all act on the same card block. Most tests follow one order: run to a step,
 * let the window grow, then press a button, since a press during growth has no effect.
 */
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_boot.hpp"

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/card_screens_data.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/printed_text.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::FrontEnd;
using mr::test::CdaArchiveBuilder;
using mr::test::FrontEndData;
using mr::test::FrontEndGame;

// Addresses in emulated memory: the halfword that holds the newly pressed buttons, the word with
// the frame step, and the buffer where the slot list leaves its last formatted text, which is the
// counter such as "01/15".
constexpr std::uint32_t kPressed = 0x26630A, kFrameStep = 0x3A8048, kScratch = 0x1EE49B0;
// Button bits that can be combined: cross and triangle together are 0x50, which the prompts take
// as cross.
constexpr std::uint16_t kCross = 0x40, kTriangle = 0x10;

// A load_slot of -1 leaves the list's own cursor in charge. A slot number such as 14 preselects
// that slot when the load screen first opens.
mr::GameOptions options_with(const std::filesystem::path& folder, int load_slot = -1) {
    mr::GameOptions o;
    o.save_dir = folder;
    o.load_slot = load_slot;
    return o;
}

// A Game after the UI start-up, with an empty save folder, effects on and a frame step of 1.
struct Cards {
    // Must stay declared before g: members are initialized in declaration order, and g is built
    // from this folder's path. It also outlives g, because destruction runs the other way.
    mr::test::TempDir saves{"card_screens"};
    FrontEndGame g;

    // Static because it runs in the constructor's initializer list, before g exists. The archive
    // passes through card_screens_data first and then goes to the game together with the data made
    // from it.
    static FrontEndGame make(const std::filesystem::path& folder, int load_slot, std::uint32_t message_banks,
                             std::uint32_t list_banks) {
        CdaArchiveBuilder archive;
        FrontEndData d = mr::test::card_screens_data(archive, message_banks, list_banks);
        return FrontEndGame(d, options_with(folder, load_slot), archive);
    }
    // The bank counts decide how many sprites the card data can supply. 36 message banks reach up
    // to sprite 35, the highest message sprite these tests name, while 4 banks give a set of just
    // 4 sprites. The "saves" subfolder is only named here, not created.
    explicit Cards(int load_slot = -1, std::uint32_t message_banks = 36, std::uint32_t list_banks = 8)
        : g(make(saves.path() / "saves", load_slot, message_banks, list_banks)) {
        mr::ui_boot(g.boot());
        // With a step of 1 the window counter runs 1, 2, 3, 4, 5, 10, so a window takes six frames
        // to grow. Tests that count frames rely on this.
        g.boot().write32(kFrameStep, 1);
    }
    BootImage& boot() const { return g.boot(); }
    FrontEnd fe() const { return g.fe(); }
    // Read from its word on each call, so it is valid only after ui_boot has published the card
    // block.
    std::uint32_t block() const { return boot().read32(mr::kCardUiBlockWord); }
    std::int32_t step() const {
        // One step byte serves both screens, and the same number means different things in them:
        // the quit prompt is step 5 in the load screen and step 10 in the save screen. Finish one
        // screen before driving the other.
        return static_cast<std::int8_t>(boot().read8(block() + mr::CardUiBlock::kStep));
    }
    std::int16_t counter() const {
        return static_cast<std::int16_t>(boot().read16(block() + mr::CardUiBlock::kAnimation));
    }
    std::uint32_t list() const { return boot().read32(block() + mr::CardUiBlock::kMenu); }
    std::uint32_t message_set() const { return boot().read32(block() + mr::CardUiBlock::kSpriteSets); }
    // The two sprite sets lie back to back, messages first, so the list set starts one set size
    // further on.
    std::uint32_t list_set() const { return message_set() + mr::kSpriteSetSize; }

    // One frame of a screen with the buttons newly pressed; the draw queue starts empty.
    std::int32_t frame(std::int32_t (FrontEnd::*screen)() const, std::uint16_t buttons = 0) {
        // Zeroes the 16-bit entry count of the three layers, two bytes apart, so that queued()
        // reports just what this frame drew.
        for (int q = 0; q < 3; ++q) boot().write16(mr::kDrawQueueCounts + 2 * q, 0);
        // Sounds are dropped per frame too, which lets a test compare sounds() with an exact list.
        // Messages and notes are not cleared and pile up over the whole test.
        g.game->sound_requests().clear();
        boot().write16(kPressed, buttons);
        // fe() hands out a fresh FrontEnd each time. That works because step and counter live in
        // the card block and not in the object.
        return (fe().*screen)();
    }
    // Frames without input until the screen reaches the step (at most 20).
    void run_to(std::int32_t (FrontEnd::*screen)() const, std::int32_t target) {
        // The step is tested before a frame runs, so a screen already at the target does not
        // advance. On failure ASSERT_EQ leaves just this helper; the calling test carries on after
        // it.
        for (int i = 0; i < 20 && step() != target; ++i) frame(screen);
        ASSERT_EQ(step(), target);
    }
    // Frames without input until the window has grown (counter 10).
    void grow(std::int32_t (FrontEnd::*screen)() const) {
        // Starting from 0 with a frame step of 1 this takes six frames, well inside the limit of
        // 20. If the counter already stands at 10, no frame runs. No buttons are sent, so the
        // prompt is still unanswered afterwards.
        for (int i = 0; i < 20 && counter() != 10; ++i) frame(screen);
        ASSERT_EQ(counter(), 10);
    }
    // Looks for the sprite's address in the three layers. The address is computed from n alone, so
    // it can also be asked about a number past the end of the set.
    bool queued(std::uint32_t set, std::int32_t n) const {
        const std::uint32_t a = mr::sprite_address(boot(), set, n);
        for (int q = 0; q < 3; ++q)
            for (const mr::DrawQueueEntry& e : mr::DrawQueue::read_layer(boot(), q))
                if (e.address == a && e.kind == mr::kDrawSprite) return true;
        return false;
    }
    std::vector<std::int32_t> sounds() const {
        std::vector<std::int32_t> ids;
        for (const mr::SoundRequest& r : g.game->sound_requests())
            ids.push_back(static_cast<std::int32_t>(r.id));
        return ids;
    }
    bool has_message(const std::string& m) const {
        // Compares whole texts. A message from any earlier frame still counts, so a check for
        // absence has to come before the event that writes it.
        const auto& all = g.game->messages();
        return std::find(all.begin(), all.end(), m) != all.end();
    }
};

// Member pointers that tell frame(), run_to() and grow() which screen to run. The load screen
// returns 0 while it is open, 1 after an acknowledged load and 2 when the player quits.
constexpr auto kLoad = &FrontEnd::load_screen;
constexpr auto kSave = &FrontEnd::save_screen;

TEST(CardDateTime, ThreeOrders) {
    // The digits are BCD: 0x14 is 14 hours, not 20, and the year 0x25 becomes 2025. Day 7 and
    // month 3 differ, so a swapped order would show up in the text.
    const std::array<std::uint8_t, 8> stamp = {0x00, 0x09, 0x05, 0x14, 0x00, 0x07, 0x03, 0x25};
    const struct {
        // Order 0 puts the year first, 1 the month and 2 the day. The out-of-range order 5 gives
        // the same text as order 1.
        std::int32_t order;
        const char* text;
    } cases[] = {{0, "2025/03/07 14:05:09"},
                 {1, "03/07/2025 14:05:09"},
                 {2, "07/03/2025 14:05:09"},
                 {5, "03/07/2025 14:05:09"}};
    for (const auto& c : cases) EXPECT_EQ(FrontEnd::card_date_time(stamp, c.order), c.text) << c.order;
}

TEST(CardCycleText, BadgeOnlyBelowTwoAndAtMostNinetyNine) {
    const struct {
        // Cycles 0 and 1 give an empty text, 2 is padded to two digits, and 150 is capped at 99 so
        // that the text stays two digits wide.
        std::uint32_t cycle;
        const char* text;
    } cases[] = {{0, ""}, {1, ""}, {2, "02"}, {99, "99"}, {150, "99"}};
    for (const auto& c : cases) EXPECT_EQ(FrontEnd::card_cycle_text(c.cycle), c.text) << c.cycle;
}

TEST(CardScreens, WindowGrowsByTheFrameStep) {
    // The counter does not climb evenly to 10: once a step takes it past 5 it lands on 10. With a
    // step of 1 that is 5 + 1 = 6, with a step of 2 it is 4 + 2 = 6, which gives six and three
    // frames.
    for (const auto& [step, want] :
         {std::pair<std::uint32_t, std::vector<std::int16_t>>{1, {1, 2, 3, 4, 5, 10}}, {2, {2, 4, 10}}}) {
        Cards c;
        c.boot().write32(kFrameStep, step);
        c.fe().card_step_set(3);
        std::vector<std::int16_t> seen;
        // The limit of 8 values ends the loop even if the counter fails to reach 10; the
        // comparison below then reports the wrong list.
        while (seen.size() < 8 && (seen.empty() || seen.back() != 10)) {
            c.fe().card_anim_step();
            seen.push_back(c.counter());
        }
        EXPECT_EQ(seen, want) << "frame step " << step;
    }
}

TEST(CardScreens, MessagesAreDimAndTakeNoAnswerUntilGrown) {
    Cards c;
    c.fe().card_step_set(5);
    // Written straight to the button word because the next calls go around frame(). Cross is held
    // down here so that the answer of 0 below proves the press was ignored, not absent.
    c.boot().write16(kPressed, kCross);
    c.fe().card_anim_step();
    c.fe().card_message_show(29);
    const std::uint32_t sprite = mr::sprite_address(c.boot(), c.message_set(), 29);
    EXPECT_EQ(c.boot().read8(sprite + 52), 64);          // dim
    EXPECT_EQ(c.boot().read_float(sprite + 40), 0.55f);  // the scale of counter 1
    EXPECT_EQ(c.fe().card_prompt_answer(), 0);
    // Growth ends on the frame that brings the counter to 10, and that frame still draws the
    // message dim. Full brightness (128) and the first accepted answer come one frame later.
    c.grow(kLoad);
    EXPECT_EQ(c.step(), 5);
    EXPECT_EQ(c.boot().read8(sprite + 52), 64);
    EXPECT_EQ(c.frame(kLoad, kCross | kTriangle), 2);  // cross wins: the quit prompt's yes
    EXPECT_EQ(c.boot().read8(sprite + 52), 128);
}

TEST(CardScreens, SpritesPastTheCardDataAreLeftOutWithANote) {
    // Card UI data with 4 message banks and 3 list banks (8 list sprites): the message sprites 29
    // and 35 and the badge sprites 8 to 10 lie past their sets.
    Cards c(-1, 4, 3);
    const std::uint32_t messages = c.message_set();
    // Both counts are preconditions: with larger sets, sprites 29 and 8 would exist and the checks
    // below would prove nothing.
    ASSERT_EQ(mr::sprite_set_count(c.boot(), messages), 4);
    ASSERT_EQ(mr::sprite_set_count(c.boot(), c.list_set()), 8);
    c.fe().card_step_set(5);
    c.fe().card_anim_step();
    // The heap behind the message set's array: what sprites 4 to 35 would cover.
    const std::uint32_t behind = mr::sprite_address(c.boot(), messages, 4);
    // Copies the memory of 32 sprites, numbers 4 to 35 (36 - 4 = 32). An unguarded write to sprite
    // 29 or 35 would land in this range and change the copy.
    const auto heap_behind = [&] {
        std::vector<std::uint8_t> bytes(32 * mr::kSpriteSize);
        c.boot().ee().read_bytes(behind, bytes);
        return bytes;
    };
    const std::vector<std::uint8_t> before = heap_behind();
    for (int q = 0; q < 3; ++q) c.boot().write16(mr::kDrawQueueCounts + 2 * q, 0);
    // Valid and missing sprites are mixed on purpose: 1 and 3 must still be queued although 29 and
    // 35 between them are left out.
    c.fe().card_message_show(1);
    c.fe().card_message_show(29);
    c.fe().card_prompt_sprite(35);
    c.fe().card_prompt_sprite(3);
    EXPECT_EQ(heap_behind(), before);
    EXPECT_TRUE(c.queued(messages, 1));
    EXPECT_TRUE(c.queued(messages, 3));
    EXPECT_FALSE(c.queued(messages, 29));
    EXPECT_FALSE(c.queued(messages, 35));
    EXPECT_EQ(c.boot().read8(mr::sprite_address(c.boot(), messages, 3) + 52), 64);  // dim, counter 1
    // Bound by reference to the game's growing list, so the search for the sprite 8 note further
    // down also sees what is added after this line.
    const auto& notes = c.g.game->notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "card screens: sprite 29 left out: the card UI data has 4 sprites in its set"),
              notes.end());

    // A slot of a cleared campaign shows a badge from sprite 8 on: none here, and nothing queued
    // past the list set's sprites; the arrows (4, 5) still show.
    c.boot().write8(mr::CardSystemFile::row(0), mr::CardSystemFile::kRowInUse);
    // Byte 10 of a row is the campaign cycle. A value of 1 is enough for a badge, which would take
    // sprite 8, the first one past this set of 8.
    c.boot().write8(mr::CardSystemFile::row(0) + 10, 1);
    for (int q = 0; q < 3; ++q) c.boot().write16(mr::kDrawQueueCounts + 2 * q, 0);
    c.fe().slot_list_rows(false);
    EXPECT_TRUE(c.queued(c.list_set(), 5));
    // The address just after the last list sprite. The three badge sprites 8 to 10 would fill the
    // range from here to three sprite sizes on, and no queued sprite may point into it.
    const std::uint32_t list_end = mr::sprite_address(c.boot(), c.list_set(), 8);
    for (int q = 0; q < 3; ++q)
        for (const mr::DrawQueueEntry& e : mr::DrawQueue::read_layer(c.boot(), q))
            EXPECT_FALSE(e.kind == mr::kDrawSprite && e.address >= list_end &&
                         e.address < list_end + 3 * mr::kSpriteSize)
                << "a sprite past the list set is queued";
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "card screens: sprite 8 left out: the card UI data has 8 sprites in its set"),
              notes.end());
}

TEST(LoadScreen, EmptySlotPlaysSoundThreeAndStays) {
    Cards c;
    // Step 3 is the load screen's slot list, where cross and triangle are accepted.
    c.run_to(kLoad, 3);
    EXPECT_EQ(c.frame(kLoad, kCross), 0);
    // Stops the test before back() would be called on an empty vector.
    ASSERT_FALSE(c.sounds().empty());
    EXPECT_EQ(c.sounds().back(), 3);
    EXPECT_EQ(c.step(), 3);
    // Triangle asks to quit; no on the prompt goes back to the card check.
    c.frame(kLoad, kTriangle);
    EXPECT_EQ(c.sounds(), std::vector<std::int32_t>{88});
    EXPECT_EQ(c.step(), 5);
    // The prompt ignores buttons until its window has grown, so without this the triangle below
    // would be lost and the step would stay at 5.
    c.grow(kLoad);
    EXPECT_EQ(c.frame(kLoad, kTriangle), 0);
    EXPECT_EQ(c.step(), 0);
}

TEST(CardScreens, SaveThenLoadTheSameSlot) {
    Cards c;
    c.boot().write8(0x313CE8, 7);  // mission number of the save header
    // In the save screen step 6 is the slot list. From there cross leads to step 12 for an empty
    // slot or 11 for a used one, then 13 while writing, and 14 when written or 15 when the write
    // failed.
    c.run_to(kSave, 6);
    c.frame(kSave, kCross);  // slot 0, empty
    EXPECT_TRUE(c.has_message("save screen: slot 0 (empty: save?)"));
    EXPECT_EQ(c.step(), 12);
    c.grow(kSave);
    c.frame(kSave, kCross);
    EXPECT_EQ(c.step(), 13);
    c.run_to(kSave, 14);
    EXPECT_TRUE(c.has_message("save screen: slot 0 written"));
    c.grow(kSave);
    EXPECT_EQ(c.frame(kSave, kTriangle), 0);  // only cross acknowledges
    EXPECT_EQ(c.step(), 14);
    // The acknowledging frame returns 1 and puts the step back to 0, so the load screen below
    // starts from its card check.
    EXPECT_EQ(c.frame(kSave, kCross), 1);
    EXPECT_EQ(c.step(), 0);
    EXPECT_EQ(c.boot().read8(mr::CardSystemFile::row(0)) & 1, 1);

    // Uses the same Cards, so the load reads the file just written. Its path is step 3 for the
    // list, 6 for the prompt and 8 for the loaded message, or 9 if loading failed.
    c.run_to(kLoad, 3);
    c.frame(kLoad, kCross);
    EXPECT_TRUE(c.has_message("load screen: slot 0 (load?)"));
    EXPECT_EQ(c.step(), 6);
    c.grow(kLoad);
    c.frame(kLoad, kCross);
    c.run_to(kLoad, 8);
    EXPECT_TRUE(c.has_message("load screen: slot 0 loaded"));
    c.grow(kLoad);
    EXPECT_EQ(c.frame(kLoad, kTriangle), 0);
    EXPECT_EQ(c.frame(kLoad, kCross), 1);

    // Saving into the slot again asks before it overwrites.
    c.run_to(kSave, 6);
    c.frame(kSave, kCross);
    EXPECT_TRUE(c.has_message("save screen: slot 0 (in use: overwrite?)"));
    EXPECT_EQ(c.step(), 11);
    // The cross frame only switches the step. One more frame is needed before the new prompt's
    // sprite is in the queue: 23 for overwriting, not 22.
    c.frame(kSave);
    EXPECT_TRUE(c.queued(c.message_set(), 23));
    EXPECT_FALSE(c.queued(c.message_set(), 22));
}

TEST(LoadScreen, AFailedLoadShowsItsMessageThenTheQuitPrompt) {
    Cards c;
    // Slot 0 saved, then its file deleted behind the game's back.
    c.run_to(kSave, 6);
    c.frame(kSave, kCross);
    c.grow(kSave);
    c.frame(kSave, kCross);
    c.run_to(kSave, 14);
    c.grow(kSave);
    ASSERT_EQ(c.frame(kSave, kCross), 1);
    // Asserted, because a false result would mean there was no file to delete and the failure
    // below would have some other cause.
    ASSERT_TRUE(std::filesystem::remove(mr::slot_file_path(c.saves.path() / "saves", 0)));

    c.run_to(kLoad, 3);
    // The list still offers slot 0 although its file is gone: cross opens the load prompt instead
    // of being refused as on an empty slot. The missing file comes to light in the load itself.
    c.frame(kLoad, kCross);
    c.grow(kLoad);
    c.frame(kLoad, kCross);
    c.run_to(kLoad, 9);
    const auto& messages = c.g.game->messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        // rfind with position 0 tests for a prefix. What follows it is the reason for the failure,
        // whose wording is left open.
        return m.rfind("load screen: slot 0 FAILED: ", 0) == 0;
    }));
    c.grow(kLoad);
    EXPECT_EQ(c.frame(kLoad, kTriangle), 0);  // only cross acknowledges
    EXPECT_EQ(c.step(), 9);
    c.frame(kLoad, kCross);
    EXPECT_EQ(c.step(), 5);  // the quit prompt
}

TEST(SaveScreen, AFailedWriteShowsItsSpriteThenTheQuitPrompt) {
    Cards c;
    // The save folder's name is taken by a file: nothing can be written there.
    { std::ofstream(c.saves.path() / "saves") << "x"; }
    // The slot list opens normally without a usable save folder; the problem shows up when the
    // slot is written, at step 15.
    c.run_to(kSave, 6);
    c.frame(kSave, kCross);
    c.grow(kSave);
    c.frame(kSave, kCross);
    c.run_to(kSave, 15);
    const auto& messages = c.g.game->messages();
    const auto failed = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("save screen: slot 0 FAILED: ", 0) == 0;
    });
    // Needed before failed is dereferenced, which is not allowed for the end iterator.
    ASSERT_NE(failed, messages.end());
    // A longer text than the prefix means that a reason follows it.
    EXPECT_GT(failed->size(), std::string("save screen: slot 0 FAILED: ").size());
    c.frame(kSave);
    EXPECT_TRUE(c.queued(c.message_set(), 26));
    c.grow(kSave);
    c.frame(kSave, kCross);
    EXPECT_EQ(c.step(), 10);
}

TEST(LoadScreen, CommandLineSlotOnTheFirstScreenOnly) {
    Cards c(14);
    // Step 4 comes just before the list at step 3; at this point the cursor and the scroll
    // position are already set.
    c.run_to(kLoad, 4);
    // Byte 146 of the list is the cursor and halfword 140 the first slot in view. With 15 slots
    // and three rows the scroll ends at 15 - 3 = 12, so slot 14 sits in the bottom row.
    EXPECT_EQ(c.boot().read8(c.list() + 146), 14);
    EXPECT_EQ(c.boot().read16(c.list() + 140), 12);
    // Leave, and open again: the remembered cursor (0) instead.
    c.run_to(kLoad, 3);
    c.frame(kLoad, kTriangle);
    c.grow(kLoad);
    EXPECT_EQ(c.frame(kLoad, kCross), 2);
    // The requested slot was used up by the first opening. The list now returns to the cursor kept
    // in memory, which was not moved from 0.
    c.run_to(kLoad, 4);
    EXPECT_EQ(c.boot().read8(c.list() + 146), 0);
    EXPECT_EQ(c.boot().read16(c.list() + 140), 0);
}

TEST(SlotList, ArrowsBadgesAndCounter) {
    Cards c;
    const std::uint32_t rows = mr::CardSystemFile::row(0);
    // Rows are 12 bytes long with the cycle at byte 10. Just that byte is set here, and it alone
    // brings up the badge.
    c.boot().write8(rows + 12 * 1 + 10, 1);    // slot 1: a badge, no number
    c.boot().write8(rows + 12 * 2 + 10, 150);  // slot 2: shown as 99
    c.fe().slot_list_rows(true);
    EXPECT_FALSE(c.queued(c.list_set(), 4));  // scroll 0: no up arrow
    EXPECT_TRUE(c.queued(c.list_set(), 5));
    // Badge sprites are handed out in drawing order from 8 on, not by slot number: slots 1 and 2
    // get 8 and 9.
    EXPECT_TRUE(c.queued(c.list_set(), 8));  // two badges
    EXPECT_TRUE(c.queued(c.list_set(), 9));
    EXPECT_FALSE(c.queued(c.list_set(), 10));
    // The counter is the cursor plus one over the number of slots, so cursor 0 reads "01/15".
    EXPECT_EQ(c.boot().read_string(kScratch, 32), "01/15");

    for (int q = 0; q < 3; ++q) c.boot().write16(mr::kDrawQueueCounts + 2 * q, 0);
    // Scroll 12 brings slots 12 to 14 into view. Nothing follows them, so the down arrow (5) goes
    // and the up arrow (4) appears; neither badge slot is in view now.
    c.boot().write16(c.list() + 140, 12);
    c.boot().write8(c.list() + 146, 14);
    c.fe().slot_list_rows(true);
    EXPECT_TRUE(c.queued(c.list_set(), 4));
    EXPECT_FALSE(c.queued(c.list_set(), 5));
    EXPECT_EQ(c.boot().read_string(kScratch, 32), "15/15");
}

// Each of the three rows in view shows its own slot: its number, its mission or "no data", the
// date of its save and, for a cleared campaign, its cycle beside a badge on its own line.
TEST(SlotList, EachRowInViewShowsItsOwnSlot) {
    Cards c;
    // Writes a used slot straight into the card's tables, so no save file is needed. The date
    // stamp is kept apart from the row.
    const auto put_slot = [&](int slot, std::uint8_t mission, std::uint8_t cycle,
                              const std::array<std::uint8_t, 8>& stamp) {
        c.boot().write8(mr::CardSystemFile::row(slot), mr::CardSystemFile::kRowInUse);
        c.boot().write8(mr::CardSystemFile::row(slot) + 8, mission);
        c.boot().write8(mr::CardSystemFile::row(slot) + 10, cycle);
        c.boot().ee().write_bytes(mr::CardSystemFile::stamp(slot), stamp);
    };
    // Stamps: BCD seconds, minutes, hours, then day, month, year.
    put_slot(1, 3, 1, {0x00, 0x09, 0x05, 0x14, 0x00, 0x07, 0x03, 0x25});
    // Cycle 0 leaves the middle row without a badge, which checks that the third row does not take
    // over its place or its text.
    put_slot(2, 7, 0, {0x00, 0x30, 0x22, 0x09, 0x00, 0x28, 0x11, 0x24});
    put_slot(3, 12, 5, {0x00, 0x59, 0x41, 0x23, 0x00, 0x31, 0x12, 0x23});
    c.boot().write16(c.list() + 140, 1);  // rows 1..3 in view
    c.boot().write8(c.list() + 146, 2);
    c.fe().slot_list_rows(true);

    using Runs = std::vector<mr::test::PrintedRun>;
    const std::uint32_t text = c.boot().read32(c.block() + mr::CardUiBlock::kText);
    // Slot 1 prints as "file 02", since numbers shown are one higher than the index. Rows are 85
    // apart: 94, 179, 264. Cycle 1 has a badge but no number; the "05" of the third row shares
    // position 315 with that row's date and is printed before the mission.
    EXPECT_EQ(mr::test::printed_runs(c.boot(), text), (Runs{{94, "file 02"},
                                                            {120, "mission 03"},
                                                            {145, "03/07/2025 14:05:09"},
                                                            {179, "file 03"},
                                                            {205, "mission 07"},
                                                            {230, "11/28/2024 09:22:30"},
                                                            {264, "file 04"},
                                                            {315, "05"},
                                                            {290, "mission 12"},
                                                            {315, "12/31/2023 23:41:59"},
                                                            {390, "03/15"}}));
    // The badges of rows 1 and 3, on their own rows.
    const auto at = [&](std::int32_t n) {
        // Sprite positions are stored in sixteenths of a pixel as signed halfwords, hence the
        // division by 16.
        const std::uint32_t sprite = mr::sprite_address(c.boot(), c.list_set(), n);
        return std::pair{static_cast<std::int16_t>(c.boot().read16(sprite + 20)) / 16,
                         static_cast<std::int16_t>(c.boot().read16(sprite + 22)) / 16};
    };
    EXPECT_TRUE(c.queued(c.list_set(), 8));
    EXPECT_TRUE(c.queued(c.list_set(), 9));
    EXPECT_FALSE(c.queued(c.list_set(), 10));
    EXPECT_EQ(at(8), std::pair(445, 105));
    // The third row is two rows below the first: 2 * 85 + 105 = 275. It uses sprite 9 because the
    // middle row, without a badge, takes none.
    EXPECT_EQ(at(9), std::pair(445, 2 * 85 + 105));
}

// The campaign screens' objects the save/load menu draws: its sprite set M of six sprites, an
// empty layout table, its one-item-list K and the background set at P + 96; fades and transitions
// that take 15 frames; and a frame as the game runs it (fades and transitions, then the menu).
struct Menu {
    // Held by reference, so the Cards must be declared before the Menu and outlive it. Its
    // constructor has already run ui_boot, which supplies the icon chain and heap used below.
    Cards& c;
    FrontEnd fe;
    std::uint32_t list = 0;

    explicit Menu(Cards& cards) : c(cards), fe(cards.fe()) {
        BootImage& b = c.boot();
        // Prepares one sprite set: the icon chain goes in at byte 24 and a frame table maps sprite
        // i to frame i, both before sprite_set_init runs. The table has 16 bytes, so count must
        // not exceed 16.
        const auto set_of = [&](std::uint32_t set, std::int32_t count) {
            b.write32(set + 24, b.read32(mr::kUiIconChainWord));
            const std::uint32_t frames = b.alloc_zeroed(16, 16, 192);
            for (std::int32_t i = 0; i < count; ++i) b.write8(frames + static_cast<std::uint32_t>(i), i);
            mr::sprite_set_init(b, set, count, frames);
        };
        const std::uint32_t m = b.alloc(mr::kSpriteSetSize, 16, 192);
        set_of(m, 6);
        // The background set starts at byte 96 of this block, so the allocation needs those 96
        // bytes plus one whole set.
        const std::uint32_t p = b.alloc(96 + mr::kSpriteSetSize, 16, 192);
        set_of(p + 96, 1);
        list = mr::menu_lists_alloc(b, 1);
        b.write32(0x3A9590, m);
        b.write32(0x3A9594, b.alloc_zeroed(16, 16, 192));
        b.write32(0x3A9598, list);
        b.write32(0x3A8B70, p);
        fe.set_frame_step(1);
        b.write_float(0x3A7728, 0.25f);  // the screens' own fade times: 15 frames
        b.write_float(0x3A772C, 0.25f);
        b.write8(0x2F0C80 + 12 * 1 + 8, 1);  // the closing slide (kind 1) holds its last picture
    }
    // Runs the fades and transitions of both channels before the menu. The menu waits for them
    // when opening and closing, so without these calls it would not get past a fade. Returns 0
    // while the menu is open and 1 once it has closed.
    std::int32_t frame(std::int32_t save_only, std::uint16_t buttons) {
        for (int channel = 0; channel < 2; ++channel) {
            fe.fade_step(channel);
            fe.transition_step(channel);
        }
        c.g.game->sound_requests().clear();
        c.boot().write16(kPressed, buttons);
        return fe.save_load_menu(save_only);
    }
    // The tests see 1 with the item list open, 3 while SAVE runs, 2 while closing and 0 when
    // closed.
    std::uint8_t state() const { return c.boot().read8(mr::campaign_ee::kSaveMenuState); }
};

TEST(SaveLoadMenu, SaveOnlyOpensIntoSaveAndClosesAfterIt) {
    Cards c;
    Menu menu(c);
    for (int i = 0; i < 100 && menu.state() != 3; ++i) menu.frame(1, 0);
    ASSERT_EQ(menu.state(), 3);  // straight into SAVE
    // Drives the SAVE screen directly, past the menu. The step is in shared memory, so the menu
    // picks up at the quit prompt reached here.
    c.run_to(kSave, 6);
    c.frame(kSave, kTriangle);  // leave: the quit prompt
    c.grow(kSave);
    EXPECT_EQ(menu.frame(1, kCross), 0);  // yes: SAVE ends, the menu closes
    EXPECT_EQ(menu.state(), 2);
    std::int32_t result = 0;
    int frames = 0;
    // Stops at the first nonzero result and counts the frames up to it; 100 is a limit in case the
    // menu does not close.
    for (; frames < 100 && result == 0; ++frames) result = menu.frame(1, 0);
    EXPECT_EQ(result, 1);
    EXPECT_GT(frames, 1);  // the closing fade ran first
    EXPECT_EQ(menu.state(), 0);
}

TEST(SaveLoadMenu, TriangleMovesToTheThirdItemWhichCloses) {
    Cards c;
    Menu menu(c);
    for (int i = 0; i < 100 && menu.state() != 1; ++i) menu.frame(0, 0);
    ASSERT_EQ(menu.state(), 1);
    // The first triangle moves the cursor to index 2, the closing item, and leaves the menu open.
    // It takes a separate cross to close it.
    EXPECT_EQ(menu.frame(0, kTriangle), 0);
    EXPECT_EQ(menu.state(), 1);  // still open
    EXPECT_EQ(c.boot().read8(menu.list + 146), 2);
    EXPECT_EQ(c.sounds().back(), 88);
    menu.frame(0, kCross);  // the third item: close
    EXPECT_EQ(menu.state(), 2);
}

TEST(CardScreens, AnUnknownStepIsNotedAndRestarts) {
    Cards c;
    // 40 is a step the save screen does not handle. The same frame notes it and resets the step to
    // 0, so the screen does not get stuck.
    c.fe().card_step_set(40);
    EXPECT_EQ(c.frame(kSave), 0);
    EXPECT_EQ(c.step(), 0);
    const auto& notes = c.g.game->notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "FUN_001e1a68 card step 40 (no PC counterpart): back to the card check"),
              notes.end());
}

TEST(CardScreens, WithoutTheCardBlock) {
    // No ui_boot here, so the card block word is empty. Both screens then end at once with a
    // nonzero result, so a caller that loops until the end is not held up, and each leaves one
    // note.
    FrontEndGame g;
    EXPECT_EQ(g.fe().load_screen(), 2);
    EXPECT_EQ(g.fe().save_screen(), 1);
    EXPECT_EQ(g.game->notes().size(), 2u);
}

TEST(ClearedSavePrompt, NoCardBlockEndsOnTheSecondFrame) {
    // The campaign objects' build would make the card UI objects: a stand-in takes it.
    FrontEndGame g;
    // The game stores just the address, so this object has to live until the last prompt call.
    mr::PremissionServices services;
    services.build_campaign_objects = [](const FrontEnd&) {};
    g.game->services = &services;
    EXPECT_EQ(g.game->cleared_save_prompt(), 0);
    EXPECT_EQ(g.game->cleared_save_prompt(), 1);
    const auto& notes = g.game->notes();
    // Exactly one note although the prompt ran for two frames: the missing block is reported once.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "FUN_001e1370: no card UI objects (gp-0x63DC)"), 1);
    EXPECT_EQ(g.boot().read16(0x3A831C), 0);
}

TEST(ClearedSavePrompt, NoWritesNothing) {
    Cards c;
    c.boot().write8(0x313CEA, 2);
    c.boot().write8(0x313CE8, 1);
    // The first call opens the prompt and writes the message; the window starts growing with the
    // next one.
    EXPECT_EQ(c.g.game->cleared_save_prompt(), 0);
    EXPECT_TRUE(c.has_message(
        "campaign: the campaign is cleared (cycle 2, next mission 1): save prompt (FUN_001237b0)"));
    std::vector<std::int16_t> counters;
    for (int i = 0; i < 6; ++i) {
        // Also pressed on the sixth frame, where the counter reaches 10. That press is still
        // ignored, and the first answer counts on the frame after it.
        c.boot().write16(kPressed, kTriangle);  // ignored while the window grows
        EXPECT_EQ(c.g.game->cleared_save_prompt(), 0);
        counters.push_back(c.counter());
    }
    EXPECT_EQ(counters, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 10}));
    EXPECT_FALSE(c.has_message("campaign: save the cleared campaign? NO (nothing written)"));
    c.boot().write16(kPressed, kTriangle);
    EXPECT_EQ(c.g.game->cleared_save_prompt(), 0);
    EXPECT_TRUE(c.has_message("campaign: save the cleared campaign? NO (nothing written)"));
    c.boot().write16(kPressed, 0);
    EXPECT_EQ(c.g.game->cleared_save_prompt(), 1);
    // Passes if the folder is missing or empty. The existence test has to come first, because
    // is_empty throws for a path that does not exist.
    EXPECT_FALSE(std::filesystem::exists(c.saves.path() / "saves") &&
                 !std::filesystem::is_empty(c.saves.path() / "saves"));
}

TEST(ClearedSavePrompt, CrossAndTriangleTogetherAnswerYes) {
    Cards c;
    c.g.game->cleared_save_prompt();
    // One call opened the prompt, and these six bring the counter to 10, where an answer is taken.
    for (int i = 0; i < 6; ++i) c.g.game->cleared_save_prompt();
    ASSERT_EQ(c.counter(), 10);
    c.boot().write16(kPressed, kCross | kTriangle);
    c.g.game->cleared_save_prompt();
    EXPECT_TRUE(c.has_message("campaign: save the cleared campaign? YES"));
    EXPECT_EQ(c.boot().read8(c.block() + mr::CardUiBlock::kPromptState), 1);
}

}  // namespace
