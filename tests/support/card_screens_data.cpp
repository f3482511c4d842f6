/*
 * Collects the words and files in one FrontEndData, passing it and the caller's archive by
 * reference to two helpers and then adding the card screens' own values, so a caller needs both
 * the returned data and its archive.
 */
#include "tests/support/card_screens_data.hpp"

#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/ui_boot.hpp"
#include "tests/support/campaign_screen_files.hpp"

namespace mr::test {

FrontEndData card_screens_data(CdaArchiveBuilder& archive, std::uint32_t message_banks, std::uint32_t list_banks,
                               const UiDataParts& ui) {
    FrontEndData d;
    d.sound_words(1, 1, 1, 100);
    UiBootFiles files;
    files.ui = ui;
    files.card_message_banks = message_banks;
    files.card_list_banks = list_banks;
    add_ui_boot_files(files, d, archive);
    add_campaign_screen_files(CampaignScreenFiles(), d, archive);
    // Eleven scales in steps of 0.05, from 0.5 at k = 0 to 1.0 at k = 10.
    for (std::uint32_t k = 0; k <= 10; ++k) d.put_float(kCardPopInScales + 4 * k, 0.5f + 0.05f * static_cast<float>(k));
    // Thirty steps of 4 end at 116, which fits the byte.
    for (std::uint32_t k = 0; k < 30; ++k) d.put8(kCardArrowAlphas + k, static_cast<std::uint8_t>(4 * k));
    d.put8(campaign_ee::kSaveMenuOpenFirst, 1).put8(campaign_ee::kSaveMenuCloseFirst, 1);  // the menu's transitions may start
    d.put8(kEeSaveHeader, 1);  // the save header marks its slot in use
    return d;
}

}  // namespace mr::test
