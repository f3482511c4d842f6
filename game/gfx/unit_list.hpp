#pragma once
// The game's unit list, reduced to what the scene renderer needs: which texture bank belongs to a
// model file. It is two archive files: "usr/ovo/dat/untlst.mfb" (ten lists of entries: a name, a
// second name and an index into the string archive) and "usr/ovo/dat/pak/UNTLST.PAK" (the strings).
// An entry's PAK string is a model's archive path; its name is the path of the model's bank.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace mr {

class CdaArchive;

class UnitList {
public:
    static constexpr const char* kListName = "usr/ovo/dat/untlst.mfb";
    static constexpr const char* kPakName = "usr/ovo/dat/pak/UNTLST.PAK";

    // Reads both files from the archive. Throws std::runtime_error ("unit list: ..." and the
    // archive's "asset not found: ").
    explicit UnitList(const CdaArchive& archive);
    // The same from the two files' bytes.
    UnitList(std::span<const std::uint8_t> list, std::span<const std::uint8_t> pak);

    // The one name recorded for the PAK string, or "" when none or several are.
    std::string bank_of(std::string_view pak_string) const;
    bool names_several_banks(std::string_view pak_string) const;

    const std::map<std::string, std::set<std::string>, std::less<>>& names() const noexcept { return names_; }

private:
    std::map<std::string, std::set<std::string>, std::less<>> names_;
};

}  // namespace mr
