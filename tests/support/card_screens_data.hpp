#pragma once
// The memory-card screens' data for a Game: the UI start-up's files (the UI data, the card UI data
// with its message and slot list chains, the vibration table), the campaign screens' files (the
// cleared-campaign prompt builds their objects), the sound words, the message sprites' pop-in
// scales, the scroll arrows' blink and a save header whose slot is in use.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <cstdint>

namespace mr::test {

// By default as many card sprites as the screens show: 36 messages, 8 list banks (13 list sprites).
FrontEndData card_screens_data(CdaArchiveBuilder& archive, std::uint32_t message_banks = 36,
                               std::uint32_t list_banks = 8, const UiDataParts& ui = UiDataParts::standard());

}  // namespace mr::test
