/*
 * Feeds hand-built ELF files to mr::load_boot_elf and checks either the memory image it returns or
 * the text of the error it throws. The files come from BootElfBuilder, in places patched as raw
 * bytes, and are written to a temporary folder before loading. load_error serves the refusal tests
 * by turning the outcome into a string, so success and failure can be compared the same way. The
 * image is indexed directly by EE address, counted from 0, although the lowest segment address
 * accepted is 0x100000.
 */
#include "game/machine/boot_elf.hpp"

#include "game/machine/ee_ram.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using mr::test::BootElfBuilder;
using mr::test::ElfProgramHeader;
using Bytes = std::vector<std::uint8_t>;

Bytes filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// Writes the bytes under one fixed name, so that a test can predict the path inside the message.
// The helper's "<no error>" marker becomes "<loaded>", which lets a table of cases hold one
// expected string per row.
std::string load_error(const mr::test::TempDir& dir, const Bytes& file) {
    const auto path = dir.write("SLUS_907.41", file);
    const std::string error = mr::test::error_text<std::runtime_error>([&] { mr::load_boot_elf(path); });
    return error == "<no error>" ? "<loaded>" : error;
}

TEST(LoadBootElf, CopiesSegmentsAndZeroFillsTheirMemory) {
    mr::test::TempDir dir("elf");
    Bytes code = {1, 2, 3, 4, 5};
    const auto path = BootElfBuilder::bare()
                          .add_load(0x100000, code, 0x10)
                          .add_header(ElfProgramHeader{4, 0, 0x300000, 8, 8})  // PT_NOTE: passed over
                          .add_load(0x1FFFFF0, filled(16, 0x77))
                          .write(dir);
    const auto image = mr::load_boot_elf(path);
    ASSERT_EQ(image.size(), mr::kEeRamSize);
    EXPECT_EQ(mr::EeConstView(image).read32(0x100000), 0x04030201u);
    EXPECT_EQ(image[0x100004], 5);
    // The note header has file offset 0, so copying it by mistake would put the ELF magic byte
    // 0x7F here.
    EXPECT_EQ(image[0x300000], 0);
    // The segment ends at 0x1FFFFF0 + 16 = 0x2000000, exactly the top of RAM, so its last word
    // must still load, and the byte just below its start must stay zero.
    EXPECT_EQ(mr::EeConstView(image).read32(0x1FFFFFC), 0x77777777u);
    EXPECT_EQ(image[0x1FFFFEF], 0);
}

TEST(LoadBootElf, LaterSegmentWinsIncludingItsZeroFill) {
    mr::test::TempDir dir("elf");
    const auto path = BootElfBuilder::bare()
                          .add_load(0x200000, filled(32, 0xAA))
                          .add_load(0x200008, filled(4, 0xBB), 16)
                          .write(dir);
    const auto image = mr::load_boot_elf(path);
    EXPECT_EQ(image[0x200007], 0xAA);
    EXPECT_EQ(mr::EeConstView(image).read32(0x200008), 0xBBBBBBBBu);
    // The second segment has 4 file bytes but 16 bytes of memory, 0x200008 to 0x200017. Its 12
    // zeros overwrite the earlier 0xAA, and 0x200018 is the first byte after it that keeps the old
    // value.
    for (std::uint32_t a = 0x20000C; a < 0x200018; ++a) EXPECT_EQ(image[a], 0) << a;
    EXPECT_EQ(image[0x200018], 0xAA);
}

TEST(LoadBootElf, HeaderTableAtTheVeryEndAndCutShort) {
    mr::test::TempDir dir("elf");
    Bytes file = BootElfBuilder::bare()
                     .add_load(0x180000, filled(8, 0x11))
                     .add_load(0x190000, filled(8, 0x22))
                     .build();
    // Move the two program headers to the end of the file: the table then ends exactly at the end.
    const Bytes headers(file.begin() + BootElfBuilder::kProgramHeaderOffset,
                        file.begin() + BootElfBuilder::kProgramHeaderOffset + 64);
    const auto table = static_cast<std::uint32_t>(file.size());
    // Offset 0x1C of a 32-bit ELF header holds the file offset of the program header table. The
    // payloads do not move, so the offsets inside the copied headers remain right.
    mr::test::put_le32(file, 0x1C, table);
    file.insert(file.end(), headers.begin(), headers.end());

    auto image = mr::load_boot_elf(dir.write("whole.elf", file));
    EXPECT_EQ(image[0x180000], 0x11);
    EXPECT_EQ(image[0x190000], 0x22);

    file.pop_back();  // the second header is one byte short: it and what follows are ignored
    image = mr::load_boot_elf(dir.write("cut.elf", file));
    EXPECT_EQ(image[0x180000], 0x11);
    EXPECT_EQ(image[0x190000], 0);

    file.resize(table + 31);  // no whole header left
    EXPECT_EQ(load_error(dir, file), "ELF has no PT_LOAD segment: " + (dir / "SLUS_907.41").string());
}

