#pragma once
// Fills a test data folder with what loading a message scene reads: the scene directory and the
// file-name templates in the boot executable's data, the situation-number table, the prompt
// marker's bank chain, the 22-pixel font, and per scene its archive files (script, texture bank
// files, text source and, for a radio scene, the face layout file).
//
// Every template is "%s" + a tag of its own + "%03d" + ".bin", so each expands to a name that says
// which template and which number it came from (name()).

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

class MsgSceneArchive {
public:
    static constexpr const char* kDirectory = "d/";
    static constexpr std::uint32_t kMarkerChainAt = 0x2E0000;  // where the marker's bank lies in EE
    static constexpr std::uint32_t kFontAt = 0x2E8000;

    // One scene's files; the setters change what the defaults leave, e.g.
    //   Scene(5, 7).with_script(bytes).with_banks(3)
    struct Scene {
        std::uint32_t kind = 5;
        std::uint32_t number = 1;          // the number the file names carry
        bool second_cycle = false;         // kind 2: the files of the later-cycle templates
        std::vector<std::uint8_t> script;  // MsgScriptBuilder output
        std::uint32_t banks = 2;           // banks in each texture bank file
        std::uint16_t layout_flag = 0;     // radio: the layout file's scaled-layout flag
        std::int16_t layout_rows = -1;     // radio: its row count (-1: as many as faces B has banks)
        // Texture bank files in place of `banks` small banks, by the order the scene's kind adds its
        // bank files in (kind 1: 0, 1 and 2 are objects 0, 1 and 2); and the text source in place of
        // one row of a full-width space, when not empty.
        std::map<std::uint32_t, std::vector<std::uint8_t>> bank_files;
        std::vector<std::uint8_t> text;

        Scene(std::uint32_t kind, std::uint32_t number) : kind(kind), number(number) {}
        Scene& with_script(std::vector<std::uint8_t> bytes) { script = std::move(bytes); return *this; }
        Scene& later_cycle() { second_cycle = true; return *this; }
        Scene& with_banks(std::uint32_t n) { banks = n; return *this; }
        Scene& with_bank_file(std::uint32_t k, std::vector<std::uint8_t> bytes) { bank_files[k] = std::move(bytes); return *this; }
        Scene& with_text(std::vector<std::uint8_t> bytes) { text = std::move(bytes); return *this; }
        Scene& with_layout(std::uint16_t flag, std::int16_t rows) { layout_flag = flag; layout_rows = rows; return *this; }
    };

    // The name that the template at EE `templ` gives for the number.
    static std::string name(std::uint32_t templ, std::uint32_t number);
    // The names of the fixed patterns: kind 1's second bank and kind 3's two banks, kind 4's bank.
    static std::string situation_second_bank(std::uint32_t number);
    static std::string tips_first_bank();
    static std::string tips_second_bank(std::uint32_t number);
    static std::string hud_script_bank();
    static std::string face_layout_name();

    MsgSceneArchive& scene(const Scene& scene);
    // Kind 1's table: situation number n (1..12) loads the scene of `value`.
    MsgSceneArchive& situation_number(std::uint32_t n, std::int16_t value);
    // Replaces the template text at an EE address.
    MsgSceneArchive& templ(std::uint32_t address, const std::string& text);

    // The archive files added so far, by name.
    const std::map<std::string, std::vector<std::uint8_t>>& files() const { return files_; }

    void add_to(FrontEndData& data, CdaArchiveBuilder& archive) const;

    // A texture bank file of n PSMT4 banks of 16 x 16 texels, bank i's image at GS block id + i.
    static std::vector<std::uint8_t> bank_file(std::uint32_t banks, std::uint16_t id);

private:
    void add_file(const std::string& name, std::vector<std::uint8_t> bytes);

    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::map<std::uint32_t, std::string> templates_;
    std::map<std::uint32_t, std::int16_t> situation_numbers_;
};

}  // namespace mr::test
