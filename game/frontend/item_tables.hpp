#pragma once
// The item tables of the game's data: one 6-byte ItemEntry per item id in the table of its class
// (cost +0, a two-digit number +1, type +2, a further byte +3, u16 value word +4). Ids 1..33 are
// class 0, 65..88 class 1, 129..158 class 2; 255 is no item.
//
// `item_class` and `item_value` are shared by the front end (over the BootImage's EeView) and a
// running mission (over its SimMemory): one routine over any view with read16. Note that the
// class-0 value words are taken one entry further on: id n reads the value word of id n + 1.

#include <cstdint>

namespace mr {

namespace item_ee {
inline constexpr std::uint32_t kSquadCurrentItem = 0x340B70;  // 3 squads x {s16 id, u8 value, u8 1}
inline constexpr std::uint32_t kSquadItems = 0x340B80;  // 3 squads x 10 x {s16 code, u8 value, u8 present}
inline constexpr std::uint32_t kClass0 = 0x340E18;  // ItemEntry of id 1 (ids 1..33)
inline constexpr std::uint32_t kClass1 = 0x340EE0;  // id 65 (ids 65..88)
inline constexpr std::uint32_t kClass2 = 0x340F70;  // id 129 (ids 129..158)
inline constexpr std::uint32_t kEntrySize = 6;
inline constexpr std::uint32_t kValueWord = 4;
// The value words: the u16 at base + 6 * id for an id of each class.
inline constexpr std::uint32_t kValues0 = 0x340E1C;
inline constexpr std::uint32_t kValues1 = 0x340D5E;
inline constexpr std::uint32_t kValues2 = 0x340C6E;
}  // namespace item_ee

inline constexpr std::int32_t kNoItem = 255;

// 0, 1 or 2 for an id of the three classes; -1 for 255 and any other id.
constexpr std::int32_t item_class(std::int32_t id) {
    if (id >= 1 && id <= 33) return 0;
    if (id >= 65 && id <= 88) return 1;
    if (id >= 129 && id <= 158) return 2;
    return -1;
}

// EE address of the id's ItemEntry; 0 for ids outside the three classes.
constexpr std::uint32_t item_entry_address(std::int32_t id) {
    switch (item_class(id)) {
        case 0:
            return item_ee::kClass0 + item_ee::kEntrySize * static_cast<std::uint32_t>(id - 1);
        case 1:
            return item_ee::kClass1 + item_ee::kEntrySize * static_cast<std::uint32_t>(id - 65);
        case 2:
            return item_ee::kClass2 + item_ee::kEntrySize * static_cast<std::uint32_t>(id - 129);
        default:
            return 0;
    }
}

// The item's value word: -1 for id -1 (0xFFFF); 0 for 255 and ids outside the three classes.
template <typename View>
std::int32_t item_value(const View& view, std::int32_t id) {
    if (id == -1 || id == 0xFFFF) return -1;
    const std::uint32_t n = static_cast<std::uint32_t>(id);
    switch (item_class(id)) {
        case 0:
            return view.read16(item_ee::kValues0 + item_ee::kEntrySize * n);
        case 1:
            return view.read16(item_ee::kValues1 + item_ee::kEntrySize * n);
        case 2:
            return view.read16(item_ee::kValues2 + item_ee::kEntrySize * n);
        default:
            return 0;
    }
}

}  // namespace mr
