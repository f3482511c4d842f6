#pragma once
// Builds the game's unit list for tests: "usr/ovo/dat/untlst.mfb" (ten lists of entries) and
// "usr/ovo/dat/pak/UNTLST.PAK" (the strings the entries point at), and adds both to an archive.

#include "tests/support/cda_archive_builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct UnitListEntry {
    std::string name;      // the texture bank's path
    std::string second;    // read past
    std::int8_t pak = -1;  // index of the PAK string; negative: none
};

class UnitListBuilder {
public:
    // Adds a PAK string and returns its index.
    std::int8_t pak_string(const std::string& text);
    // The entries of list j (0..9); lists left out are empty.
    UnitListBuilder& list(int j, std::vector<UnitListEntry> entries);
    // The count byte written for list j, when it should differ from its entries.
    UnitListBuilder& count_byte(int j, std::uint8_t count);
    // An entry naming `bank` for the model path `model` (a new PAK string), appended to list 0.
    UnitListBuilder& bank_for(const std::string& model, const std::string& bank);

    std::vector<std::uint8_t> list_file() const;
    std::vector<std::uint8_t> pak_file() const;
    // Adds both files under their archive names.
    void add_to(CdaArchiveBuilder& archive) const;

private:
    std::vector<std::string> strings_;
    std::vector<std::vector<UnitListEntry>> lists_ = std::vector<std::vector<UnitListEntry>>(10);
    std::vector<int> count_bytes_ = std::vector<int>(10, -1);
};

}  // namespace mr::test
