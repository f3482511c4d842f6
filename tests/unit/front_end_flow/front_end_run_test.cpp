// A Game over the minimal front end's folder runs from boot to the campaign with scripted pads:
// the top machine, the boot image screen, the attract movie (answered as the movie player answers
// without a decoder), the title and its menus, the LOAD screen over a save folder, and the
// campaign machine's first steps.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/title.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/front_end_run.hpp"
#include "tests/support/save_file_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::FrontEndRun;

constexpr std::uint32_t kTitleSubState = 0x3A92FA;
constexpr int kTickLimit = 5000;

std::int16_t s16(const BootImage& b, std::uint32_t address) {
    return static_cast<std::int16_t>(b.read16(address));
}

// Ticks with nothing pressed until `until` holds (at most kTickLimit ticks), answering every movie
// request as the player does without an MPEG-2 decoder. False when the limit was reached.
template <typename Until>
bool run_until(FrontEndRun& run, Until until) {
    for (int i = 0; i < kTickLimit; ++i) {
        if (until()) return true;
        if (run.game->pending_movie()) run.game->movie_done(" not played: no MPEG-2 decoder");
        run.tick();
    }
    return until();
}

// The title waits at its prompt for START.
bool at_prompt(const FrontEndRun& run) {
    return run.top_state() == kTopTitle && s16(run.boot(), titleee::kState) == 2 &&
           s16(run.boot(), kTitleSubState) == 2;
}
bool in_main_menu(const FrontEndRun& run) {
    return run.top_state() == kTopTitle && s16(run.boot(), titleee::kState) == 3;
}

// Presses the button every eighth tick until `until` holds; false at the limit.
template <typename Until>
bool press_until(FrontEndRun& run, std::uint16_t button, Until until) {
    for (int i = 0; i < kTickLimit; ++i) {
        if (until()) return true;
        run.tick(i % 8 == 0 ? button : 0);
    }
    return until();
}

TEST(FrontEndRun, NewGameFromBootIntoTheCampaign) {
    FrontEndRun run;
    ASSERT_TRUE(run_until(run, [&] { return at_prompt(run); }));
    EXPECT_TRUE(run.has_message("boot: UI and sound initialised"));
    EXPECT_TRUE(run.has_message("boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))"));
    EXPECT_TRUE(run.has_message("title: screen built (2 menu items, 0 saves)"));
    EXPECT_EQ(run.game->phase(), kPhaseTitle);
    EXPECT_EQ(run.game->state_text(), "title state 2");

    run.press(pad_button::kStart);
    ASSERT_TRUE(run_until(run, [&] { return in_main_menu(run); }));
    // NEW GAME is the first item, where the cursor is without saves.
    ASSERT_TRUE(press_until(run, pad_button::kCross, [&] { return run.top_state() == kTopCampaign; }));
    EXPECT_TRUE(run.has_message("title: NEW GAME"));
    EXPECT_EQ(s16(run.boot(), kEeContinueWord), 0);
    run.tick();
    EXPECT_EQ(run.top_state(), kTopCampaign);
    EXPECT_TRUE(run.has_message("campaign: new game"));
    EXPECT_EQ(run.game->phase(), kPhaseCampaign);
}

// One save in slot 0, listed by an intact system file, by the backup of a damaged one, or by the
// slot file itself when the damaged one has no backup: the title offers LOAD (and says where the
// list came from), and LOAD reaches the campaign.
TEST(FrontEndRun, LoadFromTheTitleReachesTheBriefingWithTheContinueWord) {
    enum class Card { intact, backup, rebuilt };
    struct Case {
        const char* what;
        Card card;  // the system file intact; damaged with an intact backup; damaged with none
        const char* notice;
    };
    const Case cases[] = {
        {"intact system file", Card::intact, nullptr},
        {"damaged system file, intact backup", Card::backup,
         "title: the system file was damaged (MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged)); the saves "
         "come from its backup MRIDGE_SYSTEM.mrsave.bak"},
        {"damaged system file, no backup", Card::rebuilt,
         "title: the system file was damaged (MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged)): the saves "
         "were rebuilt from 1 slot file (slots 0); the card's record of unlocks and medals starts anew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndRun run;
        const std::filesystem::path saves = run.game->save_folder();
        const test::Bytes data = test::slot_payload(7);
        test::SaveFileBuilder slot = test::SaveFileBuilder::slot_file(0, data);
        slot.save_header_word = 3 | 1u << 16;  // mission 3, cycle 1
        slot.write(saves / "MRIDGE_SLOT00.mrsave");
        test::CardTableBuilder table;
        table.saved(0, data, 3, 1).campaign(1, 11);
        const test::SaveFileBuilder system = test::SaveFileBuilder::system_file(table.bytes);
        if (c.card == Card::intact) {
            system.write(saves / kSystemFileName);
        } else {
            if (c.card == Card::backup) system.write(saves / (std::string(kSystemFileName) + ".bak"));
            test::Bytes image = system.build();
            image[40] ^= 0x01;
            std::ofstream(saves / kSystemFileName, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()),
                       static_cast<std::streamsize>(image.size()));
        }

        ASSERT_TRUE(run_until(run, [&] { return at_prompt(run); }));
        EXPECT_TRUE(run.has_message("title: screen built (3 menu items, 1 saves)"));
        if (c.notice != nullptr) {
            EXPECT_TRUE(run.has_message(c.notice));
        }
        run.press(pad_button::kStart);
        ASSERT_TRUE(run_until(run, [&] { return in_main_menu(run); }));
        // With a save the cursor starts on LOAD; cross through the LOAD screen until the title ends.
        ASSERT_TRUE(press_until(run, pad_button::kCross, [&] { return run.top_state() == kTopCampaign; }));
        EXPECT_TRUE(run.has_message("title: CONTINUE"));
        EXPECT_FALSE(run.has_message("title: LOAD cancelled"));
        EXPECT_EQ(s16(run.boot(), kEeContinueWord), 1);
        run.tick();
        EXPECT_TRUE(run.has_message("campaign: continue -> briefing of mission " +
                                    std::to_string(run.game->current_mission())));
        EXPECT_EQ(run.game->campaign_state(), 6);
        EXPECT_EQ(run.top_state(), kTopCampaign);
    }
}

