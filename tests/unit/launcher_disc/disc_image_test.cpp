/*
 * Builds small ISO 9660 images in memory, writes them to a temporary folder and runs the disc
 * check on them. SmallDisc makes the contents and the reference table, its spec feeds the image
 * builder, and make_setup joins table, hasher, signature and a Recorder for the check. The tests
 * then compare the result text, the extracted files, leftover .part files and disc_manifest.txt.
 * The data folder and its manifest carry over from one check to the next, so the order of checks
 * within a test matters. A few tests call the image reader and the text helpers directly.
 */
#include "launcher/disc_image.hpp"
#include "tests/support/fnv_hasher.hpp"
#include "tests/support/iso_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using mr::test::fnv_hex;
using mr::test::FnvHasher;
using mr::test::IsoImage;
using mr::test::IsoSpec;
using mr::test::TempDir;

// Fills a buffer from a linear congruential generator, so the same size and seed give the same
// bytes in each run. Unsigned overflow wraps by definition. The byte comes from bits 16 to 23 of
// the state, because the lowest bits of such a generator repeat after short periods.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed) {
    std::vector<unsigned char> v(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return v;
}

std::vector<unsigned char> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

constexpr std::string_view kGoodCnf = "BOOT2 = cdrom0:\\SLUS_907.41;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";

// Ten small files under the retail names; sizes cover a file of several 128 KiB chunks, partial
// last sectors and exact sector multiples. Every other row carries a reference digest.
struct SmallDisc {
    // The order is fixed by the tests, which refer to files by index: 1 is CDA.PAK, 3 is
    // VCINFO00.IK, 5 is MV1.PSS and 6 is MV2.PSS. The sizes below follow the same order.
    std::vector<std::string> names{"SLUS_907.41", "CDA.PAK", "SX_SOUND.BIN", "VCINFO00.IK", "MV0.PSS",
                                   "MV1.PSS",     "MV2.PSS", "MV3.PSS",      "MV4.PSS",     "MV5.PSS"};
    // 300000 bytes are two chunks of 131072 and a rest of 37856. 2048 and 6144 fill one and three
    // sectors exactly, 4097 runs one byte into a third sector, and 2047 stops one byte short of a
    // full one.
    std::vector<std::size_t> sizes{3000, 300000, 2048, 4097, 1, 70000, 2047, 6144, 513, 12};
    std::vector<std::vector<unsigned char>> contents;
    std::vector<std::string> digests;  // storage for the table's string_views
    std::vector<mr::RetailFile> table;

    // `seed` picks the contents (two seeds give two different discs of the same sizes); without
    // reference digests every file is checked by size only, as in the production table.
    explicit SmallDisc(unsigned seed = 1, bool with_digests = true) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Each file has its own generator seed: disc seed 1 uses 1 to 10 and disc seed 50 uses
            // 50 to 59, so those two discs share none.
            contents.push_back(pattern(sizes[i], static_cast<unsigned>(i + seed)));
            digests.push_back(with_digests && i % 2 == 0 ? fnv_hex(contents.back()) : std::string());
        }
        // A second loop, because the views must be taken after the digests vector has stopped
        // growing; a reallocation moves the strings and would leave earlier views dangling. For
        // the same reason a copied SmallDisc would have a table that still points into the
        // original.
        for (std::size_t i = 0; i < names.size(); ++i) table.push_back({names[i], sizes[i], digests[i]});
    }

    // SYSTEM.CNF goes first, so file i of this disc is entry i + 1 of the image, and CDA.PAK is
    // entry 2. An empty cnf leaves the file out and shifts the entries down by one. The names get
    // the version suffix ";1" that ISO 9660 puts on files.
    IsoSpec spec(std::uint32_t sector_size, std::uint32_t data_offset,
                 std::string_view cnf = kGoodCnf) const {
        IsoSpec s;
        s.volume = "SLUS_90741";
        s.sector_size = sector_size;
        s.data_offset = data_offset;
        if (!cnf.empty()) s.files.push_back({"SYSTEM.CNF;1", bytes_of(cnf)});
        for (std::size_t i = 0; i < names.size(); ++i) s.files.push_back({names[i] + ";1", contents[i]});
        return s;
    }
};

