/*
 * Gathers the archive files of message scenes by name and writes them out, with the executable
 * data that leads to them, in one go. scene() chooses the templates for the scene's kind and
 * stores files under the names those templates expand to; add_to() then writes the template texts,
 * tables, marker bank and font. The two halves agree because both build names from the same tag,
 * so tag(), name() and the template text in add_to() must change together.
 */
#include "tests/support/msg_scene_builder.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <cstdio>
#include <cstring>

namespace mr::test {

namespace {

constexpr std::uint32_t kDirectoryAt = 0x3A13F0;
constexpr std::uint32_t kLayoutNameAt = 0x3A1610;
constexpr std::uint32_t kMarkerChainWord = 0x3A8EFC;
constexpr std::uint32_t kSituationTable = 0x342638;

// Every template of the scene data: script, object 0 bank, second and third banks, faces B, text.
constexpr std::uint32_t kTemplates[] = {0x3A1400, 0x3A1418, 0x3A1430, 0x3A1448, 0x3A1460, 0x3A1478, 0x3A1490,
                                        0x3A14A8, 0x3A14C0, 0x3A14D8, 0x3A14F0, 0x3A1538, 0x3A1550, 0x3A1580,
                                        0x3A1598, 0x3A15C8, 0x3A15E0, 0x3A15F8, 0x3A1630, 0x3A1648, 0x3A1660,
                                        0x3A1678, 0x3A1690, 0x3A16A8, 0x3A16C0};

// Pads but does not cut, as "%03d" in the template does: 7 gives "007", 1234 gives "1234".
std::string three_digits(std::uint32_t number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03u", number);
    return buffer;
}

// The low 12 bits differ for every address in kTemplates, so no two templates share a tag:
// 0x3A14A8 gives "t4A8_".
std::string tag(std::uint32_t templ) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "t%03X_", templ & 0xFFF);
    return buffer;
}

std::vector<std::uint8_t> text_source() {
    return TextSourceWriter().row({0x8140}).end_entry().end_text().data();
}

}  // namespace

std::string MsgSceneArchive::name(std::uint32_t templ, std::uint32_t number) {
    return std::string(kDirectory) + tag(templ) + three_digits(number) + ".bin";
}
// This name and the tips and HUD ones below are built here in full; add_to() writes no template
// text for them.
std::string MsgSceneArchive::situation_second_bank(std::uint32_t number) {
    return std::string(kDirectory) + "brf/stuat_" + three_digits(number) + "b.tib";
}
std::string MsgSceneArchive::tips_first_bank() { return std::string(kDirectory) + "tip/tips_000x.tib"; }
std::string MsgSceneArchive::tips_second_bank(std::uint32_t number) {
    return std::string(kDirectory) + "tip/tips_" + three_digits(number) + "a.tib";
}
std::string MsgSceneArchive::hud_script_bank() { return std::string(kDirectory) + "igm/spt_000a.tib"; }
std::string MsgSceneArchive::face_layout_name() { return "d/face_layout.bin"; }

// Image blocks follow the id, but the CLUT blocks start at 0x3800 in every file, so two files
// loaded together use the same CLUT blocks.
std::vector<std::uint8_t> MsgSceneArchive::bank_file(std::uint32_t banks, std::uint16_t id) {
    std::vector<TibRecord> records(banks);
    for (std::uint32_t i = 0; i < banks; ++i) {
        records[i].psm = 20;  // PSMT4
        records[i].clut = tib_transfer(0, static_cast<std::uint16_t>(0x3800 + i), 8, 2, 64,
                                       static_cast<std::uint8_t>(id + i));
        records[i].image = tib_transfer(1, static_cast<std::uint16_t>(id + i), 16 | 4 << 12, 16 | 4 << 12, 128);
    }
    return build_texture_bank(records);
}

// The first bytes stored under a name stay. A second scene of the same kind and number therefore
// keeps the first one's script, even if its own differs.
void MsgSceneArchive::add_file(const std::string& name, std::vector<std::uint8_t> bytes) {
    files_.emplace(name, std::move(bytes));  // a file two scenes share is added once
}

