/*
 * Pins down a formatter that takes a printf-style format with exactly one integer conversion, a
 * 32-bit value and a maximum result length. A parameterized suite compares its output with fixed
 * expected texts, a second test covers results cut at the limit, and a third covers formats
 * refused with a std::runtime_error.
 */
#include "game/machine/ee_format.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct Formatted {
    const char* format;
    std::uint32_t value;
    std::string text;  // what printf gives for the value as a 32-bit unsigned argument
};

class FormatEeInteger : public ::testing::TestWithParam<Formatted> {};

TEST_P(FormatEeInteger, MatchesPrintf) {
    const Formatted& c = GetParam();
    EXPECT_EQ(mr::format_ee_integer(c.format, c.value, 127), c.text);
}

// Flags interact as in C: in %08.3d the precision turns off zero padding, so 42 becomes 042 padded
// with spaces, and a precision of 0 prints no digits for the value 0. Under %c only the low byte
// counts: 0x141 gives 0x41, an A.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FormatEeInteger,
    ::testing::Values(
        Formatted{"st%02d", 7, "st07"}, Formatted{"usr/ovo/dat/stg%03d.bin", 5, "usr/ovo/dat/stg005.bin"},
        Formatted{"m%d_%%", 12, "m12_%"}, Formatted{"%d", 0x80000000u, "-2147483648"},
        Formatted{"%i", 0xFFFFFFFDu, "-3"}, Formatted{"%u", 0xFFFFFFFFu, "4294967295"},
        Formatted{"%x", 0xABCDEFu, "abcdef"}, Formatted{"%X", 0xABCDEFu, "ABCDEF"}, Formatted{"%o", 8, "10"},
        Formatted{"[%05c]", 65, "[    A]"}, Formatted{"[%-3c]", 65, "[A  ]"}, Formatted{"%c", 0x141, "A"},
        Formatted{"[%.0d]", 0, "[]"}, Formatted{"[%5.0d]", 0, "[     ]"}, Formatted{"[%#.0o]", 0, "[0]"},
        Formatted{"[%#.0x]", 0, "[]"}, Formatted{"[%#x]", 255, "[0xff]"},
        Formatted{"[%#5X]", 0xAB, "[ 0XAB]"}, Formatted{"[%#o]", 8, "[010]"},
        Formatted{"[%#.3o]", 8, "[010]"}, Formatted{"[%+u]", 5, "[5]"}, Formatted{"[% d]", 7, "[ 7]"},
        Formatted{"[%+d]", 0xFFFFFFFDu, "[-3]"}, Formatted{"[%+.0d]", 0, "[+]"},
        Formatted{"[%08.3d]", 42, "[     042]"}, Formatted{"[%-08d]", 42, "[42      ]"},
        Formatted{"[%#08x]", 255, "[0x0000ff]"}, Formatted{"[% 05d]", 0xFFFFFFD6u, "[-0042]"},
        Formatted{"[%.3x]", 10, "[00a]"}, Formatted{"[%+05d]", 42, "[+0042]"},
        Formatted{"no conversion %% at %d", 1, "no conversion % at 1"}));

TEST(FormatEeIntegerCut, LongResultsAreCut) {
    EXPECT_EQ(mr::format_ee_integer("%200d", 5, 127), std::string(127, ' '));
    EXPECT_EQ(mr::format_ee_integer("%-200d", 5, 127), "5" + std::string(126, ' '));
    EXPECT_EQ(mr::format_ee_integer(std::string(130, 'a') + "%d", 5, 127), std::string(127, 'a'));
    // A precision of 100000 is accepted and the result cut to three characters; 100001 is among
    // the refused formats below.
    EXPECT_EQ(mr::format_ee_integer("%.100000d", 5, 3), "000");
    // The zero character counts towards the result's length, so the expected string is built by
    // count.
    EXPECT_EQ(mr::format_ee_integer("%c", 0, 127), std::string(1, '\0'));
}

TEST(FormatEeIntegerRefusal, AnythingButOneIntegerConversion) {
    const char* refused[] = {
        "%n",  "abc%n", "%s",  "%p",   "%f",  "%e",   "%g",   "%a",       "%ld",       "%lld",
        "%hd", "%hhx",  "%zu", "%jd",  "%*d", "%.*d", "%d%d", "%d %x",    "%c%s",      "plain",
        "",    "%%",    "%",   "abc%", "%5",  "%-",   "%5%",  "%100001d", "%.100001d", "%d%",
    };
    for (const char* format : refused) {
        SCOPED_TRACE(format);
        try {
            (void)mr::format_ee_integer(format, 1, 127);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // A backward search from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::string(e.what()).rfind("format_into: ", 0), 0u) << e.what();
        }
    }
}

}  // namespace
