/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, with valid text and with
 * malformed input, which turns into U+FFFD instead of failing. A parameter table drives the
 * decoding cases; the encoding tests are written out, and one feeds its result back through the
 * decoder. Text beyond U+FFFF is spelled as two wchar_t units, a surrogate pair.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, Converts) { EXPECT_EQ(mr::utf8_to_utf16(GetParam().utf8), GetParam().utf16); }

// A cut but so far valid prefix such as E2 82 yields one U+FFFD. In ED A0 80 the second byte
// already cannot follow ED, so each of the three bytes yields its own.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16,
    ::testing::Values(
        Utf8Case{"empty", "", L""}, Utf8Case{"ascii", "C:\\Games\\x.ini", L"C:\\Games\\x.ini"},
        Utf8Case{"two_byte", "Caf\xC3\xA9", std::wstring{L'C', L'a', L'f', wchar_t(0xE9)}},
        Utf8Case{"three_byte", "\xE2\x82\xAC", std::wstring{wchar_t(0x20AC)}},
        Utf8Case{"four_byte_pair", "\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
        Utf8Case{"lone_continuation",
                 "a\x80"
                 "b",
                 std::wstring{L'a', wchar_t(0xFFFD), L'b'}},
        Utf8Case{"overlong", "\xC0\xAF", std::wstring{wchar_t(0xFFFD), wchar_t(0xFFFD)}},
        Utf8Case{"cut_sequence", "\xE2\x82", std::wstring{wchar_t(0xFFFD)}},
        Utf8Case{"cut_then_ascii", "\xE2\x82x", std::wstring{wchar_t(0xFFFD), L'x'}},
        Utf8Case{"encoded_surrogate", "\xED\xA0\x80",
                 std::wstring{wchar_t(0xFFFD), wchar_t(0xFFFD), wchar_t(0xFFFD)}},
        Utf8Case{"above_max", "\xF4\x90\x80\x80",
                 std::wstring{wchar_t(0xFFFD), wchar_t(0xFFFD), wchar_t(0xFFFD), wchar_t(0xFFFD)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, RoundTripsEveryPlane) {
    const std::wstring text{L'A', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0xD83D), wchar_t(0xDE00)};
    const std::string utf8 = mr::utf16_to_utf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(mr::utf8_to_utf16(utf8), text);
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacement) {
    EXPECT_EQ(mr::utf16_to_utf8(std::wstring{wchar_t(0xD800)}), "\xEF\xBF\xBD");
    EXPECT_EQ(mr::utf16_to_utf8(std::wstring{wchar_t(0xDC00), L'x'}), "\xEF\xBF\xBDx");
    // The first D800 is followed by another high surrogate, so it alone is replaced; the second
    // pairs with DC00 into U+10000, F0 90 80 80.
    EXPECT_EQ(mr::utf16_to_utf8(std::wstring{wchar_t(0xD800), wchar_t(0xD800), wchar_t(0xDC00)}),
              "\xEF\xBF\xBD\xF0\x90\x80\x80");
    EXPECT_EQ(mr::utf16_to_utf8(L""), "");
}

}  // namespace
