// A mission's copy-on-write EE memory: pages, guards, and the caches of a view.
#include "game/machine/sim_memory.hpp"

#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::MissionImageBuilder;

// A 32 MiB image whose every byte is a function of its address.
const EeRam& patterned_ram() {
    static const EeRam ram = [] {
        std::vector<std::uint8_t> image = new_ee_image();
        for (std::uint32_t a = 0; a < kEeRamSize; ++a) image[a] = MissionImageBuilder::pattern(a);
        return EeRam(std::move(image));
    }();
    return ram;
}

std::uint8_t original(std::uint32_t address) { return MissionImageBuilder::pattern(ee_offset(address)); }

std::uint32_t original32(std::uint32_t address) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) v |= std::uint32_t{original(address + i)} << (8 * i);
    return v;
}

class SimMemoryTest : public ::testing::Test {
protected:
    PageMap pages;
    // The guards of a World without records beyond its fixed globals and tables.
    std::vector<GuardRange> guards = merged_guard_ranges(World{});

    SimMemory view() { return SimMemory(&pages, &patterned_ram(), &guards); }
};

TEST_F(SimMemoryTest, AWordAcrossAPageEndCopiesBothPagesAndLeavesTheImage) {
    const std::uint8_t before[4] = {original(0x200FFE), original(0x200FFF), original(0x201000),
                                    original(0x201001)};
    view().write32(0x200FFE, 0xA1B2C3D4);

    ASSERT_EQ(pages.size(), 2u);
    ASSERT_TRUE(pages.count(0x200000));
    ASSERT_TRUE(pages.count(0x201000));
    EXPECT_EQ(pages.at(0x200000)[0xFFE], 0xD4);
    EXPECT_EQ(pages.at(0x201000)[0x001], 0xA1);
    // The rest of each copy is the image's page.
    EXPECT_EQ(pages.at(0x200000)[0x000], original(0x200000));
    EXPECT_EQ(pages.at(0x201000)[0xFFF], original(0x201FFF));

    EXPECT_EQ(view().read32(0x200FFE), 0xA1B2C3D4u);
    const EeRam& ram = patterned_ram();
    EXPECT_EQ(ram.read8(0x200FFE), before[0]);
    EXPECT_EQ(ram.read8(0x200FFF), before[1]);
    EXPECT_EQ(ram.read8(0x201000), before[2]);
    EXPECT_EQ(ram.read8(0x201001), before[3]);
}

// Typed accesses of every size, at the last offsets that fit a page and the first that do not.
TEST_F(SimMemoryTest, TypedAccessesAtPageEnds) {
    struct Case {
        std::uint32_t address;
        int size;
        std::size_t pages_written;
    };
    const Case cases[] = {
        {0x300FFF, 1, 1}, {0x300FFE, 2, 1}, {0x310FFF, 2, 2}, {0x320FFC, 4, 1},
        {0x330FFD, 4, 2}, {0x340FF8, 8, 1}, {0x350FF9, 8, 2}, {0x360FFF, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " size " + std::to_string(c.size));
        pages.clear();
        SimMemory mem = view();
        const std::uint64_t value = 0x0102030405060708ull;
        switch (c.size) {
            case 1:
                mem.write8(c.address, 0x708);
                break;  // the low byte
            case 2:
                mem.write16(c.address, 0xABCD0708);
                break;
            case 4:
                mem.write32(c.address, 0x05060708);
                break;
            default:
                mem.write64(c.address, value);
                break;
        }
        EXPECT_EQ(pages.size(), c.pages_written);
        SimMemory fresh = view();
        switch (c.size) {
            case 1:
                EXPECT_EQ(fresh.read8(c.address), 0x08);
                break;
            case 2:
                EXPECT_EQ(fresh.read16(c.address), 0x0708);
                break;
            case 4:
                EXPECT_EQ(fresh.read32(c.address), 0x05060708u);
                break;
            default:
                EXPECT_EQ(fresh.read64(c.address), value);
                break;
        }
        // Byte by byte, little-endian, through the pages.
        for (int i = 0; i < c.size; ++i) EXPECT_EQ(fresh.read8(c.address + i), 8 - i) << i;
        // The byte after the value is still the image's.
        EXPECT_EQ(fresh.read8(c.address + c.size), original(c.address + c.size));
    }
}

