/*
 * Builds complete BootImage objects from synthetic data folders and checks start-up state, asset
 * loading, heap wrappers, memory and string access, formatting, the random generator and the
 * chapter lookup. Machine writes an executable and an archive to a temporary folder, then
 * constructs the image from them. The operations share the one ee_ram buffer, so results are often
 * checked by reading raw bytes back. Construction does not lay out the heap: a test that allocates
 * or loads an asset calls heap.init first.
 */
#include "game/machine/boot_image.hpp"

#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/ee_memory/sample_archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using mr::BootImage;
using mr::test::BootElfBuilder;
using mr::test::CdaArchiveBuilder;
namespace fs = std::filesystem;

using mr::test::error_text;
using mr::test::sample_archive;

// A data folder in a temporary folder and the BootImage made from it.
struct Machine {
    // Declared first and so destroyed last: the temporary folder outlives the BootImage made from
    // it.
    mr::test::TempDir dir{"boot"};
    fs::path data;
    std::unique_ptr<BootImage> boot;

    explicit Machine(BootElfBuilder elf = {}, const CdaArchiveBuilder& cda = sample_archive()) {
        data = mr::test::write_game_folder(dir, std::move(elf), cda);
        boot = std::make_unique<BootImage>(data, nullptr);
    }
};

TEST(BootImage, MadeFromASyntheticDataFolder) {
    BootElfBuilder elf;
    elf.add_load(0x4CFF80, {0xDE, 0xAD, 0xBE, 0xEF});  // lies where the heap header will be
    elf.add_load(0x3A7E80, {1, 0, 0, 0});
    Machine m(elf);
    const BootImage& b = *m.boot;
    EXPECT_EQ(b.ee_ram.size(), mr::kEeRamSize);
    // Bytes DE AD BE EF read back as a little-endian word. Their survival proves that construction
    // wrote no heap header over them.
    EXPECT_EQ(b.read32(0x4CFF80), 0xEFBEADDEu);  // the heap is not touched until the game lays it out
    EXPECT_EQ(b.heap.header(), 0x4CFF80u);
    EXPECT_EQ(b.read32(0x3A7E80), 1u);
    EXPECT_EQ(b.read32(0x100000), 0u);  // file offset 0x1000 of the executable
    EXPECT_EQ(b.archive.entries().size(), mr::CdaArchive::kRowCount);
    EXPECT_EQ(b.archive.archive_path(), m.data / "CDA.PAK");
    EXPECT_EQ(b.data_folder, m.data);
    EXPECT_EQ(b.log_sink, nullptr);
    EXPECT_EQ(b.gs_upload_count, 0);
    EXPECT_EQ(b.difficulty, 1u);
    EXPECT_EQ(b.mission_edits_enabled, 1);
    EXPECT_EQ(b.roll_budget, 0u);
    EXPECT_TRUE(b.randomizer_lines.empty());
    EXPECT_TRUE(b.mission_dump_folder.empty());
    ASSERT_EQ(b.gs_memory.bytes().size(), 4u * 1024 * 1024);
    EXPECT_TRUE(std::all_of(b.gs_memory.bytes().begin(), b.gs_memory.bytes().end(),
                            [](std::uint8_t v) { return v == 0; }));
}

TEST(BootImage, ErrorsOfTheExecutableAndTheArchivePassThrough) {
    mr::test::TempDir dir("boot");
    const auto data = dir / "disc";
    fs::create_directories(data);
    // Both files are missing at this point, yet the error names the executable, so it is opened
    // before the archive.
    EXPECT_EQ(error_text([&] { BootImage(data, nullptr); }),
              "cannot open " + (data / "SLUS_907.41").string());

    BootElfBuilder elf;
    elf.write(dir, "disc/SLUS_907.41");
    EXPECT_EQ(error_text([&] { BootImage(data, nullptr); }),
              "could not open CDA.PAK: " + (data / "CDA.PAK").string());

    CdaArchiveBuilder cda = sample_archive();
    const auto end = static_cast<std::uint32_t>(cda.bytes().size());
    BootElfBuilder past;
    // Ten bytes remain from this offset, so a size of 11 reaches one byte past the archive; the
    // same row with size 10 is accepted below.
    past.set_row(2000, "usr/ovo/dat/last.bin", end - 10, 11);
    mr::test::write_game_folder(dir, past, cda, "past");
    EXPECT_EQ(error_text([&] { BootImage(dir / "past", nullptr); }),
              "CDA entry outside archive: usr/ovo/dat/last.bin");

    BootElfBuilder exact;
    exact.set_row(2000, "usr/ovo/dat/last.bin", end - 10, 10);
    mr::test::write_game_folder(dir, exact, cda, "exact");
    BootImage boot(dir / "exact", nullptr);
    // The heap must be laid out before load_asset can take a block from it.
    boot.heap.init(mr::GameHeap::kBootCapacity, 0);
    const std::uint32_t a = boot.load_asset("usr/ovo/dat/last.bin");
    EXPECT_EQ(boot.read_string(a, 10), std::string(10, 'm'));
}

