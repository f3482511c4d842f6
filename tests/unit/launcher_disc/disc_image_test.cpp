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
using mr::test::FnvHasher;
using mr::test::IsoImage;
using mr::test::fnv_hex;
using mr::test::IsoSpec;
using mr::test::TempDir;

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
    std::vector<std::string> names{"SLUS_907.41", "CDA.PAK", "SX_SOUND.BIN", "VCINFO00.IK", "MV0.PSS",
                                   "MV1.PSS",     "MV2.PSS", "MV3.PSS",      "MV4.PSS",     "MV5.PSS"};
    std::vector<std::size_t> sizes{3000, 300000, 2048, 4097, 1, 70000, 2047, 6144, 513, 12};
    std::vector<std::vector<unsigned char>> contents;
    std::vector<std::string> digests;  // storage for the table's string_views
    std::vector<mr::RetailFile> table;

    SmallDisc() {
        for (std::size_t i = 0; i < names.size(); ++i) {
            contents.push_back(pattern(sizes[i], static_cast<unsigned>(i + 1)));
            digests.push_back(i % 2 == 0 ? fnv_hex(contents.back()) : std::string());
        }
        for (std::size_t i = 0; i < names.size(); ++i) table.push_back({names[i], sizes[i], digests[i]});
    }

    IsoSpec spec(std::uint32_t sector_size, std::uint32_t data_offset, std::string_view cnf = kGoodCnf) const {
        IsoSpec s;
        s.volume = "SLUS_90741";
        s.sector_size = sector_size;
        s.data_offset = data_offset;
        if (!cnf.empty()) s.files.push_back({"SYSTEM.CNF;1", bytes_of(cnf)});
        for (std::size_t i = 0; i < names.size(); ++i) s.files.push_back({names[i] + ";1", contents[i]});
        return s;
    }
};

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

