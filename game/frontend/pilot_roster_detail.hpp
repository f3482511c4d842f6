#pragma once
// Helpers the roster's routines share (pilot_roster.cpp, pilot_ranks.cpp, deployment_setup.cpp).

#include "game/frontend/front_end.hpp"
#include "game/frontend/randomizer_settings.hpp"

#include <cstdint>

namespace mr::roster_detail {

// Byte or word `offset` of band `band` of the record; every band index of 10 or more (255 for no
// band, 63 as a rank in no band leaves it) reads as 0.
std::uint8_t band_byte(EeView ee, std::uint32_t record, std::uint32_t band, std::uint32_t offset);
std::uint32_t band_word(EeView ee, std::uint32_t record, std::uint32_t band, std::uint32_t offset);
// The first and second band whose [lower, upper) holds the record's rank (255 for none); how many.
std::int32_t match_bands(EeView ee, std::uint32_t record, std::uint8_t& first, std::uint8_t& second);
// Bits 10..15 of the flag word, and writing them (the other bits kept).
std::uint32_t band_index(EeView ee, std::uint32_t record);
void set_band_index(EeView ee, std::uint32_t record, std::uint32_t band);
// Bit 8 of the flag word as 0 or 1.
std::uint32_t alt_flag(EeView ee, std::uint32_t record);
// Pilot p's ten supply-list bytes := 255.
void empty_supply_list(EeView ee, std::int32_t p);
// Story pilot p's scripted rank in a column; the column of a mission (m - 1, 0 for m < 2).
std::int16_t scripted_rank(EeView ee, std::uint32_t p, std::uint32_t column);
std::uint32_t mission_column(std::int32_t mission);
// The EE address of pilot p's campaign byte (0x33335B + the pilot's s16 campaign index).
std::uint32_t campaign_byte_address(EeView ee, std::uint32_t p);
// A program mission is set up (u16 at EE 0x340650); the first campaign is cleared (bit 1 of the
// campaign byte).
bool program_mode(EeView ee);
bool after_first_campaign(EeView ee);
// The Game's randomizer settings; null without a Game.
const RandomizerSettings* randomizer(const FrontEnd& fe);

}  // namespace mr::roster_detail
