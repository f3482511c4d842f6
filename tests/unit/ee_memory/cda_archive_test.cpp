/*
 * Checks how CdaArchive reads the file table inside the executable and serves files from CDA.PAK,
 * and how CdaLoader places those files in the game heap. A Folder holds a synthetic executable and
 * archive, and most tests damage one table row, name or file and compare the error text. The table
 * is validated in the constructor, while file contents are fetched on each read. The loader tests
 * add RAM and a heap, and inspect block headers directly.
 */
#include "game/machine/cda_archive.hpp"

#include "game/machine/ee_ram.hpp"
#include "game/machine/game_heap.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/ee_memory/sample_archive.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using mr::CdaArchive;
using mr::test::BootElfBuilder;
using mr::test::CdaArchiveBuilder;
namespace fs = std::filesystem;

// Added to a file offset, this gives the address a name pointer must hold: 0x16720C becomes
// 0x26620C.
constexpr std::uint32_t kNameAddressBase = 0x100000 - 0x1000;  // EE address of file offset 0

using mr::test::sample_archive;

// Fixes the expected exception type to std::runtime_error for the whole file, so the cases need to
// give just the call and the message.
template <typename F>
std::string runtime_error_text(F&& f) {
    return mr::test::error_text<std::runtime_error>(std::forward<F>(f));
}

struct Folder {
    mr::test::TempDir dir{"cda"};
    fs::path data;
    fs::path exe() const { return data / "SLUS_907.41"; }
    fs::path pak() const { return data / "CDA.PAK"; }
};

// The result is held by pointer, so the TempDir inside stays in one place and the folder belongs
// to the test that asked for it.
std::unique_ptr<Folder> make_folder(BootElfBuilder elf = {},
                                    const CdaArchiveBuilder& cda = sample_archive()) {
    auto f = std::make_unique<Folder>();
    f->data = mr::test::write_game_folder(f->dir, std::move(elf), cda);
    return f;
}

TEST(CdaArchive, ReadsTheTableAndServesFilesByExactName) {
    const auto f = make_folder();
    const CdaArchive archive(f->exe(), f->pak());
    ASSERT_EQ(archive.entries().size(), CdaArchive::kRowCount);
    EXPECT_EQ(archive.entries()[1].name, "usr/ovo/dat/a.mfb");
    // The 11 bytes of TITLE.PAK come first, so the next file starts at offset 11.
    EXPECT_EQ(archive.entries()[1].offset, 11u);
    EXPECT_EQ(archive.entries()[1].size, 300u);
    // The sample archive fills rows 0 to 2; from here on the builder has put filler rows.
    EXPECT_EQ(archive.entries()[3].name, BootElfBuilder::kFillerName);
    // The archive object keeps the entire executable, not just the table.
    EXPECT_EQ(archive.executable().size(), fs::file_size(f->exe()));

    const auto* title = archive.find("usr/ovo/dat/pak/TITLE.PAK");
    ASSERT_NE(title, nullptr);
    const auto bytes = archive.read(*title);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "title bytes");
    EXPECT_EQ(archive.read_asset("usr/ovo/dat/a.mfb"), std::vector<std::uint8_t>(300, 'm'));
    EXPECT_TRUE(archive.read_asset("usr/ovo/dat/empty.tib").empty());

    // Near misses differ in letter case, by a leading slash or by one missing character. The empty
    // string must not match either.
    for (const char* near_miss :
         {"usr/ovo/dat/pak/title.pak", "/usr/ovo/dat/a.mfb", "usr/ovo/dat/a.mf", ""}) {
        EXPECT_EQ(archive.find(near_miss), nullptr) << near_miss;
    }
    EXPECT_EQ(runtime_error_text([&] { archive.read_asset("usr/ovo/dat/missing.mfb"); }),
              "asset not found: usr/ovo/dat/missing.mfb");
}

TEST(CdaArchive, TheLowerRowWinsForADuplicateName) {
    CdaArchiveBuilder cda;
    cda.add("DUP.BIN", "first").add("DUP.BIN", "second");
    const auto f = make_folder({}, cda);
    const CdaArchive archive(f->exe(), f->pak());
    const auto bytes = archive.read_asset("DUP.BIN");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
}

