/*
 * Checks access to a 32 MiB memory image through a reader that owns or wraps the bytes, and
 * through a writable view over a caller's vector. An address is first reduced modulo 32 MiB; a
 * multi-byte access from there must then end inside the image, or it throws std::out_of_range. The
 * byte-wise copy differs, since it wraps at the end instead. The tests build a blank or marked
 * image, wrap it, and compare what is read with the known bytes or with the vector itself.
 */
#include "game/machine/ee_ram.hpp"

#include "tests/support/error_text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using mr::EeRam;

std::vector<std::uint8_t> blank_image() { return mr::new_ee_image(); }

// An image with distinct bytes at the start and at the very end.
std::vector<std::uint8_t> marked_image() {
    auto image = blank_image();
    // Byte i holds 0xA0 + i, so address 0x10 reads as 0xB0 and a wrong offset within these 32
    // bytes shows up as a wrong value.
    for (std::uint32_t i = 0; i < 32; ++i) image[i] = static_cast<std::uint8_t>(0xA0 + i);
    // The last eight bytes hold 0x10 to 0x17 in rising order.
    for (std::uint32_t i = 0; i < 8; ++i) image[mr::kEeRamSize - 8 + i] = static_cast<std::uint8_t>(0x10 + i);
    return image;
}

// Runs the callable and gives the text of the std::out_of_range it throws, so a test can compare
// the exact refusal message.
template <typename F>
std::string out_of_range_text(F&& f) {
    return mr::test::error_text<std::out_of_range>(std::forward<F>(f));
}

TEST(EeRam, AddressesThirtyTwoMebibytesApartNameTheSameByte) {
    const EeRam ram(marked_image());
    // Each alias differs from 0x10 by a multiple of 0x2000000, which the reduction removes:
    // 0xFE000010 is 127 such steps above it.
    for (std::uint32_t alias : {0x00000010u, 0x02000010u, 0x20000010u, 0xFE000010u}) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(ram.read8(alias), 0xB0);
        EXPECT_EQ(ram.read16(alias), 0xB1B0);
        EXPECT_EQ(ram.read32(alias), 0xB3B2B1B0u);
    }
}

TEST(EeRam, ValuesAreLittleEndianAndNeedNoAlignment) {
    auto image = blank_image();
    const float f = -1.5f;
    // The address is odd on purpose. The bytes of -1.5f are 00 00 C0 BF in memory, which read32
    // must assemble into 0xBFC00000.
    std::memcpy(image.data() + 0x123457, &f, 4);
    image[0x200001] = 0x34;
    image[0x200002] = 0x12;
    const EeRam ram(std::move(image));
    EXPECT_EQ(ram.read_float(0x123457), -1.5f);
    EXPECT_EQ(ram.read32(0x123457), 0xBFC00000u);
    EXPECT_EQ(ram.read16(0x200001), 0x1234);
}

TEST(EeRam, ReadsAtTheEndOfTheImage) {
    const EeRam ram(marked_image());
    struct Case {
        std::uint32_t address;
        // Bytes to read: 1, 2 or 4 pick the integer reads, while 5 is only a marker for the
        // four-byte float read.
        int width;
        bool ok;
    };
    // The last permitted start is the image size minus the width, 0x1FFFFFC for four bytes. A read
    // that starts on the last byte and needs more is refused rather than continued at address 0,
    // and an alias such as 0x3FFFFFD is judged by its reduced address.
    const Case cases[] = {
        {0x1FFFFFF, 1, true},  {0x3FFFFFF, 1, true},   {0x1FFFFFE, 2, true},  {0x1FFFFFF, 2, false},
        {0x1FFFFFC, 4, true},  {0x1FFFFFD, 4, false},  {0x1FFFFFE, 4, false}, {0x1FFFFFF, 4, false},
        {0x3FFFFFD, 4, false}, {0xFFFFFFFF, 4, false}, {0x1FFFFFC, 5, true},  {0x1FFFFFD, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " width " + std::to_string(c.width));
        // Every branch returns std::uint32_t because a lambda with a deduced return type needs the
        // same type throughout.
        auto read = [&] {
            switch (c.width) {
                case 1:
                    return std::uint32_t{ram.read8(c.address)};
                case 2:
                    return std::uint32_t{ram.read16(c.address)};
                case 4:
                    return ram.read32(c.address);
                default:
                    // The converted number is not compared; the case only asks whether the read
                    // throws.
                    return static_cast<std::uint32_t>(ram.read_float(c.address));
            }
        };
        if (c.ok) {
            EXPECT_NO_THROW(read());
        } else {
            EXPECT_EQ(out_of_range_text(read), "EE read out of range");
        }
    }
    EXPECT_EQ(ram.read32(0x1FFFFFC), 0x17161514u);
    EXPECT_EQ(ram.read8(0x1FFFFFF), 0x17);
}

