/*
 * Turns pilot, item, mission and route values into the byte layouts the game reads, and writes
 * them into a FrontEndData. The roster takes the longest path: standard fills the bands, records
 * packs them into fixed-size records, and put wraps these in a UI data file. roster_address must
 * agree with that file, so it asks the same builder for the part's offset. The free functions
 * write straight to EE addresses, and where a table is reached through a pointer or header they
 * write that word too.
 */
#include "tests/support/roster_data_builder.hpp"

#include "game/frontend/pilot_roster.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/ui_data_builder.hpp"

namespace mr::test {

namespace {

// Ten strides of 220 bytes plus 44 more. The last band's final supply byte is at 9 * 220 + 62 +
// 128 + 62 = 2232, so it still fits.
constexpr std::uint32_t kRecordSize = 2244;
constexpr std::uint32_t kBandStride = 220;
constexpr std::uint32_t kUiDataWord = 0x3A8D40;

// The roster part's offset inside the UI data file.
std::uint32_t roster_offset() {
    // Measured on a file with default parts. put replaces only the roster part, so this offset
    // holds for its file as long as whatever precedes the roster keeps its default size.
    std::vector<std::uint32_t> offsets;
    ui_data_file(UiDataParts{}, &offsets);
    return offsets.at(1);
}

}  // namespace

RosterBand& RosterBand::offer(std::int32_t id) {
    // Id 65 becomes class 1, byte 0. Id 64 would need byte 63 of a 63-byte class, so at() throws,
    // as it does for ids below 1 or above 191.
    supplies.at(static_cast<std::size_t>((id - 1) / 64)).at(static_cast<std::size_t>((id - 1) % 64)) = 1;
    return *this;
}

RosterData RosterData::standard() {
    RosterData r;
    for (std::uint32_t p = 0; p < 30; ++p) {
        RosterBand& a = r.pilots[p].bands[0];
        a.lower = 0;
        a.upper = 10;
        // Suits never repeat between pilots: pilot 0 gets 1 and 2, pilot 29 gets 59 and 60.
        a.suit = static_cast<std::uint8_t>(2 * p + 1);
        a.weapons = 0b1011;
        a.weapon = 1;
        a.shields = 0b11;
        a.shield = 1;
        a.melee = 2;
        a.offer(1).offer(65);
        RosterBand& b = r.pilots[p].bands[1];
        // Starts at band 0's exclusive upper bound, so rank 10 matches this band alone. Bands 2 to
        // 9 keep 0, 0 and match nothing.
        b.lower = 10;
        b.upper = 20;
        b.preceding = 0;
        b.suit = static_cast<std::uint8_t>(2 * p + 2);
        // Adds bit 4 to band 0's mask, as the shield mask adds bit 2 and the supplies add id 2, so
        // each kind has something band 0 lacks.
        b.weapons = 0b11011;
        b.weapon = 3;
        b.shields = 0b111;
        b.shield = 2;
        b.melee = 3;
        b.offer(1).offer(2).offer(65);
    }
    return r;
}

std::vector<std::uint8_t> RosterData::records() const {
    std::vector<std::uint8_t> out(30 * kRecordSize, 0);
    for (std::size_t p = 0; p < pilots.size(); ++p) {
        const std::size_t record = kRecordSize * p;
        // Must precede the band loop: this fills bytes +0 to +3, and band 0's lower bound then
        // replaces +3, the top byte of the flags.
        put_le32(out, record, pilots[p].flags);
        for (std::size_t i = 0; i < 10; ++i) {
            const RosterBand& band = pilots[p].bands[i];
            out[record + 3 + 4 * i] = band.lower;
            out[record + 4 + 4 * i] = band.upper;
            out[record + 5 + 4 * i] = band.preceding;
            const std::size_t block = record + kBandStride * i;
            // Band 0's bytes +0..+45 share the record's head; a band block starts at +46.
            out[block + 46] = band.suit;
            // Offsets +47 and +49 to +51 of the block are not written and stay 0.
            out[block + 48] = band.melee;
            put_le32(out, block + 52, band.weapons);
            put_le32(out, block + 56, band.shields);
            out[block + 60] = band.weapon;
            out[block + 61] = band.shield;
            // Classes start 64 bytes apart but hold 63 bytes, which leaves one zero byte after
            // each. Item 65 is class 1, byte 0, at block + 126.
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t n = 0; n < 63; ++n) out[block + 62 + 64 * k + n] = band.supplies[k][n];
        }
    }
    return out;
}

void RosterData::put(FrontEndData& data) const {
    UiDataParts parts;
    parts.roster = records();
    data.put_bytes(kUiFile, ui_data_file(parts));
    // The word holds the start of the file, not of the roster part; roster_address adds the
    // offset.
    data.put32(kUiDataWord, kUiFile);
}

std::uint32_t roster_address() { return RosterData::kUiFile + roster_offset(); }

void put_item(FrontEndData& data, std::int32_t id, std::uint8_t cost, std::uint8_t amount, std::uint8_t type,
              std::uint8_t byte3, std::uint16_t value) {
    // Entries are 6 bytes in three separate tables. Every id outside the first two ranges uses the
    // last one, which counts from 129, so smaller ids such as 64 or 128 must not be passed.
    std::uint32_t entry = 0;
    if (id >= 1 && id <= 33)
        entry = 0x340E18 + 6 * static_cast<std::uint32_t>(id - 1);
    else if (id >= 65 && id <= 88)
        entry = 0x340EE0 + 6 * static_cast<std::uint32_t>(id - 65);
    else
        entry = 0x340F70 + 6 * static_cast<std::uint32_t>(id - 129);
    data.put8(entry, cost)
        .put8(entry + 1, amount)
        .put8(entry + 2, type)
        .put8(entry + 3, byte3)
        .put16(entry + 4, value);
}

