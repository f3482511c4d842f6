// The unit list: "usr/ovo/dat/untlst.mfb" and the string archive "usr/ovo/dat/pak/UNTLST.PAK".
//
// Input: u32 length of the list file, the list file, then the string archive.
//
// What must hold: the pair is refused with one of the unit list's own errors, or every recorded
// PAK string and name is non-empty, and bank_of gives the one name of a PAK string exactly when
// names_several_banks does not hold.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a list read.
#include <stdexcept>
#include <string>

#include "game/gfx/unit_list.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::vector<std::uint8_t> list = in.bytes(in.u32());
    const std::vector<std::uint8_t> pak = in.rest();
    try {
        const mr::UnitList units(list, pak);
        for (const auto& [pak_string, names] : units.names()) {
            FUZZ_CHECK(!pak_string.empty() && !names.empty());
            for (const std::string& name : names) FUZZ_CHECK(!name.empty());
            const std::string bank = units.bank_of(pak_string);
            FUZZ_CHECK(units.names_several_banks(pak_string) == (names.size() >= 2));
            FUZZ_CHECK(bank == (names.size() == 1 ? *names.begin() : std::string()));
        }
        mr::fuzz::reached();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what == "unit list: read past the end" || what == "unit list: list offset past the end" ||
                       what == "unit list: unterminated string" ||
                       what == "unit list: entry without its PAK index",
                   what);
    }
    return 0;
}
