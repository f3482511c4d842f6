#pragma once
// The front end's UI start-up files for tests: the UI data file (a table of offsets to its parts,
// then the parts), the memory-card UI data file (offsets to two bank chains) and the pad vibration
// file, added to an archive under the names the boot executable's data gives them.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// A bank chain of `banks` PSMT4 banks of 8 x 8 texels, bank k's image at GS block 32 (k + 1) and
// its 16-entry CLUT of 64 bytes, byte i = k + 7i (at offset 16 + the u32 at +4 of the bank), at
// block 2000 + k.
std::vector<std::uint8_t> clut_bank_chain(std::uint32_t banks);

// The parts of the UI data file, each placed at a 16-byte boundary behind the offset table (nine
// u32 offsets at +0, +8, ..., +64).
struct UiDataParts {
    std::vector<std::uint8_t> glyph_chain;      // +0: the text objects' glyph atlas
    std::vector<std::uint8_t> roster;           // +8
    std::vector<std::uint8_t> font22;           // +16: the text-field font
    std::vector<std::uint8_t> icons;            // +24: UI icons (bank 17's CLUT is copied)
    std::vector<std::uint8_t> options_sprites;  // +32
    std::vector<std::uint8_t> third_label;      // +40: text source of the third options field
    std::vector<std::uint8_t> prompt_marker;    // +48
    std::vector<std::uint8_t> labels;           // +56: text source of the first two fields
    std::vector<std::uint8_t> radio_window;     // +64

    // Small parts that the UI start-up accepts: 18 icon banks, 30 option sprite banks, two marker
    // banks, one radio bank, a one-row text of two units in both sources, a blank font.
    static UiDataParts standard();
};

struct UiBootFiles {
    std::string ui_name = "usr/ovo/dat/ui.bin";
    std::string card_name = "usr/ovo/dat/mcui.bin";
    std::string vibration_name = "usr/ovo/dat/vib.bin";
    UiDataParts ui = UiDataParts::standard();
    std::uint32_t card_list_banks = 3;     // banks of the slot list chain (card file +0)
    std::uint32_t card_message_banks = 4;  // banks of the message chain (card file +8)
    // The chains in place of small banks, when not empty (the counts above are then unused).
    std::vector<std::uint8_t> card_list_chain, card_message_chain;
    std::vector<std::uint8_t> vibration = std::vector<std::uint8_t>(40, 0x11);
};

// A pad vibration file as the disc's: five patterns, each {u32 offset from the file's start, u32 0}
// in the table at its start, and at the offset a short vibration (both motors set, the count of
// frames, then end) of its own strength; a game that plays one of these reads inside the file.
std::vector<std::uint8_t> vibration_patterns_file();

// The UI data file's bytes; `part_offsets`, when given, receives the nine offsets.
std::vector<std::uint8_t> ui_data_file(const UiDataParts& parts,
                                       std::vector<std::uint32_t>* part_offsets = nullptr);
// The card UI data file: +0 offset of the list chain, +8 offset of the message chain.
std::vector<std::uint8_t> card_ui_data_file(std::uint32_t list_banks, std::uint32_t message_banks);
// The same with the two chains given.
std::vector<std::uint8_t> card_ui_data_file(const std::vector<std::uint8_t>& list_chain,
                                            const std::vector<std::uint8_t>& message_chain);

// Adds the three files to the archive and their names, the first-time byte of the options build
// (1), the options panel's edges and the card screens' sprite positions and menu items to the data.
void add_ui_boot_files(const UiBootFiles& files, FrontEndData& data, CdaArchiveBuilder& archive);

// The title screen's data: the title pack in the archive, and in the boot executable's data the
// pack's name, the 31 object rows, the durations, the menus' item-id tables and the movie table.
struct TitleObjectRow {
    std::int16_t block = 0;  // block of the title pack
    std::int16_t x = 0;      // pixels
    std::int16_t y = 0;
    std::uint16_t flags = 0;  // ORed into the sprite's flags
    std::uint8_t shown = 1;
};

struct TitleFiles {
    std::string pack_name = "usr/ovo/dat/title.bin";
    // Block b of the pack: one PSMT4 bank of `block_sizes[b]` texels square (8 unless set), its
    // image at GS block 32 (b + 1), its CLUT at block 3000 + b; its image bytes count up by 7 from
    // b and its CLUT bytes from 100 + b, so that a copy tells which block it came from.
    std::int32_t blocks = 31;
    std::vector<std::uint16_t> block_sizes;
    // Block b's bank in place of the above, when given and not empty.
    std::vector<std::vector<std::uint8_t>> block_banks;
    // Object i: block 30 - i at (16 + i, 8 + 2i), alpha blending; the emblem's frames but the
    // first, the prompt and the menu items hidden.
    std::array<TitleObjectRow, 31> rows = standard_rows();
    // Seconds: the prompt's zoom in 0.25 and 0.25, blink 0.125, zoom out 0.125; every menu
    // duration 0.25.
    std::array<float, 16> durations = standard_durations();
    std::array<std::int16_t, 3> ids3 = {0, 1, 2};  // NEW GAME, LOAD, MOVIE
    std::array<std::int16_t, 2> ids2 = {0, 2};     // NEW GAME, MOVIE
    std::array<std::int16_t, 4> movies = {1, 2, 3, 4};

    static std::array<TitleObjectRow, 31> standard_rows();
    static std::array<float, 16> standard_durations();
};

// Block b of a title pack as TitleFiles describes it.
std::vector<std::uint8_t> title_pack_block(std::int32_t b, std::uint16_t size = 8);
// A pack: the {u32 offset, u32 size} table, then the blocks, each at a 16-byte boundary.
std::vector<std::uint8_t> title_pack(const std::vector<std::vector<std::uint8_t>>& blocks);
// Adds the pack to the archive and the title's data to the boot executable's.
void add_title_files(const TitleFiles& files, FrontEndData& data, CdaArchiveBuilder& archive);

}  // namespace mr::test