TEST_F(SimMemoryTest, FloatsAndQuadwordsComeFromPagesOrTheImage) {
    SimMemory mem = view();
    mem.write_float(0x400FFE, 1.5f);
    EXPECT_EQ(view().read_float(0x400FFE), 1.5f);

    std::uint8_t out[16];
    for (std::uint32_t address : {0x410000u, 0x410FF0u, 0x410FF8u}) {
        SCOPED_TRACE(address);
        view().read128(address, out);
        for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], original(address + i)) << i;
    }
    mem.write64(0x410FF8, 0x1111111111111111ull);  // into the first half of a 16-byte read across the end
    view().read128(0x410FF8, out);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0x11) << i;
    for (std::uint32_t i = 8; i < 16; ++i) EXPECT_EQ(out[i], original(0x410FF8 + i)) << i;
}

TEST_F(SimMemoryTest, AccessesOutsideEeRamAreRefusedByTheirStart) {
    struct Case {
        std::uint32_t address;
        std::function<void(SimMemory&)> access;
        const char* text;
    };
    const Case cases[] = {
        {0xFFFFF, [](SimMemory& m) { (void)m.read8(0xFFFFF); },
         "sim memory access outside EE RAM: 0x000FFFFF (1 bytes)"},
        {0, [](SimMemory& m) { (void)m.read32(0); },
         "sim memory access outside EE RAM: 0x00000000 (4 bytes)"},
        {0x2000000, [](SimMemory& m) { m.write16(0x2000000, 1); },
         "sim memory access outside EE RAM: 0x02000000 (2 bytes)"},
        {0x20100000, [](SimMemory& m) { (void)m.read64(0x20100000); },
         "sim memory access outside EE RAM: 0x20100000 (8 bytes)"},
        {0xFFFF0,
         [](SimMemory& m) {
             std::uint8_t b[32];
             m.read_bytes(0xFFFF0, b, 32);
         },
         "sim memory access outside EE RAM: 0x000FFFF0 (32 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimMemory mem = view();
        EXPECT_EQ(test::error_text<std::out_of_range>([&] { c.access(mem); }), c.text);
    }
    EXPECT_TRUE(pages.empty());
    EXPECT_NO_THROW(view().read8(0x100000));
    EXPECT_NO_THROW(view().read8(0x1FFFFFF));
}

// An access that starts at the top of EE RAM runs on at address 0: every byte is taken modulo 32 MiB.
TEST_F(SimMemoryTest, AccessAtTheTopContinuesAtAddressZero) {
    EXPECT_EQ(view().read32(0x1FFFFFF), original32(0x1FFFFFF));
    view().write32(0x1FFFFFE, 0x44332211);
    EXPECT_TRUE(pages.count(0x1FFF000));
    EXPECT_TRUE(pages.count(0));
    EXPECT_EQ(pages.at(0)[1], 0x44);
    EXPECT_EQ(view().read16(0x1FFFFFE), 0x2211);
}

TEST_F(SimMemoryTest, TypedRecordsAreGuarded) {
    SimMemory mem = view();
    EXPECT_EQ(
        test::error_text<std::logic_error>([&] { (void)mem.read32(0x3A89B0); }),
        "sim memory access inside a typed world record (0x003A89B0, 4 bytes; record 0x003A89B2..0x003A89B4)");
    EXPECT_NO_THROW(mem.read16(0x3A89B4));  // the gap before the focused unit
    EXPECT_NO_THROW(mem.write16(0x3A89B4, 7));
    // The focused unit and the unit array touch, so they are one record.
    EXPECT_EQ(
        test::error_text<std::logic_error>([&] { mem.write8(0x3A89BB, 0); }),
        "sim memory access inside a typed world record (0x003A89BB, 1 bytes; record 0x003A89B6..0x003A89BE)");
    EXPECT_EQ(
        test::error_text<std::logic_error>([&] { (void)mem.read16(0x3A89B5); }),
        "sim memory access inside a typed world record (0x003A89B5, 2 bytes; record 0x003A89B6..0x003A89BE)");
    // The terrain result record.
    EXPECT_EQ(
        test::error_text<std::logic_error>([&] { (void)mem.read64(0x313AC8); }),
        "sim memory access inside a typed world record (0x00313AC8, 8 bytes; record 0x00313A90..0x00313AD0)");
    EXPECT_NO_THROW(mem.read64(0x313AD0));
    // A typed-record error is not an addressing error.
    try {
        (void)mem.read32(0x3A89B0);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range&) {
        ADD_FAILURE() << "an addressing error";
    } catch (const std::logic_error&) {}
}

// A learned clear gap lets later accesses in it pass, but never one that reaches a record.
TEST_F(SimMemoryTest, LearnedGapsNeverHideARecord) {
    SimMemory mem = view();
    EXPECT_NO_THROW(mem.read16(0x3A89B4));  // learns the gap 0x3A89B4..0x3A89B6
    EXPECT_NO_THROW(mem.read8(0x3A89B5));
    EXPECT_THROW(mem.read32(0x3A89B4), std::logic_error);
    EXPECT_THROW(mem.read16(0x3A89B3), std::logic_error);
    // Five other gaps later (four entries in rotation), the first is asked again and still holds.
    for (std::uint32_t a : {0x200000u, 0x3A8000u, 0x3A84D0u, 0x3A8700u, 0x3A9400u})
        EXPECT_NO_THROW(mem.read32(a));
    EXPECT_NO_THROW(mem.read16(0x3A89B4));
    EXPECT_THROW(mem.read32(0x3A89B4), std::logic_error);
}

// The access's end is computed in 64 bits: a count near 4 GiB (a size taken from game data) does not
// wrap around to a small range that skips the records.
TEST_F(SimMemoryTest, HugeCountsDoNotWrapPastTheRecords) {
    SimMemory mem = view();
    EXPECT_THROW(mem.check(0x3A89A0, std::size_t{0xFFFFFFFF}), std::logic_error);
    EXPECT_THROW(mem.check(0x3A89A0, std::size_t{1} << 32), std::logic_error);
    std::uint8_t small[16] = {};
    const std::string text =
        test::error_text<std::logic_error>([&] { mem.read_bytes(0x3A89A0, small, 0xFFFFFFF0u); });
    EXPECT_EQ(
        text.rfind("sim memory access inside a typed world record (0x003A89A0, 4294967280 bytes; record ", 0),
        0u)
        << text;
    // A gap learned by a small access does not let a huge one through.
    EXPECT_NO_THROW(mem.check(0x3A89A0, 4));
    EXPECT_THROW(mem.check(0x3A89A0, 0xFFFFFFF0u), std::logic_error);
    EXPECT_EQ(small[0], 0);
}

TEST_F(SimMemoryTest, ReadBytesCopiesAcrossCopiedAndUncopiedPages) {
    view().write32(0x501000, 0xFEEDFACE);  // the middle page of three has a copy
    std::vector<std::uint8_t> out(0x2010);
    view().read_bytes(0x500FF8, out.data(), out.size());
    for (std::uint32_t i = 0; i < out.size(); ++i) {
        const std::uint32_t a = 0x500FF8 + i;
        std::uint8_t expected = original(a);
        if (a >= 0x501000 && a < 0x501004)
            expected = static_cast<std::uint8_t>(0xFEEDFACE >> (8 * (a - 0x501000)));
        ASSERT_EQ(out[i], expected) << std::hex << a;
    }
    // A count of 0 does nothing and checks nothing.
    EXPECT_NO_THROW(view().read_bytes(0, nullptr, 0));
    EXPECT_NO_THROW(view().read_bytes(0x3A89B2, nullptr, 0));
    EXPECT_EQ(pages.size(), 1u);
}

TEST_F(SimMemoryTest, ANegativeEntryIsDroppedOnceAnotherViewCopiedThePage) {
    SimMemory first = view();
    EXPECT_EQ(first.page_for_read(0x600000), nullptr);  // remembered: no copy
    EXPECT_EQ(first.read32(0x600010), original32(0x600010));

    SimMemory second = view();
    second.write32(0x600010, 0x12345678);

    EXPECT_EQ(first.read32(0x600010), 0x12345678u);
    EXPECT_EQ(first.page_for_read(0x600000), pages.at(0x600000).data());

    // The same while the view hops between pages it already knows.
    for (std::uint32_t page = 0x610000; page < 0x618000; page += 0x1000)
        EXPECT_EQ(first.read32(page), original32(page));
    EXPECT_EQ(first.read32(0x610000), original32(0x610000));
    view().write32(0x614000, 0xABCDEF01);
    view().write32(0x610000, 0x10FEDCBA);
    EXPECT_EQ(first.read32(0x614000), 0xABCDEF01u);
    EXPECT_EQ(first.read32(0x610000), 0x10FEDCBAu);
    EXPECT_EQ(first.read32(0x615000), original32(0x615000));
}

TEST_F(SimMemoryTest, PageLookupsAndSlotsThatShareAnIndex) {
    SimMemory mem = view();
    // Pages 0x700000 and 0x708000 use the same slot; each lookup must still find its own page.
    std::uint8_t* a = mem.page_for_write(0x700123);
    std::uint8_t* b = mem.page_for_write(0x708456);
    ASSERT_NE(a, b);
    EXPECT_EQ(a, pages.at(0x700000).data());
    EXPECT_EQ(b, pages.at(0x708000).data());
    EXPECT_EQ(mem.page_for_read(0x700000), a);
    EXPECT_EQ(mem.page_for_read(0x708000), b);
    EXPECT_EQ(mem.page_for_read(0x710000), nullptr);
    EXPECT_EQ(mem.page_for_write(0x700FFF), a);
    a[5] = 0x99;
    EXPECT_EQ(view().read8(0x700005), 0x99);
    EXPECT_EQ(patterned_ram().read8(0x700005), original(0x700005));
}

// Views as the Simulation makes them: over the guard list with its bitmap, so accesses take the
// inline path and the windows.
class SimMemoryIndexedTest : public ::testing::Test {
protected:
    PageMap pages;
    GuardList guards{merged_guard_ranges(World{})};

    SimMemory view() { return SimMemory(&pages, &patterned_ram(), &guards); }
};

// Every typed read and write at the last offsets that fit a page and the first that cross it, on a
// view that has just read and written inside the same page (its windows are on it).
TEST_F(SimMemoryIndexedTest, AccessesAtPageEndsAfterTheWindowsAreSet) {
    struct Case {
        std::uint32_t address;
        int size;
    };
    const Case cases[] = {{0x300FFF, 1}, {0x300FFE, 2}, {0x300FFF, 2}, {0x300FFC, 4}, {0x300FFD, 4},
                          {0x300FFF, 4}, {0x300FF8, 8}, {0x300FF9, 8}, {0x300FFF, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " size " + std::to_string(c.size));
        pages.clear();
        SimMemory mem = view();
        mem.write8(0x300800, 1);  // both windows on the page
        EXPECT_EQ(mem.read8(0x300801), original(0x300801));
        const std::uint64_t value = 0x8877665544332211ull;
        switch (c.size) {
            case 1: mem.write8(c.address, static_cast<std::uint32_t>(value)); break;
            case 2: mem.write16(c.address, static_cast<std::uint32_t>(value)); break;
            case 4: mem.write32(c.address, static_cast<std::uint32_t>(value)); break;
            default: mem.write64(c.address, value); break;
        }
        const bool crosses = (c.address & 0xFFF) + c.size > 0x1000;
        EXPECT_EQ(pages.size(), crosses ? 2u : 1u);
        for (int i = 0; i < c.size; ++i) EXPECT_EQ(mem.read8(c.address + i), 0x11 * (i + 1)) << i;
        const std::uint64_t mask = c.size == 8 ? ~0ull : (1ull << (8 * c.size)) - 1;
        std::uint64_t got = 0;
        switch (c.size) {
            case 1: got = mem.read8(c.address); break;
            case 2: got = mem.read16(c.address); break;
            case 4: got = mem.read32(c.address); break;
            default: got = mem.read64(c.address); break;
        }
        EXPECT_EQ(got, value & mask);
        // The next page starts with the image's bytes where the value did not reach.
        EXPECT_EQ(view().read8(0x301000 + 8), original(0x301008));
        std::uint8_t quad[16];
        mem.read128(0x300FF8, quad);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(quad[i], view().read8(0x300FF8 + i)) << i;
    }
}

// A guarded record next to accesses that the windows and the bitmap let through: the refusal comes
// with its text however warm the view is, by every typed access and by `check`.
TEST_F(SimMemoryIndexedTest, RecordsAreRefusedOnTheInlinePath) {
    SimMemory mem = view();
    mem.write16(0x3A89B4, 7);  // the gap between the unit count and the focused unit
    EXPECT_EQ(mem.read16(0x3A89B4), 7);
    const std::string count_record = "record 0x003A89B2..0x003A89B4)";
    const std::string focus_record = "record 0x003A89B6..0x003A89BE)";
    struct Case {
        std::function<void(SimMemory&)> access;
        std::string text;
    };
    const Case cases[] = {
        {[](SimMemory& m) { (void)m.read8(0x3A89B3); },
         "sim memory access inside a typed world record (0x003A89B3, 1 bytes; " + count_record},
        {[](SimMemory& m) { (void)m.read32(0x3A89B4); },
         "sim memory access inside a typed world record (0x003A89B4, 4 bytes; " + focus_record},
        {[](SimMemory& m) { m.write16(0x3A89B5, 0); },
         "sim memory access inside a typed world record (0x003A89B5, 2 bytes; " + focus_record},
        {[](SimMemory& m) { m.write64(0x3A89B0, 0); },
         "sim memory access inside a typed world record (0x003A89B0, 8 bytes; " + focus_record},
        {[](SimMemory& m) {
             std::uint8_t b[16];
             m.read128(0x3A89A8, b);
         },
         "sim memory access inside a typed world record (0x003A89A8, 16 bytes; " + focus_record},
        {[](SimMemory& m) { m.check(0x3A89B3, 1); },
         "sim memory access inside a typed world record (0x003A89B3, 1 bytes; " + count_record},
        {[](SimMemory& m) { m.check(0x3A89B5, 2); },
         "sim memory access inside a typed world record (0x003A89B5, 2 bytes; " + focus_record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        (void)mem.read16(0x3A89B4);
        EXPECT_EQ(test::error_text<std::logic_error>([&] { c.access(mem); }), c.text);
    }
    // Nothing of a refused write reached a page: the one page holds the gap's two bytes only.
    ASSERT_EQ(pages.size(), 1u);
    for (std::uint32_t a = 0x3A89B0; a < 0x3A89C0; ++a) {
        if (a == 0x3A89B4 || a == 0x3A89B5) continue;
        EXPECT_EQ(pages.at(0x3A8000)[a & 0xFFF], original(a)) << std::hex << a;
    }
    EXPECT_NO_THROW(mem.check(0x3A89B4, 2));
    EXPECT_THROW(mem.check(0x3A89B4, 3), std::logic_error);
}

// A value that crosses a page end goes the slow way, where a page without guarded bytes lets it pass
// only when the page it ends in has none either: a record that starts at the next page refuses it
// however clear the page it starts in is, on a cold view and on one whose windows are on that page.
// A record that ends at a page end refuses a value that starts inside it and runs on into a clear page.
TEST(SimMemoryPageEnds, AValueCrossingIntoARecordIsRefused) {
    const GuardList guards(std::vector<GuardRange>{{0x401000, 0x401010}, {0x402FF8, 0x403000}});
    struct Case {
        const char* what;
        std::function<void(SimMemory&)> access;
        std::string text;  // empty: allowed
    };
    const std::string next_page = "record 0x00401000..0x00401010)",
                      page_end = "record 0x00402FF8..0x00403000)";
    const Case cases[] = {
        {"read16 into the record", [](SimMemory& m) { (void)m.read16(0x400FFF); },
         "sim memory access inside a typed world record (0x00400FFF, 2 bytes; " + next_page},
        {"write32 into the record", [](SimMemory& m) { m.write32(0x400FFE, 0x11223344); },
         "sim memory access inside a typed world record (0x00400FFE, 4 bytes; " + next_page},
        {"read_float into the record", [](SimMemory& m) { (void)m.read_float(0x400FFD); },
         "sim memory access inside a typed world record (0x00400FFD, 4 bytes; " + next_page},
        {"write64 into the record", [](SimMemory& m) { m.write64(0x400FFC, 1); },
         "sim memory access inside a typed world record (0x00400FFC, 8 bytes; " + next_page},
        {"read128 into the record",
         [](SimMemory& m) {
             std::uint8_t b[16];
             m.read128(0x400FF8, b);
         },
         "sim memory access inside a typed world record (0x00400FF8, 16 bytes; " + next_page},
        {"write16 out of a record that ends at the page end", [](SimMemory& m) { m.write16(0x402FFF, 0); },
         "sim memory access inside a typed world record (0x00402FFF, 2 bytes; " + page_end},
        {"read32 up to the page end before the record", [](SimMemory& m) { (void)m.read32(0x400FFC); }, ""},
        {"write32 across a page end after the record", [](SimMemory& m) { m.write32(0x401FFE, 5); }, ""},
        {"read64 across the page end after the second record", [](SimMemory& m) { (void)m.read64(0x403FFC); },
         ""},
    };
    for (const bool warm : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (warm ? ", warm view" : ", cold view"));
            PageMap pages;
            SimMemory mem(&pages, &patterned_ram(), &guards);
            if (warm) {
                // Both windows on the page the value starts in.
                mem.write8(0x400800, 1);
                (void)mem.read8(0x400801);
            }
            const std::size_t pages_before = pages.size();
            if (c.text.empty()) {
                EXPECT_NO_THROW(c.access(mem));
            } else {
                EXPECT_EQ(test::error_text<std::logic_error>([&] { c.access(mem); }), c.text);
                EXPECT_EQ(pages.size(), pages_before) << "a refused write copied a page";
            }
        }
    }
}

