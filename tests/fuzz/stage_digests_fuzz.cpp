// The reader of the list of staged files' digests that the updater checks the stage against.
//
// Input: the list's text.
//
// What must hold: a list that is read holds at least one file, each a release file name with 64
// lower-case hexadecimal digits; written again, it reads back as the same text.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a list read.
#include <string>

#include "tests/fuzz/fuzz_check.hpp"
#include "update/rules.hpp"
#include "update/stage_digests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    mr::update::StageDigests digests;
    std::string error;
    if (!mr::update::parse_stage_digests(text, digests, error)) {
        FUZZ_CHECK(!error.empty(), "a refusal without a reason");
        FUZZ_CHECK(digests.empty(), "a refusal kept names");
        return 0;
    }
    FUZZ_CHECK(!digests.empty(), "no file");
    for (const auto& [name, digest] : digests) {
        std::string rule_error;
        FUZZ_CHECK(mr::update::check_archive_entry_name(name, rule_error), name);
        FUZZ_CHECK(mr::update::is_sha256_text(digest), digest);
    }
    FUZZ_CHECK(mr::update::format_stage_digests(digests) == text, "does not read back as the same text");
    mr::fuzz::reached();
    return 0;
}