TEST(BootImage, AssetsLoadIntoTagThreeHeapBlocks) {
    Machine m;
    BootImage& b = *m.boot;
    b.heap.init(mr::GameHeap::kBootCapacity, 0);
    const std::uint32_t a = b.load_asset("usr/ovo/dat/pak/TITLE.PAK");
    EXPECT_EQ(a, 0x4CFFC0u);
    // A block's 16-byte header lies directly before its data, and byte 14 of that header is the
    // tag.
    EXPECT_EQ(b.read8(a - 16 + 14), 3);
    // The file is 11 bytes long and has no NUL of its own; the zero byte after it in RAM ends the
    // string before the limit of 64.
    EXPECT_EQ(b.read_string(a, 64), "title bytes");
    EXPECT_EQ(error_text([&] { b.load_asset("usr/ovo/dat/b.mfb"); }),
              "CDA.PAK has no entry usr/ovo/dat/b.mfb");
    // The loader and the archive report a missing name with different texts, and callers see
    // whichever layer they asked.
    EXPECT_EQ(error_text([&] { b.archive.read_asset("usr/ovo/dat/b.mfb"); }),
              "asset not found: usr/ovo/dat/b.mfb");
}

TEST(BootImage, HeapWrappersThrowAndLeaveTheHeapUnchanged) {
    Machine m;
    BootImage& b = *m.boot;
    b.heap.init(mr::GameHeap::kBootCapacity, 0);
    // A copy of the whole RAM, so that a header changed anywhere by a failed request would show
    // up. The request of 30000000 bytes cannot fit, since only 28508288 bytes lie between the heap
    // header and the top of RAM.
    const auto before = b.ee_ram;
    EXPECT_EQ(error_text([&] { b.alloc(30000000, 16, 9); }), "heap exhausted: 30000000 bytes, tag 9");
    EXPECT_EQ(error_text([&] { b.alloc_zeroed(30000000, 16, 9); }), "heap exhausted: 30000000 bytes, tag 9");
    EXPECT_EQ(error_text([&] { b.alloc_top(30000000, 64, 200); }),
              "heap exhausted (top): 30000000 bytes, tag 200");
    EXPECT_EQ(error_text([&] { b.alloc_top_zeroed(30000000, 16, 9); }),
              "heap exhausted (top): 30000000 bytes, tag 9");
    EXPECT_TRUE(b.ee_ram == before);

    // The zeroing forms clear exactly the requested bytes of a block that held old data.
    for (bool top : {false, true}) {
        SCOPED_TRACE(top);
        const std::uint32_t old = top ? b.alloc_top(40, 16, 1) : b.alloc(40, 16, 1);
        // Fills 48 bytes, the 40 requested rounded up to a multiple of 16, so the padding holds
        // old data as well.
        for (std::uint32_t i = 0; i < 48; ++i) b.write8(old + i, 0xCC);
        b.heap.free(old);
        const std::uint32_t fresh = top ? b.alloc_top_zeroed(40, 16, 1) : b.alloc_zeroed(40, 16, 1);
        // The test has meaning only if the freed block is handed out again, because the old 0xCC
        // bytes are there.
        ASSERT_EQ(fresh, old);
        for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(b.read8(fresh + i), 0) << i;
        EXPECT_EQ(b.read8(fresh + 40), 0xCC);
    }
}

