/*
 * Builds a map from each PAK string to the set of names listed beside it and answers lookups from
 * that map. The archive constructor reads the two files and hands their bytes to the span
 * constructor, which walks ten lists and follows each entry's index into the PAK bytes. Reads are
 * checked against the file's size, so a truncated file ends in an exception, not in a half-filled
 * map.
 */
#include "game/gfx/unit_list.hpp"

#include "common/le_bytes.hpp"
#include "game/machine/cda_archive.hpp"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace mr {

namespace {

// The order of the two tests matters: with `at` beyond the end, size() - at would wrap to a huge
// value and pass.
std::uint32_t word_at(std::span<const std::uint8_t> file, std::size_t at) {
    if (at > file.size() || file.size() - at < 4) throw std::runtime_error("unit list: read past the end");
    return load_le32(file.data() + at);
}

// The NUL-terminated string at `at`; `at` moves past the NUL.
std::string string_at(std::span<const std::uint8_t> file, std::size_t& at) {
    if (at >= file.size()) throw std::runtime_error("unit list: unterminated string");
    const void* nul = std::memchr(file.data() + at, 0, file.size() - at);
    if (!nul) throw std::runtime_error("unit list: unterminated string");
    const std::size_t end = static_cast<const std::uint8_t*>(nul) - file.data();
    std::string text(reinterpret_cast<const char*>(file.data() + at), end - at);
    at = end + 1;
    return text;
}

}  // namespace

UnitList::UnitList(const CdaArchive& archive) {
    const std::vector<std::uint8_t> list = archive.read_asset(kListName);
    const std::vector<std::uint8_t> pak = archive.read_asset(kPakName);
    *this = UnitList(list, pak);
}

UnitList::UnitList(std::span<const std::uint8_t> list, std::span<const std::uint8_t> pak) {
    for (std::size_t j = 0; j < 10; ++j) {
        std::size_t at = word_at(list, 4 * j);
        if (at >= list.size()) throw std::runtime_error("unit list: list offset past the end");
        // The count byte is signed: 0x80 and above turn negative and give an empty list.
        const std::int8_t count = static_cast<std::int8_t>(list[at++]);
        for (std::int32_t e = 0; e < count; ++e) {
            const std::string name = string_at(list, at);
            string_at(list, at);  // the second name
            if (at >= list.size()) throw std::runtime_error("unit list: entry without its PAK index");
            const std::int8_t index = static_cast<std::int8_t>(list[at++]);
            // The index byte is already consumed, so `at` stands on the next entry.
            if (index < 0) continue;
            // Two hops: index 3 reads the word at 24, say 0x200; if the word at 0x200 is 0x10, the
            // string starts at 0x210.
            const std::uint32_t member = word_at(pak, 8 * std::size_t(index));
            std::size_t string_offset = std::size_t{member} + word_at(pak, member);
            const std::string pak_string = string_at(pak, string_offset);
            // Being a set, it counts a pair listed twice once; only differing names make bank_of
            // give up.
            if (!name.empty() && !pak_string.empty()) names_[pak_string].insert(name);
        }
    }
}

std::string UnitList::bank_of(std::string_view pak_string) const {
    const auto found = names_.find(pak_string);
    if (found == names_.end() || found->second.size() != 1) return {};
    return *found->second.begin();
}

bool UnitList::names_several_banks(std::string_view pak_string) const {
    const auto found = names_.find(pak_string);
    return found != names_.end() && found->second.size() >= 2;
}

}  // namespace mr