TEST_F(SimMemoryIndexedTest, AWriteAfterACachedReadIsSeen) {
    // The same view: its read window is on the image's page when the write copies it.
    SimMemory mem = view();
    EXPECT_EQ(mem.read32(0x500100), original32(0x500100));
    mem.write32(0x500104, 0xCAFEF00D);
    EXPECT_EQ(mem.read32(0x500104), 0xCAFEF00Du);
    EXPECT_EQ(mem.read32(0x500100), original32(0x500100));

    // Another view writes a page this one has read, and one this one has written.
    SimMemory other = view();
    EXPECT_EQ(mem.read32(0x510000), original32(0x510000));
    other.write32(0x510000, 0x01020304);
    EXPECT_EQ(mem.read32(0x510000), 0x01020304u);
    other.write32(0x500104, 0x0A0B0C0D);
    EXPECT_EQ(mem.read32(0x500104), 0x0A0B0C0Du);
    mem.write32(0x500104, 5);  // through this view's write window
    EXPECT_EQ(other.read32(0x500104), 5u);

    // A view made after another view's write sees it, in the page and across its end.
    other.write32(0x520FFE, 0x99887766);
    EXPECT_EQ(view().read32(0x520FFE), 0x99887766u);
    EXPECT_EQ(view().read16(0x521000), 0x9988);
}

