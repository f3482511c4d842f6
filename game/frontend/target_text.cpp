// The mission target text of the campaign screens' status panel: a small text file per stage,
// chosen by stage and campaign cycle, laid out into a TextField that the deployment assets keep,
// logged with its sizes and its text, and freed again.
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/game.hpp"

#include <cstdio>
#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kTargetNameLimit = 256;
constexpr std::uint32_t kTargetTextLimit = 256;
constexpr std::uint8_t kTargetTag = 222;
constexpr std::uint8_t kTargetFont = 22;
// TextField fields read for the log: the line sprites, the widths table and the entry count.
constexpr std::uint32_t kTargetSprites = 76, kTargetWidths = 108, kTargetEntries = 114;

// The file's text as the log shows it: line feeds as " | ", carriage returns dropped, bytes of
// 0x80 and above as "<XX>".
std::string target_text_printable(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x0A) {
            out += " | ";
        } else if (c == 0x0D) {
        } else if (c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

void FrontEnd::load_target_text() const {
    BootImage& b = *boot;
    const std::uint32_t stage = ee.read16(kEeStageNumber);
    const std::uint32_t field = b.alloc(kTextFieldSize, 16, kTargetTag);
    ee.write32(deploy_ee::kTargetField, field);
    const std::string dir = b.read_string(deploy_ee::kTargetDirectory, kTargetNameLimit);

    // A later cycle reads the stage's second file where the stage has one; the name is built whole
    // however long the directory is.
    std::string name;
    if (ee.read8(kEeRoundNumber) == 0 || mission_without_cycle_variant(stage)) {
        name = format_ee_file_name(b, deploy_ee::kTargetTemplate, dir, stage);
    } else {
        char number[16];
        std::snprintf(number, sizeof number, "%02u", stage);
        name = dir + "target_" + number + "b.txt";
    }
    const std::uint32_t file = b.load_asset(name);
    text_field_build(b, field, kTargetFont, file, 200, 200, 200, false);

    const std::uint32_t entries = ee.read16(field + kTargetEntries);
    std::string sizes;
    const std::uint32_t widths = ee.read32(field + kTargetWidths);
    const std::uint32_t sprites = ee.read32(field + kTargetSprites);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (i > 0) sizes += "/";
        sizes += std::to_string(ee.read16(widths + 2 * i)) + "x" +
                 std::to_string(ee.read16(sprites + kSpriteSize * i + kSpriteHeight));
    }
    message("deployment screen: target text " + name + ": " + std::to_string(entries) + " lines (w x h " +
            sizes + ")");
    message("deployment screen: target text: " +
            target_text_printable(b.read_string(file, kTargetTextLimit)));
    b.heap.free(file);
}

}  // namespace mr
