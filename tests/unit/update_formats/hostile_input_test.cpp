// Hostile input: thousands of corrupted deflate streams and release archives. The inflater must
// never write past its limit or crash (run under AddressSanitizer to see out-of-bounds reads), and
// a damaged archive must never leave anything outside the stage folder, nor a stage folder after
// a refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/support/zip_builder.hpp"
#include "update/inflate.hpp"
#include "update/json.hpp"
#include "common/text.hpp"
#include "update/zip_reader.hpp"

namespace mr::update {
namespace {

namespace fs = std::filesystem;
using mr::test::Bytes;

// Builds exactly `size` bytes of repeatable test data that gives a deflate encoder both matches
// and skewed literals. Once more than 40 bytes exist, about one step in four copies 3 to 42 bytes
// from up to 2000 bytes back; about half of the single bytes come from only eight values. The
// source index follows the growing string, so a copy longer than its distance repeats its own
// output: with back = 2 and a tail of "ab" it appends "abab". `back` stays at or below s.size() -
// 1, which keeps the index in range.
std::string sample_text(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        if (s.size() > 40 && rng() % 4 == 0) {
            const std::size_t back = 1 + rng() % std::min<std::size_t>(s.size() - 1, 2000);
            for (std::size_t n = 3 + rng() % 40; n > 0 && s.size() < size; --n)
                s.push_back(s[s.size() - back]);
        } else {
            s.push_back(static_cast<char>(rng() % (rng() % 2 ? 8 : 256)));
        }
    }
    return s;
}

// One to eight random changes: flipped bits, replaced bytes, a cut, a copied span.
void mutate(Bytes& b, std::mt19937& rng) {
    const int changes = 1 + static_cast<int>(rng() % 8);
    // A cut at position 0 empties the buffer, and `rng() % b.size()` would then divide by zero, so
    // the loop ends early.
    for (int i = 0; i < changes && !b.empty(); ++i) {
        const std::size_t at = rng() % b.size();
        switch (rng() % 4) {
            case 0:
                b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                // The new byte can equal the old one, and two bit flips can cancel out, so the
                // buffer may come back unchanged. Callers therefore cannot demand a refusal in
                // every round.
                b[at] = static_cast<std::uint8_t>(rng());
                break;
            case 2:
                b.resize(at);
                break;
            default: {
                const std::size_t from = rng() % b.size();
                // The span is clamped at both its source and its target, so the buffer keeps its
                // size: with 10 bytes, from = 8 and at = 3, at most 2 bytes are copied.
                const std::size_t n =
                    std::min<std::size_t>(1 + rng() % 16, std::min(b.size() - from, b.size() - at));
                std::copy(b.begin() + static_cast<std::ptrdiff_t>(from),
                          b.begin() + static_cast<std::ptrdiff_t>(from + n),
                          b.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
}

// Cycles through four encodings of one 6000-byte text, damaging a fresh copy each round, with
// every tenth round replaced by noise. Whether a given round decodes is not predicted; the size
// limit is the rule checked per round.
TEST(HostileInputTest, CorruptedDeflateStreamsStayInsideTheirLimit) {
    const std::string data = sample_text(6000, 1);
    const Bytes bases[] = {mr::test::deflate_stored(data, 1000), mr::test::deflate_fixed(data, 2000),
                           mr::test::deflate_dynamic(data, 1500), mr::test::deflate_dynamic(data)};
    std::mt19937 rng(99);
    int decoded = 0;
    for (int round = 0; round < 40000; ++round) {
        Bytes in = bases[round % 4];
        if (round % 10 == 9) {
            // Pure noise behind a dynamic-block header.
            in.assign(20 + rng() % 200, 0);
            for (auto& byte : in) byte = static_cast<std::uint8_t>(rng());
            // Sets the low three bits to 101: bit 0 marks the final block, and the next two bits,
            // read as 2, select dynamic codes. Plain noise would pick that block type in only
            // about a quarter of the cases.
            in[0] = static_cast<std::uint8_t>((in[0] & ~7u) | 5u);
        } else {
            mutate(in, rng);
        }
        // Every third round gets the true size, 6000; the others get 0 to 11999. A limit that is
        // too small makes even an undamaged stream run into it.
        const std::uint64_t limit = round % 3 == 0 ? data.size() : rng() % (data.size() * 2);
        // Exactly sized storage, so that an overrun shows as a heap error under a sanitizer.
        std::vector<std::uint8_t> out;
        out.reserve(static_cast<std::size_t>(limit));
        InflateState s;
        inflate_init(s, in.data(), in.size(), out, limit);
        const bool ok = inflate_stream(s);
        ASSERT_LE(out.size(), limit) << "round " << round;
        decoded += ok;
    }
    // Some corruptions (in literals, or past the final block) still decode; most do not.
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 40000);
}

TEST(HostileInputTest, CorruptedJsonFailsWithAnOffsetInsideTheDocument) {
    const std::string doc =
        R"([{"tag_name":"v1.0.2","prerelease":false,"body":"caf\u00e9 \ud83d\ude00\n","assets":[)"
        R"({"name":"update.zip","size":1.5e3,"browser_download_url":"https://x/y"},{"name":"SHA256SUMS.txt"}]},)"
        R"({"tag_name":"1.0.1-rc7","n":[-0.25,[[[]]],{},null,true]}])";
    JsonValue check;
    std::string error;
    // The undamaged document has to parse, or the refusals below could come from the document
    // itself instead of the damage.
    ASSERT_TRUE(parse_json(doc, check, error)) << error;
    std::mt19937 rng(17);
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes(doc.begin(), doc.end());
        mutate(bytes, rng);
        const std::string text(bytes.begin(), bytes.end());
        JsonValue v;
        error.clear();
        // Damage inside a string or number can leave valid JSON, so a success is no failure here;
        // only refusals carry an offset to check.
        if (parse_json(text, v, error)) continue;
        const std::size_t at = error.rfind(" at offset ");
        ASSERT_NE(at, std::string::npos) << error;
        // 11 is the length of " at offset ", so the digits start there. The offset may equal the
        // text length, because input that ends too early is reported at its end: "[1" fails at
        // offset 2.
        ASSERT_LE(std::stoull(error.substr(at + 11)), text.size()) << error;
    }
}

TEST(HostileInputTest, DamagedArchivesNeverWriteOutsideTheStageFolder) {
    std::vector<mr::test::ZipMember> members = {
        {"top/mr_view.exe", sample_text(3000, 2), 8},
        {"top/MorvexRidgeLauncher.exe", "MZ launcher", 0},
        {"top/VERSION.txt", "Version: 1.0.2\r\n", 0},
        {"top/notes.md", sample_text(500, 3), 8},
    };
    const Bytes base = mr::test::build_zip(members);
    mr::test::TempDir dir("hostile");
    // The stage folder sits two levels down so that escapes land in folders the test lists: "../x"
    // would appear in "work" and "../../x" beside update.zip.
    const fs::path stage = dir / "work" / "stage";
    const std::wstring archive = utf8_to_utf16((dir / "update.zip").string());
    const std::wstring stage_wide = utf8_to_utf16(stage.string());
    std::mt19937 rng(5);
    int staged = 0;
#if defined(_WIN32)
    const int rounds = 600;  // file creation is slow under Wine
#else
    const int rounds = 3000;
#endif
    for (int round = 0; round < rounds; ++round) {
        Bytes zip = base;
        mutate(zip, rng);
        dir.write("update.zip", zip);
        std::string error;
        const bool ok = extract_release_archive(archive, stage_wide, parse_version("1.0.2"), error);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + error);
        // Nothing but the archive and the stage folder's parent at the top; nothing but flat
        // files in the stage folder, and no stage folder after a refusal.
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            ASSERT_TRUE(name == "update.zip" || name == "work") << name;
        }
        if (fs::exists(dir / "work")) {
            for (const auto& e : fs::directory_iterator(dir / "work"))
                ASSERT_EQ(e.path().filename(), "stage");
        }
        // Result and folder must agree in both directions. This relies on the remove_all below: a
        // stage folder left by an accepted round would make the next refusal look as if it had
        // left one behind.
        ASSERT_EQ(fs::exists(stage), ok);
        if (ok) {
            ++staged;
            // The recursive walk also yields directories, so any subfolder fails here. An accepted
            // archive must therefore be unpacked without the "top" folder its members are named
            // under.
            for (const auto& e : fs::recursive_directory_iterator(stage))
                ASSERT_TRUE(e.is_regular_file()) << e.path();
            fs::remove_all(stage);
        } else {
            ASSERT_FALSE(error.empty());
        }
    }
    EXPECT_LT(staged, rounds);
}

TEST(HostileInputTest, NamesBuiltFromPathPiecesStayInsideTheStageFolder) {
    // Names assembled from separators, dots, drive and device parts, blanks and stream markers.
    const char* const pieces[] = {"..",    ".",           "/",   "\\",    ":",    "C:", "con",
                                  "CON",   " ",           "a",   "x.exe", ".txt", "~1", "\xC3\x89",
                                  "$DATA", "mr_view.exe", "top", "//",    "\\\\"};
    mr::test::TempDir dir("names");
    const fs::path stage = dir / "work" / "stage";
    const std::wstring archive = utf8_to_utf16((dir / "update.zip").string());
    std::mt19937 rng(23);
    int staged = 0;
    for (int round = 0; round < 400; ++round) {
        std::string name;
        // Joins one to five pieces, repeats allowed: "..", "/" and "a" give "../a", while "con"
        // and ".txt" give "con.txt", which Windows can treat as a device name.
        for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n) name += pieces[rng() % std::size(pieces)];
        // The first two members are the same in every round, so the outcome turns on the third.
        // Its name can also collide with one of them, as the single piece "mr_view.exe" does.
        std::vector<mr::test::ZipMember> members = {
            {"mr_view.exe", "game", 0},
            {"MorvexRidgeLauncher.exe", "launcher", 8},
            {name, "payload", static_cast<std::uint16_t>(rng() % 2 ? 8 : 0)}};
        dir.write("update.zip", mr::test::build_zip(members));
        std::string error;
        const bool ok =
            extract_release_archive(archive, utf8_to_utf16(stage.string()), parse_version("1.0.2"), error);
        SCOPED_TRACE(name + " -> " + error);
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string top = e.path().filename().string();
            ASSERT_TRUE(top == "update.zip" || top == "work") << top;
        }
        if (fs::exists(dir / "work")) {
            for (const auto& e : fs::directory_iterator(dir / "work"))
                ASSERT_EQ(e.path().filename(), "stage");
        }
        // No verdict is fixed for a particular name; what counts is that acceptance leaves a stage
        // folder and refusal leaves none.
        ASSERT_EQ(fs::exists(stage), ok);
        if (ok) {
            ++staged;
            for (const auto& e : fs::recursive_directory_iterator(stage)) {
                ASSERT_TRUE(e.is_regular_file()) << e.path();
                ASSERT_EQ(e.path().parent_path(), stage);
            }
            fs::remove_all(stage);
        }
    }
    // Some names are plain release files, such as "ax.exe".
    EXPECT_GT(staged, 0);
}

}  // namespace
}  // namespace mr::update