// Identifies an image by path, size and last write time, so moving, resizing or touching it gives
// another signature. A failed query gives an empty signature instead of an exception.
std::wstring test_signature(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return {};
    const auto time = fs::last_write_time(p, ec);
    if (ec) return {};
    return mr::format_image_signature(p.wstring(), size,
                                      static_cast<std::uint64_t>(time.time_since_epoch().count()));
}

struct Recorder {
    std::vector<unsigned> progress;
    std::vector<std::wstring> status;
};

// The callbacks hold a reference to rec, so the Recorder must outlive the setup. Tests that need
// another hasher, signature or a stop request replace that member afterwards.
mr::DiscCheckSetup make_setup(const fs::path& data, const SmallDisc& disc, Recorder& rec) {
    mr::DiscCheckSetup s;
    s.game_data_folder = data;
    s.files = disc.table;
    s.make_hasher = [] { return std::make_unique<FnvHasher>(); };
    s.signature = test_signature;
    s.status = [&rec](const std::wstring& t, int kind) {
        // A status of any other kind fails the test, also in the rejection cases: the reason for a
        // rejection is expected in the result text.
        EXPECT_EQ(kind, 0);
        rec.status.push_back(t);
    };
    s.progress = [&rec](unsigned p) { rec.progress.push_back(p); };
    return s;
}

void write_image(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Splits at CR LF and marks an unterminated last line, so a missing line end makes the comparison
// fail: "a\\r\\nb" gives "a" and "b<no CR LF>". A lone LF stays inside its line, and a final CR LF
// adds no empty line.
std::vector<std::string> split_crlf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool any_part_file(const fs::path& folder) {
    std::error_code ec;
    // A check rejected early may not have created the folder, and directory_iterator would throw
    // on a missing one.
    if (!fs::exists(folder, ec)) return false;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".part") return true;
    }
    return false;
}

struct LayoutCase {
    const char* name;
    std::uint32_t sector_size;
    std::uint32_t data_offset;
};
// The first layout stores bare 2048-byte sectors. In the raw layouts each sector takes 2352 bytes
// and its data starts 16 or 24 bytes in, so a reader that assumed 2048 bytes would go wrong from
// the first sector on.
constexpr LayoutCase kLayoutCases[] = {
    {"plain2048", 2048, 0}, {"raw2352mode1", 2352, 16}, {"raw2352xa", 2352, 24}};

class DiscLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DiscLayouts, VerifiesCopiesRecordsAndTakesTheQuickPathLater) {
    const auto& layout = GetParam();
    TempDir dir("disc");
    SmallDisc disc;
    const IsoImage iso = mr::test::build_iso_image(disc.spec(layout.sector_size, layout.data_offset));
    const fs::path image = dir / "disc image.iso";
    write_image(image, iso.bytes);
    const fs::path data = dir / "data" / "disc";

