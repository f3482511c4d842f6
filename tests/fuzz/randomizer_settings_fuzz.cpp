// The randomizer settings file, randomizer.ini.
//
// Input: the file's text.
//
// What must hold: every number the record keeps lies in its range (the reader clamps), and the
// record written out with its own layout reads back to the same record.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a text that sets a setting.
#include <string>

#include "game/frontend/randomizer_settings.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mr::RandomizerSettings settings;
    mr::parse_randomizer_settings(text, settings);
    FUZZ_CHECK(settings.supply_types >= 0 && settings.supply_types <= 20,
               std::to_string(settings.supply_types));
    FUZZ_CHECK(settings.difficulty >= 0 && settings.difficulty <= 3, std::to_string(settings.difficulty));
    FUZZ_CHECK(settings.seed_mode >= 0 && settings.seed_mode <= 1, std::to_string(settings.seed_mode));
    FUZZ_CHECK(settings.start_round >= 0 && settings.start_round <= 2, std::to_string(settings.start_round));
    FUZZ_CHECK(settings.start_mission >= 1 && settings.start_mission <= 13,
               std::to_string(settings.start_mission));

    const std::string written = settings.to_text();
    mr::RandomizerSettings again;
    mr::parse_randomizer_settings(written, again);
    FUZZ_CHECK(again == settings, "read back differently:\n" + written);
    if (!(settings == mr::RandomizerSettings{})) mr::fuzz::reached();
    return 0;
}
