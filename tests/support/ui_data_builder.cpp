#include "tests/support/ui_data_builder.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"

namespace mr::test {

namespace {

void align16(std::vector<std::uint8_t>& out) { out.resize((out.size() + 15) & ~std::size_t{15}); }

// A one-row text source of two units, ended as a whole text.
std::vector<std::uint8_t> short_text() {
    return TextSourceWriter().row({0x8260, 0x8261}).end_entry().end_text().data();
}

}  // namespace

std::vector<std::uint8_t> clut_bank_chain(std::uint32_t banks) {
    std::vector<TibRecord> records;
    for (std::uint32_t k = 0; k < banks; ++k) {
        TibRecord r;
        r.psm = 0x14;  // PSMT4
        // Each bank at GS blocks of its own, so that its sprites can be told apart.
        r.clut =
            tib_transfer(0, static_cast<std::uint16_t>(2000 + k), 8, 2, 64, static_cast<std::uint8_t>(k));
        r.image = tib_transfer(1, static_cast<std::uint16_t>(32 * (k + 1)), 8, 8, 32,
                               static_cast<std::uint8_t>(3 * k));
        records.push_back(r);
    }
    return build_texture_bank(records);
}

UiDataParts UiDataParts::standard() {
    UiDataParts p;
    p.glyph_chain = glyph_atlas_bank();
    p.roster = std::vector<std::uint8_t>(64, 0);
    p.font22 = std::vector<std::uint8_t>(FontBank22::kGlyphBytes * 4, 0);
    p.icons = clut_bank_chain(18);
    p.options_sprites = clut_bank_chain(30);
    p.third_label = short_text();
    p.prompt_marker = clut_bank_chain(2);
    p.labels = short_text();
    p.radio_window = clut_bank_chain(1);
    return p;
}

std::vector<std::uint8_t> ui_data_file(const UiDataParts& parts, std::vector<std::uint32_t>* part_offsets) {
    const std::vector<std::uint8_t>* ordered[] = {
        &parts.glyph_chain, &parts.roster,        &parts.font22, &parts.icons,       &parts.options_sprites,
        &parts.third_label, &parts.prompt_marker, &parts.labels, &parts.radio_window};
    std::vector<std::uint8_t> out(80, 0);
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        put_le32(out, 8 * i, offset);
        if (part_offsets) part_offsets->push_back(offset);
        out.insert(out.end(), ordered[i]->begin(), ordered[i]->end());
        align16(out);
    }
    return out;
}

std::vector<std::uint8_t> card_ui_data_file(std::uint32_t list_banks, std::uint32_t message_banks) {
    std::vector<std::uint8_t> out(16, 0);
    put_le32(out, 0, static_cast<std::uint32_t>(out.size()));
    const std::vector<std::uint8_t> list = clut_bank_chain(list_banks);
    out.insert(out.end(), list.begin(), list.end());
    align16(out);
    put_le32(out, 8, static_cast<std::uint32_t>(out.size()));
    const std::vector<std::uint8_t> messages = clut_bank_chain(message_banks);
    out.insert(out.end(), messages.begin(), messages.end());
    return out;
}

void add_ui_boot_files(const UiBootFiles& files, FrontEndData& data, CdaArchiveBuilder& archive) {
    archive.add(files.ui_name, ui_data_file(files.ui));
    archive.add(files.card_name, card_ui_data_file(files.card_list_banks, files.card_message_banks));
    archive.add(files.vibration_name, files.vibration);
    data.put_string(0x3A11B8, files.ui_name)
        .put_string(0x3A1B70, files.card_name)
        .put_string(0x399710, files.vibration_name)
        .put8(0x3A8CF8, 1)
        .put_float(0x3A7D18, 120.0f)
        .put_float(0x3A7D1C, 330.0f)
        .put8(0x3A8DA0, 6)
        .put8(0x3A8DA1, 7)
        .put8(0x3A8DA2, 0xFF)  // -1: no sprite
        .put8(0x3A8D98, 0)
        .put8(0x3A8D99, 0);
    // Card sprite j at (10 j, 20 + j).
    for (std::uint32_t j = 0; j < 16; ++j)
        data.put16(0x342AD0 + 4 * j, static_cast<std::uint16_t>(10 * j))
            .put16(0x342AD2 + 4 * j, static_cast<std::uint16_t>(20 + j));
}

}  // namespace mr::test