TEST(BootImage, TypedAccessMasksAndChecks) {
    Machine m;
    BootImage& b = *m.boot;
    // Addresses wrap at 32 MiB, so 0x22000100 and 0x100 are the same byte, and 0x02000102 below is
    // the upper half of this word.
    b.write32(0x22000100, 0x11223344);
    EXPECT_EQ(b.read32(0x100), 0x11223344u);
    EXPECT_EQ(b.read16(0x02000102), 0x1122);
    b.write8(0x200, 0x1FF);  // low 8 bits
    b.write16(0x202, 0x12345);
    // Byte 0x201 was not written and stays zero between 0xFF and 0x2345.
    EXPECT_EQ(b.read32(0x200), 0x234500FFu);
    b.write_float(0x1FFFFFC, -0.5f);
    EXPECT_EQ(b.read_float(0xFFFFFFFC), -0.5f);
    // Only the start address is masked. An access that begins inside RAM but runs past its end
    // throws instead of wrapping, unlike the string functions, which continue at offset 0.
    EXPECT_THROW(b.read32(0x1FFFFFD), std::out_of_range);
    EXPECT_THROW(b.write16(0x1FFFFFF, 0), std::out_of_range);
    // The top byte of -0.5f (0xBF000000) is intact, so the refused 16-bit write stored nothing.
    EXPECT_EQ(b.read8(0x1FFFFFF), 0xBF);
}

TEST(BootImage, Strings) {
    Machine m;
    BootImage& b = *m.boot;
    b.write_string(0x1000, "ABCDEF");
    EXPECT_EQ(b.read_string(0x1000, 4), "ABCD");
    EXPECT_EQ(b.read_string(0x1000, 100), "ABCDEF");
    EXPECT_EQ(b.read_string(0x1006, 100), "");
    b.write_string(0x2000, "AB");
    // The result is the address after the NUL: two characters and the NUL make three bytes.
    EXPECT_EQ(b.skip_string(0x2000), 0x2003u);
    EXPECT_EQ(b.skip_string(0x22000000 + 0x2000), 0x22002003u);  // not masked

    // Past the top of the image a string continues at offset 0.
    b.write_string(0x1FFFFFE, "XYZ");
    EXPECT_EQ(b.read8(0), 'Z');
    EXPECT_EQ(b.read8(1), 0);
    EXPECT_EQ(b.read_string(0x1FFFFFE, 10), "XYZ");
    // 0x1FFFFFE plus four bytes, again without masking, although the last two bytes were read at
    // offsets 0 and 1.
    EXPECT_EQ(b.skip_string(0x1FFFFFE), 0x2000002u);
    b.copy_string(0x3000, 0x1FFFFFE);
    EXPECT_EQ(b.read_string(0x3000, 10), "XYZ");

    // The copy ends with the NUL: the byte after it is left alone.
    b.write_string(0x4000, "QRS");
    b.write8(0x400C, 0x77);
    b.copy_string(0x4008, 0x4000);
    EXPECT_EQ(b.read_string(0x4008, 10), "QRS");
    EXPECT_EQ(b.read8(0x400B), 0);
    EXPECT_EQ(b.read8(0x400C), 0x77);
}

TEST(BootImage, StringWalksThatNeverMeetANulAreRefused) {
    Machine m;
    BootImage& b = *m.boot;
    // A copy onto its own next byte keeps moving the string's end ahead of the walk.
    b.write_string(0x5000, "AB");
    // Copying 'A' from 0x5000 to 0x5001 and then on to 0x5002 overwrites the NUL before it is
    // read, so only a limit on the walk can end it.
    EXPECT_EQ(error_text([&] { b.copy_string(0x5001, 0x5000); }), "EE string at 0x00005000 has no end");
    // With no zero byte left in RAM, a walk that wraps at the top would circle for ever without a
    // limit.
    std::fill(b.ee_ram.begin(), b.ee_ram.end(), 0x41);
    EXPECT_EQ(error_text([&] { b.skip_string(0x10); }), "EE string at 0x00000010 has no end");
}

