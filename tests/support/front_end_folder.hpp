#pragma once
// A complete minimal front end for tests and for the real program: the boot executable's data and
// the files on which a Game boots its heap, UI and sound, passes the logos, the boot image screen
// and the attract movie, and reaches the title and the campaign. Each part has its own adder, so a
// test can change one part and keep the rest; write_front_end_folder puts it all in a folder as
// the launcher's disc folder holds it ("SLUS_907.41", "CDA.PAK", "VCINFO00.IK").

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/movie_table.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mr::test {

// The file that the boot state loads (its name's address at EE 0x267700).
struct BootFile {
    std::string name = "usr/ovo/dat/boot.bin";
    std::uint32_t name_address = 0x3A1000;  // where the executable's data keeps the name
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(48, 0x5A);
};

// Row n of the boot image table (EE 0x305828 + 24n) and its texture bank.
struct BootImageRow {
    std::int32_t n = 1;  // the top machine shows picture 1
    std::string bank_name = "usr/ovo/tex/bootimg.tib";
    std::uint32_t name_address = 0x3A1040;
    float hold_seconds = 0.0f;
    std::uint32_t wait_for_cross = 0;
    std::int32_t stream = -1;      // sound-directory entry, -1 none
    std::uint32_t bank_count = 1;  // banks of its chain (clut_bank_chain)
    std::vector<std::uint8_t> bank;  // the bank chain itself, when not empty (bank_count is then unused)
};

struct FrontEndFiles {
    BootFile boot_file;
    BootImageRow boot_image;
    // Movie numbers of the attract entries 0, 1, 2 (EE u16 0x304A30 + 2i).
    std::array<std::uint16_t, 3> attract = {0, 1, 2};
    MovieTable movies;
    UiBootFiles ui = card_screen_ui();
    TitleFiles title;
    CampaignScreenFiles campaign;
    // "VCINFO00.IK": two stream entries; the executable's sound records say no effect table, so no
    // "SX_SOUND.BIN" is read.
    std::vector<SoundEntryFields> sound_entries = default_sound_entries();

    static std::vector<SoundEntryFields> default_sound_entries();
    // The UI start-up files with a message sprite for every message the card screens show (0 to
    // 35): with a smaller set the LOAD and SAVE screens leave the missing messages out.
    static UiBootFiles card_screen_ui();
};

// The boot file and its name.
void add_boot_file(const BootFile& file, FrontEndData& data, CdaArchiveBuilder& archive);
// The row's fields, its bank's name and the bank.
void add_boot_image(const BootImageRow& row, FrontEndData& data, CdaArchiveBuilder& archive);
// The attract table.
void add_attract_table(const std::array<std::uint16_t, 3>& movies, FrontEndData& data);
// The movie table.
void add_movie_table(const MovieTable& table, FrontEndData& data);
// The sound records (no effect table) and the sound words: effects, streams and music on.
void add_sound_data(const std::vector<SoundEntryFields>& entries, FrontEndData& data);

// Every part above, the UI start-up files and the title's files, added to the data and the archive.
void add_front_end(const FrontEndFiles& files, FrontEndData& data, CdaArchiveBuilder& archive);

// Writes "SLUS_907.41" (the data and the archive's rows), "CDA.PAK" and "VCINFO00.IK" into the
// folder, made when missing. std::runtime_error naming the file when one cannot be written.
void write_front_end_folder(const std::filesystem::path& folder, const FrontEndData& data,
                            const CdaArchiveBuilder& archive, const FrontEndFiles& files);
// The same for the standard files.
void write_front_end_folder(const std::filesystem::path& folder, const FrontEndFiles& files = {});

}  // namespace mr::test