TEST(EeRam, SpanIsBoundedByTheImage) {
    const EeRam ram(marked_image());
    // 0x21FFFFF8 reduces to 0x1FFFFF8, exactly eight bytes before the end.
    const auto whole_tail = ram.ee_span(0x21FFFFF8, 8);
    ASSERT_EQ(whole_tail.size(), 8u);
    EXPECT_EQ(whole_tail[0], 0x10);
    // Equal pointers show that the span refers to the image's own bytes and is no copy.
    EXPECT_EQ(whole_tail.data(), ram.data() + mr::kEeRamSize - 8);
    EXPECT_EQ(ram.ee_span(0, mr::kEeRamSize).size(), mr::kEeRamSize);
    EXPECT_EQ(out_of_range_text([&] { ram.ee_span(0x1FFFFF8, 9); }), "EE read out of range");
    EXPECT_EQ(out_of_range_text([&] { ram.ee_span(1, mr::kEeRamSize); }), "EE read out of range");
    // Adding 0x10 to SIZE_MAX wraps round to 0x0F, so a bounds check on that plain sum would let
    // this count through.
    EXPECT_EQ(out_of_range_text([&] { ram.ee_span(0x10, SIZE_MAX); }), "EE read out of range");
}

// Sizes one byte either side of 32 MiB show that the match must be exact. The owning constructor
// and the copy function report the actual size; the view has a message of its own.
TEST(EeRam, AnyOtherSizeIsRefused) {
    for (std::size_t size : {std::size_t{0}, std::size_t{mr::kEeRamSize - 1}, std::size_t{mr::kEeRamSize + 1},
                             std::size_t{0x1000000}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> image(size);
        const std::string owned_text = "eeMemory.bin must be 32 MiB, got " + std::to_string(size) + " bytes";
        try {
            EeRam ram(image);
            ADD_FAILURE() << "owned image accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), owned_text);
        }
        try {
            mr::copy_ee_ram(image);
            ADD_FAILURE() << "copy accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), owned_text);
        }
        try {
            EeRam::view(image);
            ADD_FAILURE() << "view accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "EeRam::view: the buffer must be 32 MiB");
        }
    }
}

TEST(EeRam, ViewReadsTheImageItWrapsAndACopyDoesNot) {
    auto live = marked_image();
    const EeRam view = EeRam::view(live);
    const EeRam copy = mr::copy_ee_ram(live);
    EXPECT_TRUE(view.is_view());
    EXPECT_FALSE(copy.is_view());
    EXPECT_EQ(view.data(), live.data());
    // Writing in place keeps the vector's storage where it is, so the view's pointer stays valid
    // and sees the new byte, while the copy keeps the old one.
    live[0x4000] = 0x5A;
    EXPECT_EQ(view.read8(0x4000), 0x5A);
    EXPECT_EQ(copy.read8(0x4000), 0x00);
    EXPECT_EQ(copy.read32(0), 0xA3A2A1A0u);
}

TEST(EeRam, MovingKeepsTheBytes) {
    EeRam a(marked_image());
    // The pointer is taken before the move; finding it again in b and then in c shows that the
    // buffer itself was handed on, also when c already held an image.
    const std::uint8_t* data = a.data();
    EeRam b(std::move(a));
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b.read32(0x1FFFFFC), 0x17161514u);
    EeRam c(blank_image());
    c = std::move(b);
    EXPECT_EQ(c.data(), data);
    EXPECT_EQ(c.read8(0x10), 0xB0);
}