TEST(CdaArchive, EntriesMustEndInsideTheArchive) {
    CdaArchiveBuilder cda = sample_archive();
    // The size is taken from the builder, so that the rows below can be placed exactly against the
    // archive's end.
    const auto size = static_cast<std::uint32_t>(cda.bytes().size());
    {
        BootElfBuilder elf;
        elf.set_row(100, "LAST.BIN", size - 5, 5);  // ends exactly at the end
        const auto f = make_folder(elf, cda);
        const CdaArchive archive(f->exe(), f->pak());
        EXPECT_EQ(archive.read_asset("LAST.BIN").size(), 5u);
    }
    {
        BootElfBuilder elf;
        elf.set_row(100, "LAST.BIN", size - 5, 6);
        // One byte more than the row above. The refusal comes from the constructor, before
        // anything is read from the entry.
        const auto f = make_folder(elf, cda);
        EXPECT_EQ(runtime_error_text([&] { CdaArchive(f->exe(), f->pak()); }),
                  "CDA entry outside archive: LAST.BIN");
    }
    {
        BootElfBuilder elf;
        // In 32 bits 0xFFFFFFFF + 2 would be 1 and would look as if it lay inside the archive.
        elf.set_row(7, "WRAP.BIN", 0xFFFFFFFF, 2);  // the sum is taken without wrap-around
        const auto f = make_folder(elf, cda);
        EXPECT_EQ(runtime_error_text([&] { CdaArchive(f->exe(), f->pak()); }),
                  "CDA entry outside archive: WRAP.BIN");
    }
}

