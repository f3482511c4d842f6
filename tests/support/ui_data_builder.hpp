#pragma once
// The front end's UI start-up files for tests: the UI data file (a table of offsets to its parts,
// then the parts), the memory-card UI data file (offsets to two bank chains) and the pad vibration
// file, added to an archive under the names the boot executable's data gives them.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"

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
    std::vector<std::uint8_t> vibration = std::vector<std::uint8_t>(40, 0x11);
};

// The UI data file's bytes; `part_offsets`, when given, receives the nine offsets.
std::vector<std::uint8_t> ui_data_file(const UiDataParts& parts,
                                       std::vector<std::uint32_t>* part_offsets = nullptr);
// The card UI data file: +0 offset of the list chain, +8 offset of the message chain.
std::vector<std::uint8_t> card_ui_data_file(std::uint32_t list_banks, std::uint32_t message_banks);

// Adds the three files to the archive and their names, the first-time byte of the options build
// (1), the options panel's edges and the card screens' sprite positions and menu items to the data.
void add_ui_boot_files(const UiBootFiles& files, FrontEndData& data, CdaArchiveBuilder& archive);

}  // namespace mr::test
