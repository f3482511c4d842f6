// The game data the front end's OPTIONS screen, its pages and the program select read, written
// into a FrontEndData: the main page's value strings and the controller types' names, eight
// controller types told apart by their assignments, the default settings word, the screens'
// start-afresh flags as the boot executable has them, and the records pages' strings and formats.
#pragma once

#include "tests/support/front_end_data.hpp"

#include <cstdint>
#include <string>

namespace mr::test {

struct OptionsScreenData {
    // Strings of the fixture (away from the game's tables).
    static constexpr std::uint32_t kStrings = 0x346000;
    // The control configuration: 304-byte blocks, the modifier kind of entry k at +4 + 2k and its
    // button at +0x9C + 2k; action j is entry j + 7, the modifier buttons are entries 30 and 31.
    static constexpr std::uint32_t kActiveBlock = 0x313D14, kTypes = 0x3417A8, kBlockBytes = 304;
    static constexpr std::uint32_t kDefaults = 0x31BB84;

    static void action(FrontEndData& d, std::uint32_t block, std::uint32_t j, std::uint16_t kind,
                       std::uint16_t button) {
        d.put16(block + 4 + 2 * (j + 7), kind).put16(block + 0x9C + 2 * (j + 7), button);
    }
    static std::uint32_t type_block(std::uint32_t t) { return kTypes + kBlockBytes * t; }

    // Controller types: 0 three plain buttons and no modifiers (only tab 0); 1 modifiers L1 and
    // R1 (actions 23 and 24) with two actions under L1 and one under R1; 2 every one of the 67
    // actions on a plain button; 3..7 one plain button each (3 + t), so each type is told apart.
    static void controller_types(FrontEndData& d) {
        action(d, type_block(0), 0, 0, 0x40);
        action(d, type_block(0), 1, 0, 0x10);
        action(d, type_block(0), 2, 0, 0x80);
        action(d, type_block(1), 23, 0, 0x04);
        action(d, type_block(1), 24, 0, 0x08);
        action(d, type_block(1), 10, 1, 0x40);
        action(d, type_block(1), 11, 1, 0x20);
        action(d, type_block(1), 12, 2, 0x10);
        action(d, type_block(1), 13, 0, 0x80);
        for (std::uint32_t j = 0; j < 67; ++j) action(d, type_block(2), j, 0, 0x20);
        for (std::uint32_t t = 3; t < 8; ++t) action(d, type_block(t), 40, 0, static_cast<std::uint16_t>(3 + t));
    }

    static void add(FrontEndData& d) {
        std::uint32_t at = kStrings;
        const auto string = [&](const std::string& text) {
            d.put_string(at, text);
            const std::uint32_t here = at;
            at += 32;
            return here;
        };
        // Main page: the toggle rows' value strings, the controller types' names.
        const char* values[4] = {"VIBRATION OFF", "VIBRATION ON", "MONO", "STEREO"};
        for (std::uint32_t i = 0; i < 4; ++i) d.put32(0x3A10F0 + 4 * i, string(values[i]));
        for (std::uint32_t t = 0; t < 8; ++t) d.put32(0x341788 + 4 * t, string("TYPE " + std::to_string(t)));
        // The game settings page's value strings.
        d.put32(0x3A8C88, string("OFF")).put32(0x3A8C8C, string("ON"));
        controller_types(d);
        d.put8(0x313E44, 0);
        // The active block starts as type 0's.
        action(d, kActiveBlock, 0, 0, 0x40);
        action(d, kActiveBlock, 1, 0, 0x10);
        action(d, kActiveBlock, 2, 0, 0x80);
        d.put32(kDefaults, 0xFFF00000u | 0x00020);  // only bit 5 of the settings' bits is set
        // Start-afresh flags of the screen, its game settings page, its records pages and the
        // program select's phase flag.
        d.put8(0x3A8CFC, 1).put8(0x3A8C70, 1).put8(0x3A8E32, 1).put8(0x3A8A75, 1);
        // Records: list styles, status strings, formats and the strings for missing values.
        for (std::uint32_t l = 0; l < 3; ++l) d.put32(0x344618 + 12 * l, string("LIST" + std::to_string(l) + " "));
        for (std::uint32_t s = 0; s < 4; ++s) d.put32(0x344640 + 8 * s, string("STATUS" + std::to_string(s)));
        d.put_string(0x3A8E60, "%d").put_string(0x3A8E70, "%d").put_string(0x3A1FB8, "%d %d %d");
        d.put_string(0x3A8E68, "-").put_string(0x3A1FA8, "- - -");
        d.put_float(0x3A7D34, 0.5f).put_float(0x3A7D44, 0.5f).put_float(0x3A7D48, 0.5f).put_float(0x3A7D4C, 0.5f);
    }
};

}  // namespace mr::test
