#pragma once
// The memory card as the game kept it in EE memory, and what the native saves copy between it, the
// save files (save_files.hpp) and the game: the card system table (CardSystemFile: per slot a
// clock stamp, a byte sum and a row copied from the save header, then the card's copy of the
// campaign block), which is byte for byte the system file's payload; the save-data region, byte
// for byte a slot file's payload; and the campaign block, which belongs to the card, not a slot.

#include "game/frontend/save_data.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

namespace mr {

// Card system table, 2,792 bytes at EE 0x266850..0x267337:
//   +0    15 x 8 bytes  clock stamp of slot i at +8i (CardClockStamp)
//   +120  15 x u32      byte sum of slot i's save data at +120 + 4i
//   +180  15 x 12 bytes slot row i at +180 + 12i: the save header as slot i was saved; bit 0 of
//                       its first byte = slot in use; +8 mission number, +10 campaign cycle
//   +360  2,432 bytes   the card's copy of the campaign block
struct CardSystemFile {
    static constexpr std::uint32_t kAddress = 0x266850;
    static constexpr std::size_t kSize = 2792;
    static constexpr std::uint32_t kStamps = 0x266850;
    static constexpr std::uint32_t kByteSums = 0x2668C8;
    static constexpr std::uint32_t kRows = 0x266904;
    static constexpr std::uint32_t kCampaignCopy = 0x2669B8;
    static constexpr std::size_t kStampSize = 8;
    static constexpr std::size_t kRowSize = 12;
    static constexpr std::uint8_t kRowInUse = 0x01;

    static constexpr std::uint32_t stamp(int slot) { return kStamps + 8u * static_cast<std::uint32_t>(slot); }
    static constexpr std::uint32_t byte_sum(int slot) { return kByteSums + 4u * static_cast<std::uint32_t>(slot); }
    static constexpr std::uint32_t row(int slot) { return kRows + 12u * static_cast<std::uint32_t>(slot); }

    // How many of the 15 slot rows of a table are in use (0..15); `table` holds kSize bytes.
    static int slots_in_use(std::span<const std::uint8_t> table);
};

// The card's clock stamp of a save, every value packed BCD (two decimal digits a byte):
//   0: 0, 1: second, 2: minute, 3: hour (0..23), 4: 0, 5: day of the month, 6: month (1..12),
//   7: year modulo 100.
struct CardClockStamp {
    std::array<std::uint8_t, 8> bytes{};

    static CardClockStamp from_local_time(const std::tm& time);
};

// 0..99 as two packed BCD digits.
std::uint8_t packed_bcd(int value);

}  // namespace mr