TEST_F(SimMemoryIndexedTest, AddressesOutsideEeRamAreRefusedOnTheInlinePath) {
    SimMemory mem = view();
    (void)mem.read32(0x100000);
    mem.write32(0x100000, 1);  // both windows on the first page of EE RAM
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { (void)mem.read32(0xFFFFC); }),
              "sim memory access outside EE RAM: 0x000FFFFC (4 bytes)");
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { mem.write8(0x2100000, 0); }),
              "sim memory access outside EE RAM: 0x02100000 (1 bytes)");
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { (void)mem.read16(0xFFFFFFFF); }),
              "sim memory access outside EE RAM: 0xFFFFFFFF (2 bytes)");
    EXPECT_EQ(pages.size(), 1u);
}

// The flat table follows the map through copies, moves and clearing: a page found through it is
// the page the map holds.
// Lists share their tables when their ranges are the same; lists built in turn from different
// ranges each see only their own.
TEST(GuardListTables, SameRangesShareTheTablesAndOtherRangesKeepTheirOwn) {
    const std::vector<GuardRange> a{{0x1000, 0x1010}};
    const std::vector<GuardRange> b{{0x2000, 0x2004}};
    const GuardList first(a);
    const GuardList other(b);
    const GuardList again(b);
    const GuardList back(a);
    const GuardList none;
    const auto bit = [](const GuardList& g, std::uint32_t x) { return (g.bits()[x >> 3] >> (x & 7)) & 1; };
    EXPECT_EQ(again.bits(), other.bits());
    for (const GuardList* g : {&first, &back}) {
        EXPECT_EQ(bit(*g, 0x1000), 1);
        EXPECT_EQ(bit(*g, 0x100F), 1);
        EXPECT_EQ(bit(*g, 0x1010), 0);
        EXPECT_EQ(bit(*g, 0x2000), 0);
        EXPECT_EQ(g->clear_pages()[1], 0);
        EXPECT_EQ(g->clear_pages()[2], 1);
    }
    EXPECT_EQ(bit(other, 0x2003), 1);
    EXPECT_EQ(bit(other, 0x2004), 0);
    EXPECT_EQ(bit(other, 0x1000), 0);
    EXPECT_EQ(other.clear_pages()[1], 1);
    EXPECT_EQ(other.clear_pages()[2], 0);
    // Without ranges only the last byte of each page is marked.
    EXPECT_EQ(bit(none, 0x1000), 0);
    EXPECT_EQ(bit(none, 0x0FFF), 1);
    EXPECT_EQ(none.clear_pages()[1], 1);
}

