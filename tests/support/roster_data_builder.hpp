#pragma once
// The pilot roster's data for tests: the 30 PilotRecords (rank bands and band blocks) as the roster
// part of the UI data file (ui_data_builder.hpp), placed in EE memory with the UI data word
// pointing at it, and the EE tables the roster routines read: item entries, scripted ranks and
// stored availability of the story pilots, per-pilot campaign bytes, a StageTable with its sortie
// section, the map header's size and the stage's routes. Everything is written into a
// FrontEndData, so it is in EE memory when the Game starts.

#include "tests/support/front_end_data.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace mr::test {

struct RosterBand {
    std::uint8_t lower = 0;  // ranks lower <= r < upper match; 0, 0 matches nothing
    std::uint8_t upper = 0;
    std::uint8_t preceding = 255;  // the band it is compared with for NEW markers
    std::uint8_t suit = 0;
    std::uint8_t melee = 0;
    std::uint32_t weapons = 0;  // mask of weapons 0..26
    std::uint32_t shields = 0;  // mask of shields 0..16
    std::uint8_t weapon = 0;    // defaults
    std::uint8_t shield = 0;
    std::array<std::array<std::uint8_t, 63>, 3> supplies{};  // class k byte n: item id 64k + n + 1

    // Offers supply item `id` (any class).
    RosterBand& offer(std::int32_t id);
};

struct RosterPilot {
    std::uint32_t flags = 0;  // rank (low byte), alt flag 0x100, second option 0x200, band << 10
    std::array<RosterBand, 10> bands{};
};

struct RosterData {
    static constexpr std::uint32_t kUiFile = 0x1F00000;  // above the game heap

    std::array<RosterPilot, 30> pilots{};

    // Pilot p: band 0 ranks 0..9 (suit 2p + 1, weapon mask 0b1011, default weapon 1, shield mask
    // 0b11, shield 1, melee 2, supplies 1 and 65 offered), band 1 ranks 10..19 following band 0
    // (suit 2p + 2, weapons 0b11011, default 3, shields 0b111, shield 2, melee 3, supplies 1, 2, 65).
    static RosterData standard();

    // The 30 records of 2,244 bytes.
    std::vector<std::uint8_t> records() const;
    // The UI data file with the records as its roster part at kUiFile, and the UI data word.
    void put(FrontEndData& data) const;
};

// The records' EE address once put (the UI file's roster part).
std::uint32_t roster_address();

// Item `id`'s ItemEntry: cost, number, type, further byte, value word.
void put_item(FrontEndData& data, std::int32_t id, std::uint8_t cost, std::uint8_t amount, std::uint8_t type,
              std::uint8_t byte3, std::uint16_t value);
// Story pilot p's scripted rank in column c, its stored availability for mission m.
void put_scripted_rank(FrontEndData& data, std::uint32_t p, std::uint32_t column, std::int16_t rank);
void put_stored_availability(FrontEndData& data, std::uint32_t p, std::uint32_t mission, std::uint8_t value);
// Pilot p's campaign byte: the pilot's index word is 0x200 + p (clear of the unlock and mission
// bytes), and byte 0x33335B + 0x200 + p holds `value`.
void put_campaign_byte(FrontEndData& data, std::uint32_t p, std::uint8_t value);
// A StageTable at `table` (the word at EE 0x3A8810 points at it) whose sortie section (+44 = 0x40)
// holds the sortie word and the unlock mask.
void put_stage_sortie(FrontEndData& data, std::uint16_t word, std::uint32_t unlock_mask,
                      std::uint32_t table = 0x1F80000);

// The period constants of the map camera's pitch, yaw and roll (each: upper test 4 pi, inner
// bound pi, period 2 pi, lower bound -pi, period 2 pi, outer bound 4 pi; the roll's second upper
// test 4 pi too): an angle of [-pi, pi) stays, others move by 2 pi.
void put_camera_periods(FrontEndData& data);

// A route waypoint as the stage's route tables hold it.
struct RoutePoint {
    std::int16_t x = 0;
    std::int16_t z = 0;
    std::uint8_t direction = 0;
    std::uint8_t byte5 = 0;
    std::uint8_t byte6 = 0;
    std::uint8_t byte7 = 0;
    std::uint8_t marker = 5;
    std::uint8_t link = 0;
    std::array<std::uint8_t, 4> extra{};  // bytes +10..+13
    std::uint16_t flags = 0;
};
// The waypoints, 16 bytes each, from `array` on.
void put_route_points(FrontEndData& data, std::uint32_t array, const std::vector<RoutePoint>& points);
// Route kind k (0..2): its waypoints at 0x3755D0 + 0xC80k and its header (array, count, limit).
void put_route(FrontEndData& data, std::uint32_t kind, const std::vector<RoutePoint>& points,
               std::int16_t limit = 200);
// A terrain map header at `header` (the word at EE 0x3A8304 points at it): width, depth in tiles.
void put_map_size(FrontEndData& data, std::int16_t width, std::int16_t depth,
                  std::uint32_t header = 0x1F90000);

// A ROUTE SETUP work area at `area` with what the route tables and selection read: the variant
// byte, the route path blocks (squad i's at `path_blocks` + 0x18000 i, each with its s16 entry
// count at +0x17C88), the map window objects and the focused record, the second route table and
// the route list indices. The area's other fields are left 0.
struct RouteWorkArea {
    std::uint32_t area = 0x1F20000;
    std::uint8_t variant = 0;
    std::uint8_t path_routes = 3;
    std::uint32_t path_blocks = 0x1F22000;
    std::array<std::int16_t, 3> path_entries{};
    std::uint32_t map_window = 0x1F6C000;
    std::uint32_t squad_window = 0x1F6D000;
    std::uint32_t focus = 0x1F6E000;
    std::uint32_t second_table = 0x1F6F000;
    std::array<std::uint8_t, 3> list_index{};

    std::uint32_t path_block(std::uint32_t squad) const { return path_blocks + 0x18000 * squad; }
    void put(FrontEndData& data) const;
};

}  // namespace mr::test