// The accepted range starts at 0x100000, inclusive, and ends below 0x2000000.
TEST(EeRam, AddressInsideEeRam) {
    EXPECT_FALSE(mr::ee_address_inside(0));
    EXPECT_FALSE(mr::ee_address_inside(0xFFFFF));
    EXPECT_TRUE(mr::ee_address_inside(0x100000));
    EXPECT_TRUE(mr::ee_address_inside(0x1FFFFFF));
    EXPECT_FALSE(mr::ee_address_inside(0x2000000));
}

TEST(EeView, WritesAreMaskedLittleEndianAndSeenByEveryView) {
    auto image = blank_image();
    const mr::EeView ee(image);
    ee.write32(0x22000100, 0xDEADBEEF);
    EXPECT_EQ(image[0x100], 0xEF);
    EXPECT_EQ(image[0x103], 0xDE);
    // The read-only view is made once, before the later writes, and must still see them because
    // both views share the vector.
    const mr::EeConstView reader = ee;
    EXPECT_EQ(reader.read16(0x102), 0xDEAD);
    ee.write_float(0x1FFFFFC, 2.0f);
    EXPECT_EQ(reader.read_float(0x3FFFFFC), 2.0f);
    ee.write8(0x101, 0x1234);  // the low bits of the value
    // Only 0x5678 is stored, over the upper half of the float written just before. In the same way
    // the byte write above turns 0xDEADBEEF into 0xDEAD34EF.
    ee.write16(0x1FFFFFE, 0xABCD5678);
    EXPECT_EQ(reader.read32(0x100), 0xDEAD34EFu);
    EXPECT_EQ(reader.read16(0x1FFFFFE), 0x5678);
    EXPECT_EQ(EeRam::view(image).read32(0x100), 0xDEAD34EFu);
}

// The copy runs a byte at a time upward, as the game's copy loops do: a destination one byte above
// its source repeats the first byte, one below shifts the bytes down, and the addresses wrap at
// 32 MiB as single-byte accesses do.
TEST(EeView, CopyBytesRunsUpwardAByteAtATime) {
    struct Case {
        const char* name;
        std::uint32_t to, from;
        std::size_t count;
        std::vector<std::uint8_t> want;  // bytes 0x100..0x105 after the copy
    };
    const Case cases[] = {
        {"apart", 0x104, 0x100, 2, {1, 2, 3, 4, 1, 2}},
        {"one above its source", 0x101, 0x100, 4, {1, 1, 1, 1, 1, 6}},
        {"one below its source", 0x100, 0x101, 4, {2, 3, 4, 5, 5, 6}},
        {"nothing", 0x100, 0x103, 0, {1, 2, 3, 4, 5, 6}},
        {"through the mask", 0x2000100, 0x102, 2, {3, 4, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case keeps one copy's result out of the next case's starting
        // bytes, 1 to 6.
        auto image = blank_image();
        const mr::EeView ee(image);
        for (std::uint32_t i = 0; i < 6; ++i) ee.write8(0x100 + i, i + 1);
        ee.copy_bytes(c.to, c.from, c.count);
        EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0x100, image.begin() + 0x106), c.want);
    }
    // The last byte of the image and the first one after the wrap.
    auto image = blank_image();
    const mr::EeView ee(image);
    ee.write8(0x10, 7);
    ee.write8(0x11, 8);
    // The second byte goes to 0x2000000, which reduces to address 0.
    ee.copy_bytes(0x1FFFFFF, 0x10, 2);
    EXPECT_EQ(image[0x1FFFFFF], 7);
    EXPECT_EQ(image[0], 8);
}