    Recorder rec;
    auto setup = make_setup(data, disc, rec);
    const auto result = mr::check_disc_image(image, setup);
    ASSERT_TRUE(result.verified) << mr::utf16_to_utf8(result.text);
    EXPECT_EQ(result.text, mr::kDiscVerifiedText);
    ASSERT_FALSE(rec.progress.empty());
    // Progress runs to 1000, not 100, and must not go backwards on the way.
    EXPECT_EQ(rec.progress.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
    // One status per table file, sent in table order, so index 1 belongs to CDA.PAK. Later checks
    // use the count of 10 as the sign of a full copy.
    ASSERT_EQ(rec.status.size(), 10u);
    EXPECT_EQ(rec.status[1], L"Checking and preparing game data (one time only)...\r\nCDA.PAK");

    for (std::size_t i = 0; i < disc.names.size(); ++i) {
        const auto got = mr::test::read_file_bytes(data / disc.names[i]);
        EXPECT_EQ(got, std::string(disc.contents[i].begin(), disc.contents[i].end())) << disc.names[i];
    }
    EXPECT_FALSE(any_part_file(data));

    const auto lines = split_crlf(mr::test::read_file_bytes(data / "disc_manifest.txt"));
    // One line for the image's signature and one for each of the ten files.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "verified " + mr::utf16_to_utf8(test_signature(image)));
    for (std::size_t i = 0; i < disc.names.size(); ++i) {
        // Rows without a reference digest record the digest computed while copying.
        EXPECT_EQ(lines[i + 1],
                  disc.names[i] + " " + std::to_string(disc.sizes[i]) + " " + fnv_hex(disc.contents[i]));
    }

    // Second start: the quick path copies nothing. A same-size change to an extracted file is
    // not noticed, which shows that nothing was rewritten.
    const auto mv1 = data / "MV1.PSS";
    // The new bytes keep the size of 70000, and the image itself is untouched, so both things the
    // quick path looks at here still match. Had the check copied again, the EE bytes would be
    // gone.
    write_image(mv1, std::vector<unsigned char>(disc.sizes[5], 0xEE));
    Recorder again;
    auto setup2 = make_setup(data, disc, again);
    const auto quick = mr::check_disc_image(image, setup2);
    EXPECT_TRUE(quick.verified);
    EXPECT_EQ(quick.text, mr::kDiscVerifiedText);
    EXPECT_TRUE(again.progress.empty());
    EXPECT_TRUE(again.status.empty());
    EXPECT_EQ(mr::test::read_file_bytes(mv1), std::string(disc.sizes[5], '\xEE'));

    // A touched image (new last-write time) is copied and verified again.
    fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(10));
    Recorder third;
    auto setup3 = make_setup(data, disc, third);
    // Only the write time differs, ten seconds later, and that alone changes the signature and
    // makes the manifest's first line stale.
    EXPECT_TRUE(mr::check_disc_image(image, setup3).verified);
    ASSERT_FALSE(third.progress.empty());
    EXPECT_EQ(third.progress.back(), 1000u);
    // The EE bytes are replaced by the disc's contents, so this was a real copy.
    EXPECT_EQ(mr::test::read_file_bytes(mv1), std::string(disc.contents[5].begin(), disc.contents[5].end()));
    EXPECT_EQ(split_crlf(mr::test::read_file_bytes(data / "disc_manifest.txt"))[0],
              "verified " + mr::utf16_to_utf8(test_signature(image)));

