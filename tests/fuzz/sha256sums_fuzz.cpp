// The reader of a release's checksum list, SHA256SUMS.txt.
//
// Input: one byte n, then n bytes of the asset name looked for (at most what is left), then the
// list's text.
//
// What must hold: the answer is empty or 64 lower-case hexadecimal digits, and then some line of
// the list begins with those digits (in either case) and ends with the asset's name, ignoring the
// blanks, tabs and CR at its end.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a digest found for the asset.
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.hpp"
#include "update/staging.hpp"

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool line_names(std::string_view line, const std::string& digest, std::string_view asset) {
    if (line.size() < 64) return false;
    for (std::size_t i = 0; i < 64; ++i)
        if (lower(line[i]) != digest[i]) return false;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line.size() >= 64 + asset.size() && line.substr(line.size() - asset.size()) == asset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::size_t name_length = in.u8();
    const std::vector<std::uint8_t> name = in.bytes(name_length);
    const std::vector<std::uint8_t> list = in.rest();
    const std::string asset(name.begin(), name.end());
    const std::string sums(list.begin(), list.end());

    const std::string digest = mr::update::find_sha256sums_entry(sums, asset);
    if (digest.empty()) return 0;
    FUZZ_CHECK(digest.size() == 64, digest);
    for (const char c : digest)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "digest " + digest);

    bool found = false;
    std::string_view rest(sums);
    while (!found) {
        const std::size_t end = rest.find('\n');
        found = line_names(rest.substr(0, end), digest, asset);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    FUZZ_CHECK(found, "no line of the list names " + asset + " with " + digest);
    mr::fuzz::reached();
    return 0;
}
