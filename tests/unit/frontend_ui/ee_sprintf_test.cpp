#include "game/frontend/front_end.hpp"

#include "tests/support/front_end_machine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::test::FrontEndMachine;

constexpr std::uint32_t kFormat = 0x00600000;
constexpr std::uint32_t kDest = 0x00610000;
constexpr std::uint32_t kString = 0x00620000;   // 'ab'
constexpr std::uint32_t kLong = 0x00630000;     // 200 bytes 'x0123456789x0123...'
constexpr std::uint32_t kOutside = 0x02640000;  // aliases 0x00640000 (masked to 25 bits): 'cd'

struct Printed {
    std::string format;
    std::vector<std::uint32_t> arguments;
    std::string text;  // what lies at the destination before its NUL
};

// Cases are named by their text, not by their bytes, so test names stay the same from run to run.
void PrintTo(const Printed& c, std::ostream* os) { *os << '"' << c.format << '"'; }

std::string long_string() {
    std::string s;
    while (s.size() < 200) s += "x0123456789";
    return s.substr(0, 200);
}

class EeSprintf : public ::testing::TestWithParam<Printed> {};

TEST_P(EeSprintf, WritesTheGamesText) {
    const Printed& c = GetParam();
    FrontEndMachine m;
    BootImage& b = *m.boot;
    b.write_string(kFormat, c.format);
    b.write_string(kString, "ab");
    b.write_string(kLong, long_string());
    b.write_string(kOutside, "cd");
    b.ee().fill(kDest, 512, 0xEE);  // the NUL must be written, not found
    m.fe().ee_sprintf(kDest, kFormat, c.arguments);
    EXPECT_EQ(b.read_string(kDest, 512), c.text);
    EXPECT_EQ(b.read8(kDest + static_cast<std::uint32_t>(c.text.size())), 0);
    EXPECT_EQ(b.read8(kDest + static_cast<std::uint32_t>(c.text.size()) + 1), 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EeSprintf,
    ::testing::Values(
        Printed{"HP %d/%d", {5, 120}, "HP 5/120"}, Printed{"%05d", {42}, "00042"},
        Printed{"%-4s|", {kString}, "ab  |"}, Printed{"%x", {255}, "ff"}, Printed{"%X", {255}, "FF"},
        Printed{"%d", {0xFFFFFFFFu}, "-1"}, Printed{"%u", {0xFFFFFFFFu}, "4294967295"},
        Printed{"%i", {0x80000000u}, "-2147483648"}, Printed{"%o", {8}, "10"},
        Printed{"%hd", {70000}, "70000"}, Printed{"%ld", {0xFFFFFFFEu}, "-2"},
        Printed{"%hhlx", {0x1234}, "1234"}, Printed{"100%%", {}, "100%"}, Printed{"%5%", {}, "%"},
        Printed{"%-5.2%|", {9}, "%|"}, Printed{"ab%", {1}, "ab"}, Printed{"ab%-", {1}, "ab"},
        Printed{"ab%05l", {1}, "ab"}, Printed{"%d %d", {7}, "7 0"},
        Printed{"%s", {kLong}, long_string().substr(0, 120)},
        Printed{"%.3s|%5s|%-3s|", {kString, kString, kString}, "ab|   ab|ab |"},
        Printed{"%s", {kOutside}, "cd"}, Printed{"%c%c", {0x141, 'B'}, "AB"},
        Printed{"[%c]", {0}, "[]"},  // %c of 0 writes nothing, so the text goes on
        Printed{"[%+d|% d|%#x|%#o|%.3d|%+.0d]", {5, 5, 255, 8, 7, 0}, "[+5| 5|0xff|010|007|+]"},
        Printed{"%200d|", {5}, std::string(127, ' ') + "|"},         // one conversion: 127 bytes
        Printed{"%-200d|", {5}, "5" + std::string(126, ' ') + "|"},  //
        Printed{"%99999999999999999999d|", {5}, std::string(127, ' ') + "|"},
        // Letters that are no integer or string conversion write nothing but use their argument.
        Printed{"[%f|%p|%e|%*|%z|%d]", {1, 2, 3, 4, 5, 6}, "[|||||6]"},
        Printed{"[%n%d]", {kDest, 9}, "[9]"}));

TEST(EeSprintfSafety, PercentNWritesNothingButTheText) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    b.write_string(kFormat, "A%nB");
    b.write32(kString, 0x11223344);
    const std::vector<std::uint8_t> before = b.ee_ram;
    // The argument names a word the C library's %n would overwrite.
    m.fe().ee_sprintf(kDest, kFormat, {kString});
    EXPECT_EQ(b.read_string(kDest, 16), "AB");
    std::vector<std::uint8_t> expected = before;
    expected[kDest] = 'A';
    expected[kDest + 1] = 'B';
    expected[kDest + 2] = 0;
    EXPECT_TRUE(b.ee_ram == expected) << "an EE byte other than the text changed";
}

}  // namespace