// The title pack, damaged where the title's first object takes its block (row 30).
void damage_title_pack(test::CdaArchiveBuilder& archive,
                       const std::function<void(std::vector<std::uint8_t>&)>& change) {
    const std::string name = "usr/ovo/dat/title.bin";
    std::vector<std::uint8_t> pack = archive.file_bytes(name);
    change(pack);
    archive.overwrite(name, pack);
}
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Damaged game data ends the run with an error that names the game file being read: the errors of
// the disc files' readers name it themselves, and any other error of a step in which the archive
// loader loaded a file names the last of them after its own text, which stays as it was.
TEST(FrontEndRun, DamagedGameDataNamesTheFileBeingRead) {
    const std::string title = "usr/ovo/dat/title.bin in CDA.PAK";
    struct Case {
        const char* what;
        std::function<void(test::FrontEndData&, test::CdaArchiveBuilder&)> tweak;
        const char* removed;  // a disc file removed after the folder was written
        std::string text;
        std::string file;
    } cases[] = {
        {"a zeroed title pack",
         [](test::FrontEndData&, test::CdaArchiveBuilder& a) {
             damage_title_pack(a, [](std::vector<std::uint8_t>& p) { std::fill(p.begin(), p.end(), 0); });
         },
         nullptr,
         "pack block 30 at offset 0 lies inside the pack's own table (game file being read: " + title + ")",
         title},
        {"a title pack block reaching past EE RAM",
         [](test::FrontEndData&, test::CdaArchiveBuilder& a) {
             damage_title_pack(a, [](std::vector<std::uint8_t>& p) {
                 put_u32(p, 8 * 30, 8 * 31);
                 put_u32(p, 8 * 30 + 4, 0x2000000);
             });
         },
         nullptr, "member 30 at offset 248 (33554432 bytes) lies outside " + title + " (4720 bytes)", title},
        {"a title pack block larger than the heap",
         [](test::FrontEndData&, test::CdaArchiveBuilder& a) {
             damage_title_pack(a, [](std::vector<std::uint8_t>& p) {
                 put_u32(p, 8 * 30, 8 * 31);
                 put_u32(p, 8 * 30 + 4, 0x1A00000);
             });
         },
         nullptr, "member 30 at offset 248 (27262976 bytes) lies outside " + title + " (4720 bytes)", title},
        {"a missing title pack",
         [](test::FrontEndData& d, test::CdaArchiveBuilder&) {
             d.put_string(titleee::kPackName, "usr/ovo/dat/gone.bin");
         },
         nullptr, "CDA.PAK has no entry usr/ovo/dat/gone.bin", "usr/ovo/dat/gone.bin in CDA.PAK"},
        {"no VCINFO00.IK", nullptr, "VCINFO00.IK", "VCINFO00.IK missing from the retail directory",
         "VCINFO00.IK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndRun run(test::FrontEndFiles{}, test::front_end_options(), c.tweak);
        if (c.removed != nullptr) std::filesystem::remove(run.dir.path() / "disc" / c.removed);
        std::optional<GameFileError> error;
        try {
            run_until(run, [&] { return at_prompt(run); });
        } catch (const GameFileError& e) {
            error = e;
        }
        ASSERT_TRUE(error.has_value()) << "the run reached the title";
        EXPECT_EQ(std::string(error->what()), c.text);
        EXPECT_EQ(error->file(), c.file);
    }
}

// An error in a step that loaded nothing is not put on a file loaded earlier: it leaves unchanged.
TEST(FrontEndRun, AnErrorAfterTheLoadsEndedNamesNoFile) {
    FrontEndRun run;
    ASSERT_TRUE(run_until(run, [&] { return at_prompt(run); }));
    // The title's first handle moved to the top of EE RAM: drawing it reads past the end.
    run.boot().write32(titleee::kHandles, 0x1FFFFFFA);
    try {
        run.tick();
        FAIL() << "no error";
    } catch (const GameFileError& e) {
        FAIL() << "named a file: " << e.what();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "EE read out of range");
    }
}

}  // namespace
}  // namespace mr