void put_scripted_rank(FrontEndData& data, std::uint32_t p, std::uint32_t column, std::int16_t rank) {
    // A pilot's row is 30 bytes, room for 15 columns; column 15 would be the next pilot's column
    // 0.
    data.put16(roster_ee::kScriptedRanks + 30 * p + 2 * column, static_cast<std::uint16_t>(rank));
}

void put_stored_availability(FrontEndData& data, std::uint32_t p, std::uint32_t mission, std::uint8_t value) {
    // Rows are 13 bytes, so mission must stay below 13. Pilot 2, mission 3 is byte 29.
    data.put8(roster_ee::kStoredAvailability + 13 * p + mission, value);
}

void put_campaign_byte(FrontEndData& data, std::uint32_t p, std::uint8_t value) {
    data.put16(roster_ee::kPilotCampaignIndex + 2 * p, static_cast<std::uint16_t>(0x200 + p));
    data.put8(roster_ee::kPilotCampaignBytes + 0x200 + p, value);
}

void put_stage_sortie(FrontEndData& data, std::uint16_t word, std::uint32_t unlock_mask,
                      std::uint32_t table) {
    data.put32(0x3A8810, table);
    data.put32(table + 44, 0x40);
    data.put16(table + 0x40, word);
    data.put32(table + 0x44, unlock_mask);
}

void put_route_points(FrontEndData& data, std::uint32_t array, const std::vector<RoutePoint>& points) {
    for (std::size_t j = 0; j < points.size(); ++j) {
        const RoutePoint& r = points[j];
        const std::uint32_t at = array + 16 * static_cast<std::uint32_t>(j);
        data.put16(at + 0, static_cast<std::uint16_t>(r.x))
            .put16(at + 2, static_cast<std::uint16_t>(r.z))
            .put8(at + 4, r.direction)
            .put8(at + 5, r.byte5)
            .put8(at + 6, r.byte6)
            .put8(at + 7, r.byte7)
            .put8(at + 8, r.marker)
            .put8(at + 9, r.link)
            .put_bytes(at + 10, std::vector<std::uint8_t>(r.extra.begin(), r.extra.end()))
            .put16(at + 14, r.flags);
    }
}

void put_route(FrontEndData& data, std::uint32_t kind, const std::vector<RoutePoint>& points,
               std::int16_t limit) {
    // Each array has 0xC80 bytes, exactly 200 waypoints of 16. Kind 2's array ends at 0x377B50,
    // where the headers begin, so a longer list there would run into them.
    const std::uint32_t array = 0x3755D0 + 0xC80 * kind;
    put_route_points(data, array, points);
    const std::uint32_t header = 0x377B50 + 16 * kind;
    data.put32(header, array)
        .put16(header + 4, static_cast<std::uint16_t>(points.size()))
        .put16(header + 8, static_cast<std::uint16_t>(limit));
}

void put_map_size(FrontEndData& data, std::int16_t width, std::int16_t depth, std::uint32_t header) {
    data.put32(0x3A8304, header);
    data.put16(header + 12, static_cast<std::uint16_t>(width))
        .put16(header + 14, static_cast<std::uint16_t>(depth));
}

void put_camera_periods(FrontEndData& data) {
    constexpr float kPi = 3.14159265f;
    for (const std::uint32_t base : {0x3A719Cu, 0x3A71B4u}) {
        // inner, period, lower, period, upper, outer
        data.put_float(base + 0x0, kPi)
            .put_float(base + 0x4, 2 * kPi)
            .put_float(base + 0x8, -kPi)
            .put_float(base + 0xC, 2 * kPi)
            .put_float(base + 0x10, 4 * kPi)
            .put_float(base + 0x14, 4 * kPi);
    }
    // Follows directly on the second 24-byte group, but has seven floats: the extra upper test
    // comes first and shifts the rest by 4.
    data.put_float(0x3A71CC, 4 * kPi)
        .put_float(0x3A71D0, kPi)
        .put_float(0x3A71D4, 2 * kPi)
        .put_float(0x3A71D8, -kPi)
        .put_float(0x3A71DC, 2 * kPi)
        .put_float(0x3A71E0, 4 * kPi)
        .put_float(0x3A71E4, 4 * kPi);
}

void RouteWorkArea::put(FrontEndData& data) const {
    data.put8(area + 0x000, variant).put8(area + 0x003, path_routes);
    for (std::uint32_t i = 0; i < 3; ++i) {
        data.put32(area + 0xD10 + 4 * i, path_block(i));
        // The count sits inside the block's 0x18000 bytes. With the default addresses the third
        // block ends at 0x1F6A000, below map_window.
        data.put16(path_block(i) + 0x17C88, static_cast<std::uint16_t>(path_entries[i]));
        data.put8(area + 0xCF0 + i, list_index[i]);
    }
    data.put32(area + 0xD08, map_window)
        .put32(area + 0xF70, squad_window)
        .put32(area + 0xD00, focus)
        .put32(area + 0xCE0, second_table);
}

}  // namespace mr::test
