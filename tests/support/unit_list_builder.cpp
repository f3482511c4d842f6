/*
 * Builds the unit list file and its companion pak for tests. Callers collect entries and strings
 * first; the bytes are laid out when add_to runs, so later changes do not reach that archive. An
 * entry refers to a pak string by index, which is why both files must come from the same builder.
 */
#include "tests/support/unit_list_builder.hpp"

#include "tests/support/le_bytes.hpp"

namespace mr::test {

std::int8_t UnitListBuilder::pak_string(const std::string& text) {
    // Equal texts are not merged. The index must fit a signed byte, so 127 is the highest usable
    // one.
    strings_.push_back(text);
    return static_cast<std::int8_t>(strings_.size() - 1);
}

UnitListBuilder& UnitListBuilder::list(int j, std::vector<UnitListEntry> entries) {
    // Replaces the whole list, including what bank_for has appended to list 0; call bank_for
    // afterwards.
    lists_.at(static_cast<std::size_t>(j)) = std::move(entries);
    return *this;
}

UnitListBuilder& UnitListBuilder::count_byte(int j, std::uint8_t count) {
    count_bytes_.at(static_cast<std::size_t>(j)) = count;
    return *this;
}

UnitListBuilder& UnitListBuilder::bank_for(const std::string& model, const std::string& bank) {
    lists_[0].push_back({bank, "", pak_string(model)});
    return *this;
}

std::vector<std::uint8_t> UnitListBuilder::list_file() const {
    std::vector<std::uint8_t> out(40, 0);
    for (std::size_t j = 0; j < 10; ++j) {
        put_le32(out, 4 * j, static_cast<std::uint32_t>(out.size()));
        // A count set by count_byte replaces only this byte, and the real entries still follow. A
        // negative value means the true size.
        const int count = count_bytes_[j] >= 0 ? count_bytes_[j] : static_cast<int>(lists_[j].size());
        out.push_back(static_cast<std::uint8_t>(count));
        for (const UnitListEntry& e : lists_[j]) {
            out.insert(out.end(), e.name.begin(), e.name.end());
            out.push_back(0);
            out.insert(out.end(), e.second.begin(), e.second.end());
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(e.pak));
        }
    }
    return out;
}

std::vector<std::uint8_t> UnitListBuilder::pak_file() const {
    // Rows of 8 bytes, then per member a u32 (4: the string follows) and the string.
    std::vector<std::uint8_t> out(8 * strings_.size(), 0);
    for (std::size_t d = 0; d < strings_.size(); ++d) {
        // With "abc" and "de" the rows take 16 bytes, the first member starts at 16 and the second
        // at 16 + 4 + 4 = 24.
        put_le32(out, 8 * d, static_cast<std::uint32_t>(out.size()));
        append_le32(out, 4);
        out.insert(out.end(), strings_[d].begin(), strings_[d].end());
        out.push_back(0);
    }
    return out;
}

void UnitListBuilder::add_to(CdaArchiveBuilder& archive) const {
    archive.add("usr/ovo/dat/untlst.mfb", list_file());
    archive.add("usr/ovo/dat/pak/UNTLST.PAK", pak_file());
}

}  // namespace mr::test