TEST(PageMapTable, FollowsTheMapThroughCopiesMovesAndClearing) {
    PageMap pages;
    EXPECT_EQ(pages.page(0x200), nullptr);
    std::vector<std::uint8_t> bytes(kWorldPageSize, 0x5A);
    std::uint8_t* first = pages.insert(0x200123, bytes.data());  // masked to its page
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(first, pages.at(0x200000).data());
    EXPECT_EQ(pages.page(0x200), first);
    EXPECT_EQ(pages.page(0x2200), first);  // 32 MiB further: the same page
    EXPECT_EQ(pages.insert(0x200000, patterned_ram().data()), first);  // an existing page is kept
    EXPECT_EQ(first[5], 0x5A);
    const std::uint64_t generation = pages.generation();

    PageMap copy = pages;
    ASSERT_NE(copy.page(0x200), nullptr);
    EXPECT_NE(copy.page(0x200), first);
    EXPECT_EQ(copy.page(0x200), copy.at(0x200000).data());
    EXPECT_EQ(copy, pages);

    PageMap moved = std::move(pages);
    EXPECT_EQ(moved.page(0x200), first);
    EXPECT_EQ(pages.page(0x200), nullptr);  // NOLINT: a moved-from map is empty
    EXPECT_TRUE(pages.empty());

    moved.insert(0x300000, bytes.data());
    EXPECT_NE(moved.generation(), generation);
    copy = moved;
    EXPECT_EQ(copy.page(0x300), copy.at(0x300000).data());
    copy = std::move(moved);
    EXPECT_EQ(copy.page(0x200), first);
    copy.clear();
    EXPECT_EQ(copy.page(0x200), nullptr);
    EXPECT_EQ(copy.page(0x300), nullptr);
}