    // A deleted extracted file also forces the full copy.
    fs::remove(data / "MV5.PSS");
    Recorder fourth;
    auto setup4 = make_setup(data, disc, fourth);
    EXPECT_TRUE(mr::check_disc_image(image, setup4).verified);
    EXPECT_EQ(fourth.status.size(), 10u);
    EXPECT_TRUE(fs::exists(data / "MV5.PSS"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiscLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rejections: each case builds an image (possibly damaged) and expects one exact text.
struct RejectCase {
    const char* name;
    std::string cnf;  // SYSTEM.CNF content; empty: no SYSTEM.CNF on the disc
    std::string volume;
    // Runs after the image is built and before the setup is made, so it can change either the
    // image bytes or the reference table. Null means the image is used as built.
    std::function<void(IsoImage&, SmallDisc&)> damage;
    std::wstring text;
    const char* part_absent;  // a .part file that must not remain, or null
};

const std::wstring kDiffersCda =
    L"This copy of the disc does not match the retail release (SX_SOUND.BIN differs).\r\n"
    L"Modified or damaged images are not supported. Please make a fresh copy of your disc.";

// Every case runs in all three layouts, so the damage finds its place through the IsoImage offset
// helpers and never through a fixed file position.
std::vector<RejectCase> reject_cases() {
    // In no_iso the 40000 zero bytes still hold sector 16 in each layout: the furthest ends at 16
    // * 2352 + 24 + 2048 = 39704. The check thus finds a readable sector without a descriptor. The
    // byte flipped in altered_byte belongs to SX_SOUND.BIN, index 2, which has a reference digest;
    // CDA.PAK at index 1 has none, so the same flip there would keep its size and pass. The cut at
    // 200000 in truncated falls in the second chunk, after 131072 bytes were read.
    return {
        {"no_iso", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes.assign(40000, 0); },
         L"This is not a PS2 disc image (no ISO 9660 file system was found).", nullptr},
        {"no_system_cnf", "", "SLUS_90741", nullptr,
         L"This is not a PlayStation 2 game disc (SYSTEM.CNF is missing).", nullptr},
        {"other_boot_file", "BOOT2 = cdrom0:\\SLES_123.45;1\r\nVER = 1.00\r\n", "OTHER_GAME", nullptr,
         L"This disc is not supported.\r\nFound: SLES_123.45 (volume OTHER_GAME).\r\nOnly the US release of "
         L"Vantframe Tarvel: Morvex Ridge (SLUS-90741) is supported.",
         nullptr},
        {"no_boot_line", "BOOT2 = host0:SLUS_907.41\r\n", "SLUS_90741", nullptr,
         L"This disc is not supported.\r\nFound: (no boot file) (volume SLUS_90741).\r\nOnly the US release "
         L"of "
         L"Vantframe Tarvel: Morvex Ridge (SLUS-90741) is supported.",
         nullptr},
        {"altered_byte", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes[img.file_byte_offset("SX_SOUND.BIN;1", 1000)] ^= 0x01; },
         kDiffersCda, "SX_SOUND.BIN.part"},
        {"truncated", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes.resize(img.file_byte_offset("CDA.PAK;1", 200000)); },
         L"Reading the disc image failed (CDA.PAK). The file may be damaged or the drive full.",
         "CDA.PAK.part"},
        {"name_past_record_end", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes[img.root_record_offset("SYSTEM.CNF;1") + 32] = 200; },
         L"The disc image is damaged (the root directory cannot be read).", nullptr},
        {"huge_root_directory", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) {
             // In ISO 9660 sector 16 holds the primary volume descriptor, the root directory's
             // record starts at its byte 156, and the data length at byte 10 of that record. Four
             // FF bytes claim a directory of 4294967295 bytes, which must be refused and not
             // allocated or read.
             const auto at = img.offset_of(16, 156 + 10);
             for (int i = 0; i < 4; ++i) img.bytes[at + i] = 0xFF;
         },
         L"The disc image is damaged (the root directory cannot be read).", nullptr},
        {"wrong_size", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage&, SmallDisc& disc) { disc.table[3].size += 1; },
         L"This copy of the disc does not match the retail release (VCINFO00.IK is missing or has the wrong "
         L"size).\r\nPlease make a fresh copy of your disc.",
         nullptr},
        {"system_cnf_too_big", std::string(2049, ' '), "SLUS_90741", nullptr,
         L"The disc image is damaged (SYSTEM.CNF cannot be read).", nullptr},
        {"root_directory_unreadable", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) {
             // The root directory's first sector lies past the end of the image.
             const auto at = img.offset_of(16, 156 + 2);
             // The image's length in sectors is already the first number past its end; 4 more
             // leaves a margin. The loop writes it low byte first, the order of the field at byte
             // 2 of the record.
             const std::uint32_t beyond = static_cast<std::uint32_t>(img.bytes.size() / img.sector_size) + 4;
             for (int i = 0; i < 4; ++i) img.bytes[at + i] = static_cast<unsigned char>(beyond >> (8 * i));
         },
         L"The disc image is damaged (the root directory cannot be read).", nullptr},
        {"root_directory_cut_short", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) {
             // The image ends inside the root directory's only sector.
             img.bytes.resize(img.offset_of(img.root_sector, 1024));
         },
         L"The disc image is damaged (the root directory cannot be read).", nullptr},
    };
}

// Twelve cases in three layouts give 36 tests.
class DiscRejects : public ::testing::TestWithParam<std::tuple<RejectCase, LayoutCase>> {};