mr::DiscCheckSetup make_setup(const fs::path& data, const SmallDisc& disc, Recorder& rec) {
    mr::DiscCheckSetup s;
    s.game_data_folder = data;
    s.files = disc.table;
    s.make_hasher = [] { return std::make_unique<FnvHasher>(); };
    s.signature = test_signature;
    s.status = [&rec](const std::wstring& t, int kind) {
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
constexpr LayoutCase kLayoutCases[] = {{"plain2048", 2048, 0}, {"raw2352mode1", 2352, 16}, {"raw2352xa", 2352, 24}};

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
    EXPECT_EQ(rec.progress.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
    ASSERT_EQ(rec.status.size(), 10u);
    EXPECT_EQ(rec.status[1], L"Checking and preparing game data (one time only)...\r\nCDA.PAK");

    for (std::size_t i = 0; i < disc.names.size(); ++i) {
        const auto got = mr::test::read_file_bytes(data / disc.names[i]);
        EXPECT_EQ(got, std::string(disc.contents[i].begin(), disc.contents[i].end())) << disc.names[i];
    }
    EXPECT_FALSE(any_part_file(data));

    const auto lines = split_crlf(mr::test::read_file_bytes(data / "disc_manifest.txt"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "verified " + mr::utf16_to_utf8(test_signature(image)));
    for (std::size_t i = 0; i < disc.names.size(); ++i) {
        // Rows without a reference digest record the digest computed while copying.
        EXPECT_EQ(lines[i + 1], disc.names[i] + " " + std::to_string(disc.sizes[i]) + " " + fnv_hex(disc.contents[i]));
    }

    // Second start: the quick path copies nothing. A same-size change to an extracted file is
    // not noticed, which shows that nothing was rewritten.
    const auto mv1 = data / "MV1.PSS";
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
    EXPECT_TRUE(mr::check_disc_image(image, setup3).verified);
    ASSERT_FALSE(third.progress.empty());
    EXPECT_EQ(third.progress.back(), 1000u);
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
    std::function<void(IsoImage&, SmallDisc&)> damage;
    std::wstring text;
    const char* part_absent;  // a .part file that must not remain, or null
};

const std::wstring kDiffersCda = L"This copy of the disc does not match the retail release (SX_SOUND.BIN differs).\r\n"
                                 L"Modified or damaged images are not supported. Please make a fresh copy of your disc.";

std::vector<RejectCase> reject_cases() {
    return {
        {"no_iso", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) {
             img.bytes.assign(40000, 0);
         },
         L"This is not a PS2 disc image (no ISO 9660 file system was found).", nullptr},
        {"no_system_cnf", "", "SLUS_90741", nullptr,
         L"This is not a PlayStation 2 game disc (SYSTEM.CNF is missing).", nullptr},
        {"other_boot_file", "BOOT2 = cdrom0:\\SLES_123.45;1\r\nVER = 1.00\r\n", "OTHER_GAME", nullptr,
         L"This disc is not supported.\r\nFound: SLES_123.45 (volume OTHER_GAME).\r\nOnly the US release of "
         L"Vantframe Tarvel: Morvex Ridge (SLUS-90741) is supported.",
         nullptr},
        {"no_boot_line", "BOOT2 = host0:SLUS_907.41\r\n", "SLUS_90741", nullptr,
         L"This disc is not supported.\r\nFound: (no boot file) (volume SLUS_90741).\r\nOnly the US release of "
         L"Vantframe Tarvel: Morvex Ridge (SLUS-90741) is supported.",
         nullptr},
        {"altered_byte", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes[img.file_byte_offset("SX_SOUND.BIN;1", 1000)] ^= 0x01; },
         kDiffersCda, "SX_SOUND.BIN.part"},
        {"truncated", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes.resize(img.file_byte_offset("CDA.PAK;1", 200000)); },
         L"Reading the disc image failed (CDA.PAK). The file may be damaged or the drive full.", "CDA.PAK.part"},
        {"name_past_record_end", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) { img.bytes[img.root_record_offset("SYSTEM.CNF;1") + 32] = 200; },
         L"The disc image is damaged (the root directory cannot be read).", nullptr},
        {"huge_root_directory", std::string(kGoodCnf), "SLUS_90741",
         [](IsoImage& img, SmallDisc&) {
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
    };
}

class DiscRejects : public ::testing::TestWithParam<std::tuple<RejectCase, LayoutCase>> {};

TEST_P(DiscRejects, GiveTheExactText) {
    const auto& [c, layout] = GetParam();
    TempDir dir("reject");
    SmallDisc disc;
    auto spec = disc.spec(layout.sector_size, layout.data_offset, c.cnf);
    spec.volume = c.volume;
    IsoImage iso = mr::test::build_iso_image(spec);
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
        EXPECT_FALSE(any_part_file(data));
    }
    EXPECT_FALSE(fs::exists(data / "disc_manifest.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscRejects, ::testing::Combine(::testing::ValuesIn(reject_cases()),
                                                                ::testing::ValuesIn(kLayoutCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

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
    EXPECT_EQ(img.entries()[2].first_sector, iso.files[2].sector);
    ASSERT_NE(img.find("cda.pak"), nullptr);
    EXPECT_EQ(img.find("cda.pak")->name, "CDA.PAK");
}

TEST(DiscCheck, LowerCaseBootNameIsAccepted) {
    TempDir dir("lower");
    SmallDisc disc;
    const auto iso = mr::test::build_iso_image(disc.spec(2048, 0, "BOOT2 = cdrom0:\\slus_907.41;1\r\n"));
    write_image(dir / "x.iso", iso.bytes);
    Recorder rec;
    EXPECT_TRUE(mr::check_disc_image(dir / "x.iso", make_setup(dir / "disc", disc, rec)).verified);
}

TEST(DiscCheck, BootFileName) {
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom0:\\SLUS_907.41;1\r\n"), "SLUS_907.41");
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom0:\\SLUS_907.41\nVER"), "SLUS_907.41");
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom0:\\AB"), "AB");
    EXPECT_EQ(mr::boot_file_name("cdrom0:"), "");  // shorter than 8 bytes
    EXPECT_EQ(mr::boot_file_name("BOOT2 = cdrom1:\\SLUS_907.41;1"), "");
}

TEST(DiscCheck, ImageSignatureFormat) {
    EXPECT_EQ(mr::format_image_signature(L"C:\\a b.iso", 4096, 0x01DB0A0B0C0D0E0Full),
              L"C:\\a b.iso | 4096 01DB0A0B0C0D0E0F");
}

TEST(DiscCheck, ProductionTableHasTheReleaseSizes) {
    std::uint64_t total = 0;
    for (const auto& f : mr::retail_files) total += f.size;
    EXPECT_EQ(total, 2'051'166'144ull);
    EXPECT_EQ(mr::retail_files[0].name, "SLUS_907.41");
    EXPECT_EQ(mr::retail_files[9].name, "MV5.PSS");
}

}  // namespace