// Every access of a view is refused when its last byte would pass the image, and a refused write
// changes nothing.
TEST(EeView, AccessesPastTheEndAreRefusedAndWriteNothing) {
    auto image = marked_image();
    const auto before = image;
    const mr::EeView ee(image);
    // Nine bytes are one more than remain from 0x1FFFFF8, so passing the whole array must be
    // refused.
    std::uint8_t buffer[9] = {};
    const std::uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        // The lambdas capture by reference and run only in the loop below, where the exception can
        // be caught and its text compared.
        std::function<void()> access;
        const char* text;
    };
    const Case cases[] = {
        {"read32", [&] { (void)ee.read32(0x1FFFFFD); }, "EE read out of range"},
        {"read16", [&] { (void)ee.read16(0x3FFFFFF); }, "EE read out of range"},
        {"read64", [&] { (void)ee.read<std::uint64_t>(0x1FFFFF9); }, "EE read out of range"},
        {"read_bytes", [&] { ee.read_bytes(0x1FFFFF8, buffer); }, "EE read out of range"},
        {"span", [&] { (void)ee.span(0x10, SIZE_MAX); }, "EE read out of range"},
        {"write32", [&] { ee.write32(0x1FFFFFD, 0); }, "EE write out of range"},
        {"write16", [&] { ee.write16(0x1FFFFFF, 0); }, "EE write out of range"},
        {"write_float", [&] { ee.write_float(0xFFFFFFFF, 0); }, "EE write out of range"},
        {"write_bytes", [&] { ee.write_bytes(0x1FFFFF8, bytes); }, "EE write out of range"},
        {"fill", [&] { ee.fill(0x1FFFFF8, 9, 0); }, "EE write out of range"},
        {"fill of everything", [&] { ee.fill(1, mr::kEeRamSize, 0); }, "EE write out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out_of_range_text(c.access), c.text);
    }
    // One comparison after all the cases shows that no refused write left even a part of its bytes
    // behind.
    EXPECT_TRUE(image == before);

    // The same ranges one byte shorter lie inside.
    ee.write_bytes(0x1FFFFF8, std::span(bytes, 8));
    // Reads the bytes just written back through an alias 32 MiB higher.
    ee.read_bytes(0x3FFFFF8, std::span(buffer, 8));
    EXPECT_EQ(std::memcmp(buffer, bytes, 8), 0);
    // Sixteen bytes from 0x1FFFFF0 reach exactly to the end, so the eight-byte read of the tail
    // must see 0x66 throughout.
    ee.fill(0x1FFFFF0, 16, 0x66);
    EXPECT_EQ(ee.read<std::uint64_t>(0x1FFFFF8), 0x6666666666666666u);
    ee.fill(0x1FFFFF0, 0, 0x11);  // nothing
    EXPECT_EQ(image[0x1FFFFF0], 0x66);
}

// The size is checked when the view is constructed, and the message names the size that was given.
TEST(EeView, OnlyA32MebibyteVectorMakesAView) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{mr::kEeRamSize - 1}, std::size_t{mr::kEeRamSize + 1}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> image(size);
        EXPECT_EQ(mr::test::error_text<std::runtime_error>([&] { mr::EeView ee(image); }),
                  "an EE image must be 32 MiB, got " + std::to_string(size) + " bytes");
    }
}

TEST(Hex32Text, EightUpperCaseDigits) {
    // Six significant digits are padded with two zeros to the fixed width of eight; the 0x prefix
    // stays in lower case.
    EXPECT_EQ(mr::hex32_text(0x4CFF80), "0x004CFF80");
    EXPECT_EQ(mr::hex32_text(0), "0x00000000");
    EXPECT_EQ(mr::hex32_text(0xFFFFFFFF), "0xFFFFFFFF");
    EXPECT_EQ(mr::hex32_text(0xabcdef), "0x00ABCDEF");
}

}  // namespace