MsgSceneArchive& MsgSceneArchive::scene(const Scene& s) {
    const std::uint32_t n = s.number;
    // Taken before this scene adds anything, so all its banks count from one base: 0x100 for the
    // first scene, 0x130 after a kind 5 scene with its three files. Bank files are 0x40 apart, so
    // one with more than 64 banks would reach into the next file's ids.
    const auto id = static_cast<std::uint16_t>(0x100 + 0x10 * files_.size());
    auto bank = [&](const std::string& file, std::uint32_t k) {
        const auto given = s.bank_files.find(k);
        add_file(file, given != s.bank_files.end() ? given->second
                                                   : bank_file(s.banks, static_cast<std::uint16_t>(id + 0x40 * k)));
    };
    const std::vector<std::uint8_t> text = s.text.empty() ? text_source() : s.text;
    switch (s.kind) {
        case 0: {
            add_file(name(0x3A1400, n), s.script);
            bank(name(0x3A14A8, n), 0);
            bank(name(0x3A1550, n), 1);
            bank(name(0x3A15C8, n), 2);
            bank(name(0x3A15F8, n), 3);
            add_file(name(0x3A1630, n), text);
            std::vector<std::uint8_t> layout;
            // Only the header's count follows layout_rows; the loop below still writes one row per
            // bank. with_layout(0, 5) with two banks makes a file that announces five rows and
            // holds two.
            const std::int16_t rows = s.layout_rows < 0 ? static_cast<std::int16_t>(s.banks) : s.layout_rows;
            append_le16(layout, static_cast<std::uint16_t>(rows));
            append_le16(layout, s.layout_flag);
            // Each row is 20 bytes and follows the four-byte header directly; row 1 stands at
            // (110, 70).
            for (std::uint32_t i = 0; i < s.banks; ++i) {
                append_le16(layout, static_cast<std::uint16_t>(100 + 10 * i));  // x
                append_le16(layout, static_cast<std::uint16_t>(50 + 20 * i));   // y
                append_le16(layout, 0);                                         // no cycling
                append_le16(layout, 0);
                const float sx = 1.5f, sy = 0.25f;
                std::uint32_t bits = 0;
                std::memcpy(&bits, &sx, 4);
                append_le32(layout, bits);
                std::memcpy(&bits, &sy, 4);
                append_le32(layout, bits);
                append_le32(layout, 0);  // cycling amount and period, padding
            }
            add_file(face_layout_name(), layout);
            break;
        }
        case 1:
            add_file(name(0x3A1418, n), s.script);
            bank(name(0x3A14C0, n), 0);
            bank(situation_second_bank(n), 1);
            // Kind 2 uses this same name for its third bank, so scenes of both kinds with one
            // number share the file of whichever was added first.
            bank(name(0x3A15E0, n), 2);
            add_file(name(0x3A1648, n), text);
            break;
        case 2:
            // The cycle changes the script, the first two banks and the text; the third bank is
            // common to both.
            add_file(name(s.second_cycle ? 0x3A1430 : 0x3A1448, n), s.script);
            bank(name(s.second_cycle ? 0x3A14D8 : 0x3A14F0, n), 0);
            bank(name(s.second_cycle ? 0x3A1580 : 0x3A1598, n), 1);
            bank(name(0x3A15E0, n), 2);
            add_file(name(s.second_cycle ? 0x3A1660 : 0x3A1678, n), text);
            break;
        case 3:
            add_file(name(0x3A1460, n), s.script);
            // The name carries no number, so all kind 3 scenes share this file, and a replacement
            // for bank 0 counts only in the first one added.
            bank(tips_first_bank(), 0);
            bank(tips_second_bank(n), 1);
            add_file(name(0x3A1690, n), text);
            break;
        case 4:
            add_file(name(0x3A1478, n), s.script);
            bank(hud_script_bank(), 0);
            add_file(name(0x3A16A8, n), text);
            break;
        // Takes kind 5 and any other value not listed above.
        default:
            add_file(name(0x3A1490, n), s.script);
            bank(name(0x3A1538, n), 0);
            add_file(name(0x3A16C0, n), text);
            break;
    }
    return *this;
}

// Sets the table value only; the files for that value still need a scene() call. A repeated n
// overwrites the earlier value.
MsgSceneArchive& MsgSceneArchive::situation_number(std::uint32_t n, std::int16_t value) {
    situation_numbers_[n] = value;
    return *this;
}

// Changes the text in the executable data only. Files already gathered, and those added later,
// keep the names that name() gives.
MsgSceneArchive& MsgSceneArchive::templ(std::uint32_t address, const std::string& text) {
    templates_[address] = text;
    return *this;
}

void MsgSceneArchive::add_to(FrontEndData& data, CdaArchiveBuilder& archive) const {
    data.put_string(kDirectoryAt, kDirectory);
    for (const std::uint32_t t : kTemplates) data.put_string(t, "%s" + tag(t) + "%03d.bin");
    // After the defaults, so that a replaced template overwrites the standard text at its address.
    for (const auto& [address, text] : templates_) data.put_string(address, text);
    data.put_string(kLayoutNameAt, face_layout_name());
    // The table is indexed by n itself, not n - 1: number 3 goes to 0x34263E.
    for (const auto& [n, value] : situation_numbers_)
        data.put16(kSituationTable + 2 * n, static_cast<std::uint16_t>(value));
    // The chain's bytes and the word pointing at them go in together. Its image block, 0x3000,
    // lies well above the scene ids, which start at 0x100.
    data.put_bytes(kMarkerChainAt, bank_file(1, 0x3000));
    data.put32(kMarkerChainWord, kMarkerChainAt);
    FontBank22().glyph(0).add_to(data, kFontAt);
    for (const auto& [name, bytes] : files_) archive.add(name, bytes);
}

}  // namespace mr::test