// A reader keeps the page it last read while the map's generation is the one it saw: a map assigned
// another map's pages takes a generation neither had, even when the two numbers were the same.
TEST(PageMapTable, AnAssignedMapTakesAGenerationNoReaderSaw) {
    std::vector<std::uint8_t> mine(kWorldPageSize, 0x11), theirs(kWorldPageSize, 0x22);
    for (const bool move : {false, true}) {
        PageMap pages, other;
        pages.insert(0x200000, mine.data());
        other.insert(0x200000, theirs.data());
        const std::uint64_t seen = pages.generation();
        ASSERT_EQ(other.generation(), seen) << "the fixture: two maps at the same number";
        if (move)
            pages = std::move(other);
        else
            pages = other;
        EXPECT_GT(pages.generation(), seen) << (move ? "moved" : "copied");
        EXPECT_EQ(pages.page(0x200)[0], 0x22);
    }
}

TEST(EeRecordRef, ReadsTheImageAtBasePlusOffset) {
    const EeRam& ram = patterned_ram();
    const EeRecordRef ref{&ram, 0x1FFFFF0};
    EXPECT_EQ(ref.read32(0xC), original32(0x1FFFFFC));
    EXPECT_EQ(ref.read32(0x20000010), original32(0));  // (base + offset) & 0x1FFFFFF
    const std::uint32_t bits = original32(0x1FFFFF4);
    const float got = ref.read_float(4);
    EXPECT_EQ(std::memcmp(&got, &bits, 4), 0);
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { (void)ref.read32(0xD); }), "EE read out of range");
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { (void)ref.read_float(0xF); }),
              "EE read out of range");
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

