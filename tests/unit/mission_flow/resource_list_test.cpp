// Resource lists of the stage epilogues: the line, keyword and token rules, the ten-line limits,
// and the EE string read through the mission's checked memory.
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/resource_list.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

using Model = ResourceList::ModelLine;

// Copies by iterators and not as a C string, so a NUL inside the text reaches the parser.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Checks the parser against a table of small files. Lists are compared whole, so a line that
// should be ignored or cut off shows up as an extra entry.
TEST(ResourceList, ParsesTheCasesOfItsRules) {
    // Longer than the 49 characters that a token keeps.
    const std::string long60(60, 'x');
    std::string twelve_models;
    for (int i = 1; i <= 12; ++i)
        twelve_models += (i == 3 ? std::string("MDL_DMY,d") : "MDL,m" + std::to_string(i)) + "\n";
    std::string eleven_tex;
    // One line above the limit, so t11 is lost. With a bare TEX line in front, that line takes up
    // a place as well and the result ends at t9.
    for (int i = 1; i <= 11; ++i) eleven_tex += "TEX_RES,t" + std::to_string(i) + "\n";
    const auto first_tex = [](int n) {
        std::vector<std::string> names;
        for (int i = 1; i <= n; ++i) names.push_back("t" + std::to_string(i));
        return names;
    };

    // The NUL rows give explicit string lengths, since a plain literal conversion would stop at
    // the NUL and hide the rest of the line.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> dummies;
        std::vector<std::string> textures;
        std::vector<Model> models;
    } cases[] = {
        {"empty file", "", {}, {}, {}},
        {"dummy and texture, spaces dropped, third token ignored",
         "TEX_DMY, dummy one\n\tTEX_RES ,tex\t2,extra\n",
         {"dummyone"},
         {"tex2"},
         {}},
        {"TEXTURE counts as TEX", "TEXTURE,t\n", {}, {"t"}, {}},
        {"model of two tokens", "MDL,a.mfb\n", {}, {}, {{"a.mfb", "", ""}}},
        {"empty token 1, token 2 kept", "MDL,,b.mot\n", {}, {}, {{"", "b.mot", ""}}},
        {"five tokens keep three", "MDL,a,b,c,d\n", {}, {}, {{"a", "b", "c"}}},
        {"trailing comma gives an empty token", "MDL,a,\n", {}, {}, {{"a", "", ""}}},
        {"twelve MDL lines, the third a dummy",
         twelve_models,
         {},
         {},
         {{"m1", "", ""},
          {"m2", "", ""},
          {"m4", "", ""},
          {"m5", "", ""},
          {"m6", "", ""},
          {"m7", "", ""},
          {"m8", "", ""},
          {"m9", "", ""},
          {"m10", "", ""}}},
        {"eleven TEX lines keep ten", eleven_tex, {}, first_tex(10), {}},
        {"a one-token TEX line counts and adds nothing", "TEX\n" + eleven_tex, {}, first_tex(9), {}},
        {"lower case and other first letters ignored", "tex,a\nmdl,b\n# TEX,c\nXTEX,d\n", {}, {}, {}},
        {"short keyword lines ignored", "TE\n  MD\n", {}, {}, {}},
        {"a 60-byte token keeps 49", "TEX_RES," + long60 + "\n", {}, {std::string(49, 'x')}, {}},
        {"CR LF, CR and no final line end", "TEX_RES,a\r\nMDL,m\r\rTEX_DMY,d", {"d"}, {"a"}, {{"m", "", ""}}},
        {"a NUL byte is an ordinary byte",
         std::string("MDL,a\0b\n", 8),
         {},
         {},
         {{std::string("a\0b", 3), "", ""}}},
    };
    for (const auto& c : cases) {
        const ResourceList list = parse_resource_list(bytes(c.text));
        EXPECT_EQ(list.dummy_textures, c.dummies) << c.what;
        EXPECT_EQ(list.textures, c.textures) << c.what;
        EXPECT_EQ(list.models, c.models) << c.what;
    }
}

// The number of tokens is the number of commas plus one, even for empty text. Spaces and tabs are
// removed inside tokens too, so " a b " becomes "ab".
TEST(ResourceList, SplitTokensKeepsEveryCommasToken) {
    EXPECT_EQ(split_tokens(""), (std::vector<std::string>{""}));
    EXPECT_EQ(split_tokens(",,"), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(split_tokens(" a b ,\tc"), (std::vector<std::string>{"ab", "c"}));
}

// A string read from memory ends at its NUL or after 64 bytes, whichever comes first, and an
// address outside the permitted range throws.
TEST(ResourceList, EeStringStopsAtNulOrSixtyFourBytes) {
    test::MissionImageBuilder image;
    auto ram = std::make_unique<EeRam>(image.ram());
    World world = import_world(*ram);
    Simulation sim(world, *ram);
    SimMemory mem = sim.memory();
    // One hundred letters with no NUL in the first 64 bytes, so only the length limit can end the
    // read there.
    for (std::uint32_t i = 0; i < 100; ++i) mem.write8(0x300000 + i, 'A' + (i % 26));
    const char ten[] = "0123456789";
    // sizeof counts the literal's closing NUL, so eleven bytes are written and the string is
    // terminated in memory.
    for (std::uint32_t i = 0; i < sizeof ten; ++i)
        mem.write8(0x300200 + i, static_cast<std::uint8_t>(ten[i]));

    EXPECT_EQ(read_ee_string(sim, 0x300000).size(), 64u);
    EXPECT_EQ(read_ee_string(sim, 0x300000).substr(0, 3), "ABC");
    EXPECT_EQ(read_ee_string(sim, 0x300200), "0123456789");
    // The low address must be refused with an exception and not read as an empty string.
    EXPECT_THROW(read_ee_string(sim, 0x80), std::out_of_range);
}

}  // namespace
}  // namespace mr