TEST(BootImage, FormatInto) {
    Machine m;
    BootImage& b = *m.boot;
    b.write_string(0x6000, "usr/ovo/dat/st%03d");
    b.format_into(0x7000, 0x6000, 42);
    EXPECT_EQ(b.read_string(0x7000, 200), "usr/ovo/dat/st042");

    b.write_string(0x6000, "%0200d");
    for (std::uint32_t i = 0; i < 200; ++i) b.write8(0x7000 + i, 0xEE);
    b.format_into(0x7000, 0x6000, 9);
    // The full result would be 199 zeros and a 9. It is cut to 127 characters plus a NUL, so at
    // most 128 bytes of the target are written and the 0xEE at offset 128 survives.
    EXPECT_EQ(b.read_string(0x7000, 200), std::string(127, '0'));
    EXPECT_EQ(b.read8(0x7000 + 127), 0);
    EXPECT_EQ(b.read8(0x7000 + 128), 0xEE);

    // Only the first 256 bytes of the format are read: the conversion after them is never seen.
    b.write_string(0x6000, std::string(256, 'a') + "%d");
    EXPECT_THROW(b.format_into(0x7000, 0x6000, 1), std::runtime_error);

    // Refused formats write nothing.
    const std::string dangerous[] = {"%n", "%s", "%d%d"};
    for (const auto& format : dangerous) {
        b.write_string(0x6000, format);
        // Refilled before each attempt, so that a partial write by any one format would be
        // noticed.
        b.write_string(0x7000, "kept");
        EXPECT_THROW(b.format_into(0x7000, 0x6000, 1), std::runtime_error) << format;
        EXPECT_EQ(b.read_string(0x7000, 10), "kept");
    }

    // %c of 0 ends the result where the NUL lands.
    b.write_string(0x6000, "a%cb");
    b.format_into(0x7000, 0x6000, 0);
    EXPECT_EQ(b.read_string(0x7000, 10), "a");
}

TEST(BootImage, FrontEndGenerator) {
    Machine m;
    BootImage& b = *m.boot;
    b.write32(0x3A7E80, 0);
    EXPECT_EQ(b.random(1000), 0u);
    EXPECT_EQ(b.read32(0x3A7E80), 5u);
    EXPECT_EQ(b.random(1000), 0u);
    EXPECT_EQ(b.read32(0x3A7E80), 40u);
    // For these ranges the result is 0, but the seed still advances, here through 285, 2000 and
    // 14005. For 0x10000 the low 16 bits are zero, so there is nothing to divide by.
    for (std::uint32_t n : {0u, 1u, 0x10000u}) {
        const std::uint32_t seed = b.read32(0x3A7E80);
        EXPECT_EQ(b.random(n), 0u) << n;
        EXPECT_EQ(b.read32(0x3A7E80), seed * 7 + 5) << n;
    }
    b.write32(0x3A7E80, 0x10000);  // next seed 0x70005: 7 modulo 5
    // The result is the new seed's high half modulo the low 16 bits of the range: 0x10005 counts
    // as 5, and 7 modulo 5 is 2.
    EXPECT_EQ(b.random(0x10005), 2u);
    b.write32(0x3A7E80, 0xFFFFFFFF);  // wraps: 0xFFFFFFFE, high half 0xFFFF
    EXPECT_EQ(b.random(0xFFFF), 0u);
    EXPECT_EQ(b.read32(0x3A7E80), 0xFFFFFFFEu);
}

TEST(BootImage, ChapterOfMission) {
    Machine m;
    BootImage& b = *m.boot;
    // The pairs sit on both sides of each boundary: 20/21, 40/41, 50/51 and 99/100. Mission 0 and
    // numbers from 100 up give chapter 0.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2}, {50, 2}, {51, 3}, {99, 3}, {100, 0}, {0xFFFF, 0}};
    for (const auto& [mission, chapter] : cases) {
        b.write16(0x313E54, mission);
        EXPECT_EQ(mr::chapter_of_mission(b), chapter) << mission;
    }
}

TEST(BootImage, CopiesOfTheImageAreIndependent) {
    Machine m;
    BootImage& b = *m.boot;
    b.write32(0x123450, 0xCAFEF00D);
    const mr::EeRam copy = mr::copy_ee_ram(b);
    EXPECT_FALSE(copy.is_view());
    EXPECT_TRUE(std::equal(b.ee_ram.begin(), b.ee_ram.end(), copy.data()));
    // Changing the source after the copy shows that the copy owns its bytes rather than viewing
    // the live RAM.
    b.write32(0x123450, 0);
    EXPECT_EQ(copy.read32(0x123450), 0xCAFEF00Du);
}

}  // namespace