TEST(CdaArchive, NameRules) {
    struct Case {
        const char* what;
        std::string name;
        const char* error;  // null: accepted
    };
    // The NUL must come within the first 512 bytes, so 511 characters is the longest name. The
    // bytes 0x80 and 0xFF are negative where char is signed, and must be refused all the same.
    const Case cases[] = {
        {"every allowed character", "-./0189?AZ\\_az", nullptr},
        {"511 characters", std::string(511, 'a'), nullptr},
        {"512 characters", std::string(512, 'a'), "unterminated filename in SLUS CDA table"},
        {"a space", "usr/a b.mfb", "invalid filename in SLUS CDA table"},
        {"a colon", "C:x", "invalid filename in SLUS CDA table"},
        {"a byte of 0x80", "a\x80", "invalid filename in SLUS CDA table"},
        {"a byte of 0xFF", "\xFF", "invalid filename in SLUS CDA table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BootElfBuilder elf;
        // Row 2838 is the last of the table, so a reader that stopped early would miss the bad
        // name. Offset and size 0 keep the range check out of the way.
        elf.set_row(2838, c.name, 0, 0);
        const auto f = make_folder(elf);
        const std::string error = runtime_error_text([&] {
            const CdaArchive archive(f->exe(), f->pak());
            // Runs only when the constructor accepted the name, and then confirms that it was
            // stored unchanged.
            EXPECT_EQ(archive.entries().back().name, c.name);
        });
        EXPECT_EQ(error, c.error ? c.error : "<no error>");
    }
}

TEST(CdaArchive, NamePointersMustLieInsideTheExecutable) {
    // With an empty archive every row is a filler row, so the executable's size is known up front.
    const CdaArchiveBuilder empty;
    const std::uint32_t exe_size = static_cast<std::uint32_t>(BootElfBuilder().build().size());
    struct Case {
        const char* what;
        std::uint32_t address;
        const char* error;
    };
    // A pointer is refused below 0x100000, and its file offset must then be less than the file's
    // size. The last case points at a NUL, which gives an empty name, and that is accepted.
    const Case cases[] = {
        {"below 0x100000", 0xFFFFF, "invalid SLUS virtual address"},
        {"zero", 0, "invalid SLUS virtual address"},
        {"just past the file", exe_size + kNameAddressBase, "filename pointer outside SLUS"},
        {"far past the file", 0xFFFFFFFF, "filename pointer outside SLUS"},
        {"last byte of the file", exe_size - 1 + kNameAddressBase, "<no error>"},  // the last name's NUL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BootElfBuilder elf;
        elf.set_row_name_address(5, c.address);
        const auto f = make_folder(elf, empty);
        EXPECT_EQ(runtime_error_text([&] { CdaArchive(f->exe(), f->pak()); }), c.error);
    }

    // A name that runs into the end of the file without its NUL.
    BootElfBuilder elf;
    elf.set_row_name_address(5, exe_size - 3 + kNameAddressBase);
    // Overwrites the last three bytes, including the final NUL, so the name ABC runs right up to
    // the end of the file.
    elf.patch(exe_size - 3, {'A', 'B', 'C'});
    const auto f = make_folder(elf, empty);
    EXPECT_EQ(runtime_error_text([&] { CdaArchive(f->exe(), f->pak()); }),
              "unterminated filename in SLUS CDA table");
}

TEST(CdaArchive, SmallestExecutableWithATable) {
    // Every row names one string placed in the 8 bytes after the table, so nothing else follows.
    constexpr std::uint32_t kName = 0x16720C;
    BootElfBuilder elf;
    // Each row has to be redirected: one left alone would still need the builder's filler name,
    // which would make the file longer.
    for (std::uint32_t row = 0; row < BootElfBuilder::kRowCount; ++row)
        elf.set_row_name_address(row, kName + kNameAddressBase);
    // The table starts at file offset 0x15ECF8 and has 2839 rows of 12 bytes, so it ends at
    // 0x16720C, where this string begins.
    elf.patch(kName, {'F', 'I', 'L', 'L', 'E', 'R', 0});
    const CdaArchiveBuilder empty;
    const auto f = make_folder(elf, empty);
    ASSERT_EQ(fs::file_size(f->exe()), CdaArchive::kMinExecutableSize);
    EXPECT_EQ(CdaArchive(f->exe(), f->pak()).entries().front().name, "FILLER");

    // The string takes seven of the eight bytes after the table, so the removed byte belongs to no
    // name. The refusal therefore comes from the size check alone.
    elf.truncate(CdaArchive::kMinExecutableSize - 1);
    const auto g = make_folder(elf, empty);
    EXPECT_EQ(runtime_error_text([&] { CdaArchive(g->exe(), g->pak()); }),
              "SLUS is too small for known CDA table");
}

TEST(CdaArchive, MissingFiles) {
    const auto f = make_folder();
    const auto no_exe = f->data / "nope" / "SLUS_907.41";
    EXPECT_EQ(runtime_error_text([&] { CdaArchive(no_exe, f->pak()); }),
              "could not open SLUS executable: " + no_exe.string());
    const auto no_pak = f->data / "CDA2.PAK";
    EXPECT_EQ(runtime_error_text([&] { CdaArchive(f->exe(), no_pak); }),
              "could not open CDA.PAK: " + no_pak.string());
    // Any kind of entry counts as existing; a folder then has no file size to give.
    EXPECT_THROW(CdaArchive(f->exe(), f->data), fs::filesystem_error);
}

TEST(CdaArchive, EveryReadOpensTheArchiveAgain) {
    const auto f = make_folder();
    const CdaArchive archive(f->exe(), f->pak());
    // The constructor's range check has already passed on the full archive, so the damage can be
    // found only when an entry is read. TITLE.PAK, in the first 11 bytes, stays readable.
    fs::resize_file(f->pak(), 100);  // a.mfb (11..311) is cut short
    EXPECT_EQ(archive.read_asset("usr/ovo/dat/pak/TITLE.PAK").size(), 11u);
    EXPECT_EQ(runtime_error_text([&] { archive.read_asset("usr/ovo/dat/a.mfb"); }),
              "short read from CDA.PAK for usr/ovo/dat/a.mfb");
    // TITLE.PAK was read a moment ago and now fails, so its contents were not cached.
    fs::remove(f->pak());
    EXPECT_EQ(runtime_error_text([&] { archive.read_asset("usr/ovo/dat/pak/TITLE.PAK"); }),
              "could not reopen CDA.PAK");
}

// Joins an archive, a fresh RAM image, a heap and a loader for the tests below.
class CdaLoaderTest : public ::testing::Test {
protected:
    // The order of the members matters, since they are constructed from top to bottom: the archive
    // needs the folder's files, the heap works on ram, and the loader holds pointers to the heap
    // and the archive.
    std::unique_ptr<Folder> folder = make_folder();
    CdaArchive archive{folder->exe(), folder->pak()};
    std::vector<std::uint8_t> ram = mr::new_ee_image();
    mr::GameHeap heap{mr::EeView(ram), mr::GameHeap::kBootHeader};
    mr::CdaLoader loader{mr::EeView(ram), &heap, &archive};

    // Writes the heap's layout into ram. Tests that want a small heap call init again with another
    // capacity.
    void SetUp() override { heap.init(mr::GameHeap::kBootCapacity, 0); }
};

TEST_F(CdaLoaderTest, LoadsIntoTagThreeBlocksFromEitherEnd) {
    const std::uint32_t a = loader.load("usr/ovo/dat/a.mfb");
    EXPECT_EQ(a, 0x4CFFC0u);
    EXPECT_EQ(ram[a - 16 + 14], 3);
    // The word at offset 4 of a block header is the address where its data ends. The 300-byte file
    // takes 304 bytes, the next multiple of 16.
    EXPECT_EQ(mr::EeConstView(ram).read32(a - 16 + 4) - a, 304u);
    EXPECT_TRUE(std::all_of(ram.begin() + a, ram.begin() + a + 300, [](std::uint8_t b) { return b == 'm'; }));

    const std::uint32_t t = loader.load_top("usr/ovo/dat/pak/TITLE.PAK");
    EXPECT_EQ(t % 64, 0u);
    EXPECT_EQ(t, 0x1ECFF40u);  // the largest multiple of 64 below (end block - 16 bytes)
    EXPECT_EQ(ram[t - 16 + 14], 3);
    EXPECT_EQ(std::string(ram.begin() + t, ram.begin() + t + 11), "title bytes");
}

TEST_F(CdaLoaderTest, EmptyFileGivesABlockWithNothingCopied) {
    const std::uint32_t a = loader.load("usr/ovo/dat/empty.tib");
    EXPECT_EQ(mr::EeConstView(ram).read32(a - 16 + 4), a);  // data size 0
    EXPECT_EQ(ram[a - 16 + 14], 3);
}

TEST_F(CdaLoaderTest, FailedLoadsLeaveTheHeapUnchanged) {
    // The file takes 304 of these 432 bytes, so the 128 left cannot hold a second copy from either
    // end.
    heap.init(0x200, 0);  // room for 0x1B0 bytes of data
    // Taken after init, so the comparison covers the heap's own headers as well as the free space.
    const auto before = ram;
    EXPECT_EQ(runtime_error_text([&] { loader.load("usr/ovo/dat/none.mfb"); }),
              "CDA.PAK has no entry usr/ovo/dat/none.mfb");
    EXPECT_EQ(runtime_error_text([&] { loader.load_top("usr/ovo/dat/none.mfb"); }),
              "CDA.PAK has no entry usr/ovo/dat/none.mfb");
    EXPECT_TRUE(ram == before);
    // 300 bytes fit from the bottom; from the top the block also needs its alignment step.
    loader.load("usr/ovo/dat/a.mfb");
    const auto one_loaded = ram;
    EXPECT_EQ(runtime_error_text([&] { loader.load("usr/ovo/dat/a.mfb"); }),
              "heap exhausted loading usr/ovo/dat/a.mfb");
    EXPECT_EQ(runtime_error_text([&] { loader.load_top("usr/ovo/dat/a.mfb"); }),
              "heap exhausted loading usr/ovo/dat/a.mfb");
    EXPECT_TRUE(ram == one_loaded);
    // The name is still found in the table held in memory, so the load fails only when it opens
    // the archive. No block may be left behind in the heap after that.
    fs::remove(folder->pak());
    heap.init(0x200, 0);
    const auto fresh = ram;
    EXPECT_EQ(runtime_error_text([&] { loader.load("usr/ovo/dat/a.mfb"); }), "could not reopen CDA.PAK");
    EXPECT_TRUE(ram == fresh);
}

}  // namespace