TEST(LoadBootElf, RefusesSegmentsOutsideTheFileOrEeRam) {
    struct Case {
        const char* what;
        ElfProgramHeader header;
        bool loads;
    };
    // The bare file is the ELF header, one program header and 64 payload bytes from offset 84.
    constexpr std::uint32_t kPayload = 84, kSize = 84 + 64;
    // The header fields are type, file offset, address, size in the file and size in memory. Two
    // cases catch sums made in 32 bits: 0xFFFFFFF0 + 0x20 would become 0x10, inside the file, and
    // 0x1000000 + 0xFFFFFFF0 would become 0xFFFFF0, below 32 MiB. In the last case the memory size
    // ends exactly at 32 MiB, while the 16 file bytes would run 8 bytes past it.
    const Case cases[] = {
        {"below EE RAM", {1, kPayload, 0x0FFFFF, 16, 16}, false},
        {"lowest address", {1, kPayload, 0x100000, 16, 16}, true},
        {"at 32 MiB", {1, kPayload, 0x2000000, 16, 16}, false},
        {"ends at 32 MiB", {1, kPayload, 0x1FFFFF0, 16, 16}, true},
        {"one byte past 32 MiB", {1, kPayload, 0x1FFFFF0, 16, 17}, false},
        {"file bytes end at the file's end", {1, kSize - 16, 0x100000, 16, 16}, true},
        {"file bytes one past the file's end", {1, kSize - 15, 0x100000, 16, 16}, false},
        {"offset plus size wraps", {1, 0xFFFFFFF0, 0x100000, 0x20, 0x20}, false},
        {"memory size wraps", {1, kPayload, 0x1000000, 0, 0xFFFFFFF0}, false},
        {"file size above memory size", {1, kPayload, 0x100000, 16, 8}, false},
        {"file size above memory size at the top", {1, kPayload, 0x1FFFFF8, 16, 8}, false},
    };
    mr::test::TempDir dir("elf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = BootElfBuilder::bare().add_header(c.header).build();
        // The builder gives the headers alone here; the padding supplies the payload bytes that
        // the offsets in the table point to.
        file.resize(kSize, 0x5A);
        // The offsets in the table assume a 52-byte ELF header and one 32-byte program header. If
        // the builder's layout changed, the cases would test the wrong bounds, so the test stops.
        ASSERT_EQ(mr::test::BootElfBuilder::kProgramHeaderOffset + 32u, kPayload);
        EXPECT_EQ(load_error(dir, file), c.loads ? "<loaded>" : "ELF segment out of range");
    }
}

TEST(LoadBootElf, RefusesFilesThatAreNoBootExecutable) {
    mr::test::TempDir dir("elf");
    const std::string path = (dir / "SLUS_907.41").string();
    Bytes good = BootElfBuilder::bare().add_load(0x100000, filled(4, 1)).build();

    // A 32-bit ELF header takes 52 bytes, so this file is one byte short of it.
    Bytes short_file(good.begin(), good.begin() + 51);
    EXPECT_EQ(load_error(dir, short_file), "not an ELF: " + path);
    Bytes bad_magic = good;
    // The magic is 0x7F followed by "ELF". Changing just its fourth byte shows that the whole
    // magic is compared.
    bad_magic[3] = 'f';
    EXPECT_EQ(load_error(dir, bad_magic), "not an ELF: " + path);

    Bytes no_load = BootElfBuilder::bare()
                        .add_header(ElfProgramHeader{0, 0, 0, 0, 0})
                        .add_header(ElfProgramHeader{4, 0, 0x100000, 4, 4})
                        .build();
    EXPECT_EQ(load_error(dir, no_load), "ELF has no PT_LOAD segment: " + path);
    Bytes no_headers = BootElfBuilder::bare().build();
    EXPECT_EQ(load_error(dir, no_headers), "ELF has no PT_LOAD segment: " + path);

    const auto missing = dir / "absent" / "SLUS_907.41";
    try {
        mr::load_boot_elf(missing);
        // Reached only when nothing was thrown; without it a load that wrongly succeeds would pass
        // unnoticed.
        ADD_FAILURE() << "a missing file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open " + missing.string());
    }

    // A folder in the file's place is not a file that opens (on Linux a stream opens it, and its
    // size reads as enormous).
    const auto folder = dir / "folder" / "SLUS_907.41";
    std::filesystem::create_directories(folder);
    try {
        mr::load_boot_elf(folder);
        ADD_FAILURE() << "a folder loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open " + folder.string());
    }
}

TEST(LoadBootElf, CompleteExecutableMapsItselfAtTheGamesAddress) {
    mr::test::TempDir dir("elf");
    BootElfBuilder elf;
    elf.add_file("usr/ovo/dat/a.mfb", 0, 4);
    const Bytes file = elf.build();
    const auto image = mr::load_boot_elf(elf.write(dir));
    // File offset 0x1000 + k is EE 0x100000 + k, the rule the file table's name pointers follow.
    for (std::uint32_t k : {0u, 0x15DCF8u, 0x166214u}) EXPECT_EQ(image[0x100000 + k], file[0x1000 + k]) << k;
    // The third word of the first 12-byte table row is the name pointer. It is already an EE
    // address, so it indexes the image without conversion.
    const std::uint32_t name = mr::EeConstView(image).read32(0x100000 + 0x15DCF8 + 8);
    EXPECT_EQ(image[name], 'u');
}

}  // namespace
