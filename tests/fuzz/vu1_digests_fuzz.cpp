// The reader of the learnt VU1 program digests (mr_view_vu1_digests.txt).
//
// Input: the file.
//
// What must hold: a file is taken whole or not at all; every binding taken names a row of the
// table with its code size and a translation, no digest and size twice; the text written for the
// bindings reads back the same; a binder made over the file records exactly those bindings (none,
// with one report, when the file is refused) and has an entry for each.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a digest file read.
#include <string>

#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = mr::translated_vu1_programs();
    const auto digests = mr::parse_vu1_digest_file(text, table);
    if (digests) {
        FUZZ_CHECK(digests->size() <= mr::kMaxLearnedVu1Digests);
        for (std::size_t k = 0; k < digests->size(); ++k) {
            const mr::LearnedVu1Digest& d = (*digests)[k];
            FUZZ_CHECK(d.row < table.size() && table[d.row].code_size == d.code_size && table[d.row].translation);
            for (std::size_t j = 0; j < k; ++j)
                FUZZ_CHECK((*digests)[j].digest != d.digest || (*digests)[j].code_size != d.code_size);
        }
        const std::string written = mr::vu1_digest_file_text(*digests);
        FUZZ_CHECK(mr::parse_vu1_digest_file(written, table) == digests, written);
        mr::fuzz::reached();
    }

    const auto path = mr::fuzz::scratch() / "mr_view_vu1_digests.txt";
    mr::fuzz::write_file(path, data, size);
    std::vector<std::string> lines;
    mr::Vu1Binder binder(table, {.file = path, .learning_calls = 8, .log = [&lines](const std::string& l) { lines.push_back(l); }});
    FUZZ_CHECK(binder.recorded() == digests.value_or(std::vector<mr::LearnedVu1Digest>{}));
    FUZZ_CHECK(lines.size() == (digests ? 0u : 1u));
    if (digests)
        for (const mr::LearnedVu1Digest& d : *digests) FUZZ_CHECK(binder.entry(d.digest, d.code_size) != nullptr);
    return 0;
}