// copy_bytes across page ends: apart it goes in chunks of 1,024 bytes (2,500 = 1,024 + 1,024 +
// 452), each checked before it is written, so a chunk reaching a record leaves the two before it
// written and itself not; overlapping it equals a byte-by-byte copy from the lowest address up.
TEST_F(SimMemoryTest, CopyBytesGoesInChunksApartAndByteByByteOverlapping) {
    // A guarded record with at least 2,100 free bytes before it; the copy starts `gap` bytes
    // before it, so the refused chunk is the second (1,600) or the third (2,100).
    std::uint32_t record = 0;
    for (std::size_t g = 1; g < guards.size() && record == 0; ++g)
        if (guards[g].start - guards[g - 1].end >= 2100) record = guards[g].start;
    ASSERT_NE(record, 0u);
    constexpr std::uint32_t kFrom = 0x600F80;
    for (const auto& [gap, written] : {std::pair{1600u, 1024u}, std::pair{2100u, 2048u}}) {
        SCOPED_TRACE(gap);
        pages.clear();
        SimMemory fresh = view();
        const std::uint32_t to = record - gap;
        EXPECT_THROW(fresh.copy_bytes(to, kFrom, 2500), std::logic_error);
        for (std::uint32_t i = 0; i < written; ++i) ASSERT_EQ(fresh.read8(to + i), original(kFrom + i)) << i;
        for (std::uint32_t i = written; i < gap; ++i) ASSERT_EQ(fresh.read8(to + i), original(to + i)) << i;
    }
    SimMemory mem = view();

    // Apart, the whole copy; the source stays.
    mem.copy_bytes(0x700F00, kFrom, 2500);
    for (std::uint32_t i = 0; i < 2500; ++i) ASSERT_EQ(mem.read8(0x700F00 + i), original(kFrom + i)) << i;
    EXPECT_EQ(mem.read8(0x700F00 + 2500), original(0x700F00 + 2500));

    // Overlapping both ways, against a byte-by-byte copy of the same bytes.
    for (const auto& [to, from] : {std::pair{0x800F10u, 0x800F00u}, std::pair{0x900F00u, 0x900F10u}}) {
        std::vector<std::uint8_t> expect(4096);
        const std::uint32_t base = std::min(to, from);
        for (std::uint32_t i = 0; i < expect.size(); ++i) expect[i] = original(base + i);
        for (std::uint32_t i = 0; i < 2500; ++i) expect[to - base + i] = expect[from - base + i];
        mem.copy_bytes(to, from, 2500);
        for (std::uint32_t i = 0; i < expect.size(); ++i) ASSERT_EQ(mem.read8(base + i), expect[i]) << i;
    }
}

}  // namespace
}  // namespace mr
