/*
 * Checks the lookup from a model's PAK string to the name of its bank, which is parsed from two
 * files: a list file with an offset table and counted entries, and a PAK file holding the strings
 * that the entries refer to by index. A builder produces both files, and the tests either parse
 * them as they are or damage bytes first. A model given two different banks has no usable answer
 * and is flagged instead, while malformed input must throw with an exact message. The last test
 * takes the same pair through a CDA archive.
 */
#include "game/gfx/unit_list.hpp"

#include "game/machine/cda_archive.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/unit_list_builder.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using test::UnitListBuilder;
using test::UnitListEntry;

UnitList parse(const UnitListBuilder& b) { return UnitList(b.list_file(), b.pak_file()); }

// The body is listed twice with the same bank, which counts as one; the arm has a.tib and b.tib,
// so its lookup is empty and the flag is set. List 9 holds the entries to drop: index -1, an empty
// bank name and an empty PAK string. Two names remain, the ambiguous arm included. Lookups are
// case-sensitive.
TEST(UnitList, RecordsNamesByPakString) {
    UnitListBuilder b;
    const auto body = b.pak_string("usr/ovo/dat/body.mfb");
    const auto arm = b.pak_string("usr/ovo/dat/arm.mfb");
    const auto empty = b.pak_string("");
    const auto gun = b.pak_string("usr/ovo/dat/gun.mfb");
    b.list(0, {{"usr/ovo/dat/body.tib", "second", body}, {"usr/ovo/dat/body.tib", "", body}});
    b.list(3, {{"usr/ovo/dat/a.tib", "x", arm}, {"usr/ovo/dat/b.tib", "y", arm}});
    b.list(9, {{"usr/ovo/dat/none.tib", "", -1}, {"", "", gun}, {"usr/ovo/dat/e.tib", "", empty}});
    const UnitList list = parse(b);
    EXPECT_EQ(list.bank_of("usr/ovo/dat/body.mfb"), "usr/ovo/dat/body.tib");
    EXPECT_FALSE(list.names_several_banks("usr/ovo/dat/body.mfb"));
    EXPECT_EQ(list.bank_of("usr/ovo/dat/arm.mfb"), "");
    EXPECT_TRUE(list.names_several_banks("usr/ovo/dat/arm.mfb"));
    EXPECT_EQ(list.bank_of("usr/ovo/dat/gun.mfb"), "");
    EXPECT_FALSE(list.names_several_banks("usr/ovo/dat/gun.mfb"));
    EXPECT_EQ(list.bank_of("USR/OVO/DAT/BODY.MFB"), "");
    EXPECT_EQ(list.names().size(), 2u);  // the entries without a PAK string or a name are not kept
}

// The count is a signed byte, so 0x80 reads as -128 and the entry behind it is ignored. List 2 is
// found through its own offset and is unaffected.
TEST(UnitList, NegativeCountEmptiesAList) {
    UnitListBuilder b;
    const auto m = b.pak_string("usr/ovo/dat/m.mfb");
    const auto n = b.pak_string("usr/ovo/dat/n.mfb");
    b.list(1, {{"usr/ovo/dat/m.tib", "", m}}).count_byte(1, 0x80);
    b.list(2, {{"usr/ovo/dat/n.tib", "", n}});
    const UnitList list = parse(b);
    EXPECT_EQ(list.bank_of("usr/ovo/dat/m.mfb"), "");
    EXPECT_EQ(list.bank_of("usr/ovo/dat/n.mfb"), "usr/ovo/dat/n.tib");
}

TEST(UnitList, StringsEndingAtTheFileEnd) {
    UnitListBuilder b;
    b.bank_for("usr/ovo/dat/m.mfb", "usr/ovo/dat/m.tib");
    // The PAK file's last byte is the string's NUL: read.
    EXPECT_EQ(parse(b).bank_of("usr/ovo/dat/m.mfb"), "usr/ovo/dat/m.tib");
    std::vector<std::uint8_t> pak = b.pak_file();
    // Without the closing NUL the string would run off the buffer, so the parser must refuse it
    // instead of taking the end of the file as the end of the string.
    pak.pop_back();
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { UnitList(b.list_file(), pak); }),
              "unit list: unterminated string");
}

TEST(UnitList, Refusals) {
    UnitListBuilder b;
    b.bank_for("usr/ovo/dat/m.mfb", "usr/ovo/dat/m.tib");
    const std::vector<std::uint8_t> list = b.list_file(), pak = b.pak_file();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> list, pak;
        const char* error;
    };
    // Offsets are 4 bytes, low byte first, so list 9's starts at byte 36. An offset equal to the
    // file size is the smallest one that is already out of range.
    std::vector<std::uint8_t> offset_past = list;
    offset_past[4 * 9] = static_cast<std::uint8_t>(list.size());  // list 9 at the end
    offset_past[4 * 9 + 1] = static_cast<std::uint8_t>(list.size() >> 8);
    std::vector<std::uint8_t> no_index(list.begin(), list.end());
    // List 0 is the only one with an entry; cut the file right before its PAK index byte (lists 1..9
    // then point past the end, but list 0 is read first).
    const std::size_t list0 = list[0];
    // What stays of list 0 is its count byte, the 17 characters of the bank name, that name's NUL
    // and the NUL of the empty second string: 20 bytes, with the index next.
    no_index.resize(list0 + 1 + std::string("usr/ovo/dat/m.tib").size() + 2);
    // Each row breaks one thing and leaves the other file intact. The six-byte table ends inside
    // its second offset, the two-byte PAK can't hold a row, and the last cut keeps the count and
    // just two characters of the name.
    const Case cases[] = {
        {"short offset table", std::vector<std::uint8_t>{4, 0, 0, 0, 0, 0}, pak,
         "unit list: read past the end"},
        {"list offset past the end", offset_past, pak, "unit list: list offset past the end"},
        {"entry without its index", no_index, pak, "unit list: entry without its PAK index"},
        {"missing PAK row", list, std::vector<std::uint8_t>(pak.begin(), pak.begin() + 2),
         "unit list: read past the end"},
        {"string past the end",
         std::vector<std::uint8_t>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list0) + 3), pak,
         "unit list: unterminated string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_text<std::runtime_error>([&] { UnitList(c.list, c.pak); }), c.error) << c.what;
}

TEST(UnitList, ReadFromTheArchive) {
    test::TempDir dir("unit_list");
    test::CdaArchiveBuilder archive;
    UnitListBuilder b;
    b.bank_for("usr/ovo/dat/m.mfb", "usr/ovo/dat/m.tib");
    b.add_to(archive);
    const auto folder = test::write_game_folder(dir, test::BootElfBuilder(), archive);
    const CdaArchive cda(folder / "SLUS_907.41", folder / "CDA.PAK");
    EXPECT_EQ(UnitList(cda).bank_of("usr/ovo/dat/m.mfb"), "usr/ovo/dat/m.tib");

    // This archive holds the list but not the PAK, so the error has to name the PAK's path.
    test::TempDir empty_dir("unit_list");
    test::CdaArchiveBuilder only_list;
    only_list.add("usr/ovo/dat/untlst.mfb", b.list_file());
    const auto other = test::write_game_folder(empty_dir, test::BootElfBuilder(), only_list);
    const CdaArchive without_pak(other / "SLUS_907.41", other / "CDA.PAK");
    // The braces matter: with parentheses this statement would declare a new variable called
    // without_pak instead of building a list from the archive.
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { UnitList{without_pak}; }),
              "asset not found: usr/ovo/dat/pak/UNTLST.PAK");
}

}  // namespace
}  // namespace mr