TEST_P(DiscRejects, GiveTheExactText) {
    const auto& [c, layout] = GetParam();
    TempDir dir("reject");
    SmallDisc disc;
    auto spec = disc.spec(layout.sector_size, layout.data_offset, c.cnf);
    spec.volume = c.volume;
    IsoImage iso = mr::test::build_iso_image(spec);
    // The table may change here too: wrong_size raises the expected 4097 bytes of VCINFO00.IK to
    // 4098 while the image keeps 4097. The setup must therefore be made after this call.
    if (c.damage) c.damage(iso, disc);
    const fs::path image = dir / "image.bin";
    write_image(image, iso.bytes);
    const fs::path data = dir / "disc";
    Recorder rec;
    const auto result = mr::check_disc_image(image, make_setup(data, disc, rec));
    EXPECT_FALSE(result.verified);
    EXPECT_EQ(mr::utf16_to_utf8(result.text), mr::utf16_to_utf8(c.text));
    if (c.part_absent) {
        EXPECT_FALSE(fs::exists(data / c.part_absent));
        // The named file is the likely leftover; this looks for one under any other name as well.
        EXPECT_FALSE(any_part_file(data));
    }
    // Holds for every rejection, because a manifest would let the next check take the quick path.
    EXPECT_FALSE(fs::exists(data / "disc_manifest.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscRejects,
                         ::testing::Combine(::testing::ValuesIn(reject_cases()),
                                            ::testing::ValuesIn(kLayoutCases)),
                         [](const auto& info) {
                             // Joins both names, as in altered_byte_raw2352xa, so each combination
                             // has its own test name.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Builds and writes an undamaged image and returns its path; the caller runs the check.
fs::path checked_image(const TempDir& dir, const std::string& name, const IsoSpec& spec) {
    const fs::path image = dir / name;
    write_image(image, mr::test::build_iso_image(spec).bytes);
    return image;
}

std::string content_of(const SmallDisc& disc, std::size_t i) {
    return std::string(disc.contents[i].begin(), disc.contents[i].end());
}

// Image A verified, then a check of image B that fails part-way after replacing some files: the
// manifest must not vouch for A any more, so A is copied whole again before "Disc verified".
TEST(DiscCheck, ACheckThatFailsPartWayLeavesNoManifestForTheFormerImage) {
    TempDir dir("mixed");
    // The two discs have equal sizes and no reference digests. Neither the table nor the quick
    // path's size comparison could therefore tell b's SLUS_907.41 from a's, and only the missing
    // manifest forces the new copy.
    const SmallDisc a(1, false), b(50, false);
    const fs::path image_a = checked_image(dir, "a.iso", a.spec(2048, 0));
    IsoImage iso_b = mr::test::build_iso_image(b.spec(2048, 0));
    // 150000 lies beyond the first 131072 bytes, so CDA.PAK fails in its second chunk.
    iso_b.bytes.resize(iso_b.file_byte_offset("CDA.PAK;1", 150000));  // SLUS_907.41 copies, CDA.PAK fails
    const fs::path image_b = dir / "b.iso";
    write_image(image_b, iso_b.bytes);
    const fs::path data = dir / "disc";

    Recorder first;
    ASSERT_TRUE(mr::check_disc_image(image_a, make_setup(data, a, first)).verified);
    Recorder second;
    const auto failed = mr::check_disc_image(image_b, make_setup(data, b, second));
    EXPECT_FALSE(failed.verified);
    EXPECT_EQ(failed.text,
              L"Reading the disc image failed (CDA.PAK). The file may be damaged or the drive full.");
    // The data folder now holds a mix: this file comes from b, while the failed check did not get
    // past CDA.PAK.
    EXPECT_EQ(mr::test::read_file_bytes(data / "SLUS_907.41"), content_of(b, 0));
    EXPECT_FALSE(fs::exists(data / "disc_manifest.txt"));

    Recorder third;
    const auto again = mr::check_disc_image(image_a, make_setup(data, a, third));
    EXPECT_TRUE(again.verified);
    EXPECT_EQ(third.status.size(), 10u);  // the full copy, not the quick path
    for (std::size_t i = 0; i < a.names.size(); ++i) {
        EXPECT_EQ(mr::test::read_file_bytes(data / a.names[i]), content_of(a, i)) << a.names[i];
    }
}

// A digest that cannot be computed (the SHA-256 provider failed) rejects the copy as a failed read;
// nothing is recorded for it.
TEST(DiscCheck, AFailedDigestIsAFailedRead) {
    // The table has no reference digests in this test, so the rejection cannot come from a
    // mismatch; it comes from the empty digest itself.
    class FailingHasher final : public mr::ContentHasher {
    public:
        void update(const void*, std::size_t) override {}
        std::string finish_hex() override { return {}; }
    };
    TempDir dir("nodigest");
    const SmallDisc disc(1, false);
    const fs::path image = checked_image(dir, "x.iso", disc.spec(2048, 0));
    Recorder rec;
    auto setup = make_setup(dir / "disc", disc, rec);
    setup.make_hasher = [] { return std::make_unique<FailingHasher>(); };
    const auto result = mr::check_disc_image(image, setup);
    EXPECT_FALSE(result.verified);
    EXPECT_EQ(result.text,
              L"Reading the disc image failed (SLUS_907.41). The file may be damaged or the drive full.");
    EXPECT_FALSE(any_part_file(dir / "disc"));
    // The file must not appear under its final name either, although all its bytes were read.
    EXPECT_FALSE(fs::exists(dir / "disc" / "SLUS_907.41"));
    EXPECT_FALSE(fs::exists(dir / "disc" / "disc_manifest.txt"));
}

// An image whose attributes cannot be read has an empty signature: a manifest written for it
// ("verified " and nothing else) never takes the quick path.
TEST(DiscCheck, AnEmptySignatureNeverMatches) {
    TempDir dir("nosig");
    const SmallDisc disc;
    const fs::path image = checked_image(dir, "x.iso", disc.spec(2048, 0));
    Recorder first, second;
    auto setup = make_setup(dir / "disc", disc, first);
    setup.signature = [](const fs::path&) { return std::wstring(); };
    // The missing signature does not stop the check from verifying the disc; it only costs the
    // quick path next time.
    ASSERT_TRUE(mr::check_disc_image(image, setup).verified);
    EXPECT_FALSE(mr::disc_manifest_matches(image, setup));
    auto again = make_setup(dir / "disc", disc, second);
    again.signature = setup.signature;
    EXPECT_TRUE(mr::check_disc_image(image, again).verified);
    // Ten statuses show a second full copy, although the manifest and all the files of the first
    // were in place.
    EXPECT_EQ(second.status.size(), 10u);
}

// The quick path compares each extracted file's size with the table.
TEST(DiscCheck, AnExtractedFileOfAnotherSizeForcesTheFullCopy) {
    TempDir dir("resized");
    const SmallDisc disc;
    const fs::path image = checked_image(dir, "x.iso", disc.spec(2048, 0));
    const fs::path data = dir / "disc";
    Recorder first, second;
    ASSERT_TRUE(mr::check_disc_image(image, make_setup(data, disc, first)).verified);
    // The temporary stream closes at the end of this statement, so the byte is on disk before the
    // next check. The file grows from 2047 to 2048 bytes, still one sector, so only a comparison
    // in bytes sees the change.
    std::ofstream(data / "MV2.PSS", std::ios::binary | std::ios::app) << 'x';
    EXPECT_FALSE(mr::disc_manifest_matches(image, make_setup(data, disc, second)));
    EXPECT_TRUE(mr::check_disc_image(image, make_setup(data, disc, second)).verified);
    // Exactly ten: the disc_manifest_matches call above used the same Recorder and reported
    // nothing.
    EXPECT_EQ(second.status.size(), 10u);
    EXPECT_EQ(mr::test::read_file_bytes(data / "MV2.PSS"), content_of(disc, 6));
}

// A folder where a ".part" file must be created, where a verified file must be renamed to, or
// where the manifest is written before it is renamed into place: the game data folder cannot be
// written, and no manifest vouches for the copy. A failed rename leaves its .part file.
TEST(DiscCheck, CannotWriteTheGameDataFolder) {
    struct Case {
        const char* blocked;  // made a non-empty folder
        // Null where no leftover is looked for; only the failed rename onto CDA.PAK has one.
        const char* part_left;
    };
    for (const Case c : {Case{"SLUS_907.41.part", nullptr}, Case{"CDA.PAK", "CDA.PAK.part"},
                         Case{"disc_manifest.txt.tmp", nullptr}}) {
        TempDir dir("nowrite");
        const SmallDisc disc;
        const fs::path image = checked_image(dir, "x.iso", disc.spec(2048, 0));
        const fs::path data = dir / "game data";
        // The folder has an entry inside because an empty one could be deleted by a plain remove,
        // which would clear the way for the write.
        fs::create_directories(data / c.blocked / "inside");
        Recorder rec;
        const auto result = mr::check_disc_image(image, make_setup(data, disc, rec));
        EXPECT_FALSE(result.verified) << c.blocked;
        EXPECT_EQ(result.text, L"Cannot write the game data folder:\r\n" + data.wstring()) << c.blocked;
        if (c.part_left) {
            EXPECT_TRUE(fs::is_regular_file(data / c.part_left)) << c.blocked;
        }
        EXPECT_FALSE(fs::exists(data / "disc_manifest.txt"));
    }
}

// A root directory of more than two sectors is read whole: the table files are recorded in its
// third sector, after many other entries.
TEST(DiscCheck, ReadsARootDirectoryOfThreeSectors) {
    TempDir dir("bigroot");
    const SmallDisc disc;
    IsoSpec spec = disc.spec(2352, 24);
    std::vector<mr::test::IsoFile> padding;
    for (int i = 0; i < 90; ++i) {
        char name[40];
        // The name has 36 characters and fits the buffer with its terminating zero. Its record
        // takes 33 + 36 + 1 = 70 bytes, and records do not cross sectors, so a sector holds at
        // most 29. The 90 empty files therefore fill more than two sectors.
        std::snprintf(name, sizeof name, "OTHER_FILE_WITH_A_LONG_NAME_%02d.DAT;1", i);
        padding.push_back({name, {}});
    }
    // Inserted at the front, so that SYSTEM.CNF and the table files are recorded after them.
    spec.files.insert(spec.files.begin(), padding.begin(), padding.end());
    const IsoImage iso = mr::test::build_iso_image(spec);
    // These two asserts guard the premise: if the builder placed the records otherwise, the test
    // would pass without reading past the second sector.
    ASSERT_GT(iso.root_size, 2u * 2048u);
    ASSERT_GE(iso.root_record_offset("MV5.PSS;1"), iso.offset_of(iso.root_sector + 2, 0));
    const fs::path image = dir / "x.bin";
    write_image(image, iso.bytes);
    Recorder rec;
    EXPECT_TRUE(mr::check_disc_image(image, make_setup(dir / "disc", disc, rec)).verified);
    mr::DiscImage img;
    ASSERT_EQ(img.open(image), "");
    // 90 added files, SYSTEM.CNF and the ten table files.
    EXPECT_EQ(img.entries().size(), 101u);
}

// A SYSTEM.CNF of exactly one sector is read whole: its boot line may end at its last byte.
TEST(DiscCheck, SystemCnfOfExactlyOneSector) {
    TempDir dir("cnf2048");
    const SmallDisc disc;
    const std::string line = "BOOT2 = cdrom0:\\SLUS_907.41";
    // The line has 27 characters, so 2021 line feeds come before it. If the last byte were lost,
    // the name would read SLUS_907.4 and the disc would be refused. One byte more, 2049, is the
    // system_cnf_too_big case.
    const std::string cnf = std::string(2048 - line.size(), '\n') + line;
    ASSERT_EQ(cnf.size(), 2048u);
    const fs::path image = checked_image(dir, "x.iso", disc.spec(2048, 0, cnf));
    Recorder rec;
    const auto result = mr::check_disc_image(image, make_setup(dir / "disc", disc, rec));
    EXPECT_TRUE(result.verified) << mr::utf16_to_utf8(result.text);
}

// A check asked to stop (the launcher closes) ends between chunks, removes its .part file and
// records nothing.
TEST(DiscCheck, StopsWhenAsked) {
    TempDir dir("stop");
    const SmallDisc disc;
    const fs::path image = checked_image(dir, "x.iso", disc.spec(2048, 0));
    Recorder rec;
    auto setup = make_setup(dir / "disc", disc, rec);
    int asked = 0;
    // The first three calls answer no, and every call from the fourth on answers yes.
    setup.stop_requested = [&asked] { return ++asked > 3; };  // during CDA.PAK's copy
    const auto result = mr::check_disc_image(image, setup);
    EXPECT_FALSE(result.verified);
    EXPECT_TRUE(result.stopped);
    // A stop is neither a success nor an error: the caller has to look at stopped, as there is no
    // text to show.
    EXPECT_TRUE(result.text.empty());
    // A file that was finished before the stop stays; without a manifest the next check copies it
    // again.
    EXPECT_TRUE(fs::exists(dir / "disc" / "SLUS_907.41"));
    EXPECT_FALSE(any_part_file(dir / "disc"));
    EXPECT_FALSE(fs::exists(dir / "disc" / "disc_manifest.txt"));
}

TEST(DiscImage, MissingFileCannotBeOpened) {
    TempDir dir("open");
    mr::DiscImage img;
    EXPECT_EQ(img.open(dir / "nothing.iso"), "The file could not be opened.");
}

TEST(DiscImage, ReadsLabelAndRootEntriesWithoutVersionsOrFolders) {
    TempDir dir("entries");
    SmallDisc disc;
    auto spec = disc.spec(2352, 24);
    spec.volume = "LABEL WITH BLANKS";
    const auto iso = mr::test::build_iso_image(spec);
    write_image(dir / "x.bin", iso.bytes);
    mr::DiscImage img;
    ASSERT_EQ(img.open(dir / "x.bin"), "");
    EXPECT_EQ(img.sector_size(), 2352u);
    EXPECT_EQ(img.data_offset(), 24u);
    EXPECT_EQ(img.volume_label(), "LABEL WITH BLANKS");
    ASSERT_EQ(img.entries().size(), 11u);  // "." and ".." are folders and are skipped
    EXPECT_EQ(img.entries()[0].name, "SYSTEM.CNF");
    EXPECT_EQ(img.entries()[2].name, "CDA.PAK");
    EXPECT_EQ(img.entries()[2].size, 300000u);
    // Both lists start with SYSTEM.CNF, so index 2 is CDA.PAK in each.
    EXPECT_EQ(img.entries()[2].first_sector, iso.files[2].sector);
    // The lookup ignores letter case and returns null when nothing matches, so this assert must
    // come before the pointer is used.
    ASSERT_NE(img.find("cda.pak"), nullptr);
    EXPECT_EQ(img.find("cda.pak")->name, "CDA.PAK");
}

TEST(DiscCheck, LowerCaseBootNameIsAccepted) {
    TempDir dir("lower");
    SmallDisc disc;
    // The disc records the file as SLUS_907.41, so the boot name has to be compared without regard
    // to letter case.
    const auto iso = mr::test::build_iso_image(disc.spec(2048, 0, "BOOT2 = cdrom0:\\slus_907.41;1\r\n"));
    write_image(dir / "x.iso", iso.bytes);
    Recorder rec;
    EXPECT_TRUE(mr::check_disc_image(dir / "x.iso", make_setup(dir / "disc", disc, rec)).verified);
}

// The name starts after "cdrom0:\\" and ends at a semicolon, a line end or the end of the text.
// Another device such as cdrom1 gives no name.
TEST(DiscCheck, BootFileName) {
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom0:\\SLUS_907.41;1\r\n"), "SLUS_907.41");
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom0:\\SLUS_907.41\nVER"), "SLUS_907.41");
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom0:\\AB"), "AB");
    EXPECT_EQ(mr::boot_file_name("cdrom0:"), "");  // shorter than 8 bytes
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom1:\\SLUS_907.41;1"), "");
}

TEST(DiscCheck, ImageSignatureFormat) {
    // The size is decimal and the time is sixteen hex digits, with the leading zero kept.
    EXPECT_EQ(mr::format_image_signature(L"C:\\a b.iso", 4096, 0x01DB0A0B0C0D0E0Full),
              L"C:\\a b.iso | 4096 01DB0A0B0C0D0E0F");
}

TEST(DiscCheck, ProductionTableHasTheReleaseSizes) {
    std::uint64_t total = 0;
    for (const auto& f : mr::retail_files) total += f.size;
    // A changed size in a single row moves this sum, and the names at 0 and 9 pin both ends of the
    // order.
    EXPECT_EQ(total, 2'051'166'144ull);
    EXPECT_EQ(mr::retail_files[0].name, "SLUS_907.41");
    EXPECT_EQ(mr::retail_files[9].name, "MV5.PSS");
}

}  // namespace
