/*
 * Checks how release versions are parsed, ordered and written back as text. Tables feed
 * parse_version, and its result supplies the numbers, the comparison sign and the two text forms.
 * The last tests pin the version built into the program and the compile-time joining of texts that
 * uses its display name, so raising the built-in version means changing the expected values here.
 */
#include <gtest/gtest.h>

#include "update/version.hpp"

namespace mr::update {
namespace {

// rc is -1 when the text names no candidate, which keeps a plain release apart from `-rc0`. A
// failed parse must leave the same defaults: zeros, and -1 for rc.
struct ParseCase {
    const char* text;
    bool valid;
    int major, minor, patch, rc, build;
};

const ParseCase kParseCases[] = {
    {"1.2.3", true, 1, 2, 3, -1, 0},
    {"v1.2.3", true, 1, 2, 3, -1, 0},
    {"V1.2.3", true, 1, 2, 3, -1, 0},
    {" \t1.2.3 \r\n", true, 1, 2, 3, -1, 0},
    {"1.2.3-RC4", true, 1, 2, 3, 4, 0},
    {"1.0.1-rc6.11", true, 1, 0, 1, 6, 11},
    {"1.2.3.4", true, 1, 2, 3, -1, 4},
    {"01.002.3", true, 1, 2, 3, -1, 0},
    {"999999.0.0", true, 999999, 0, 0, -1, 0},
    {"vv1.2.3", false, 0, 0, 0, -1, 0},
    {"1.2", false, 0, 0, 0, -1, 0},
    {"1.2.3-", false, 0, 0, 0, -1, 0},
    {"1.2.3-rc", false, 0, 0, 0, -1, 0},
    {"1.2.3-rc.4", false, 0, 0, 0, -1, 0},
    {"1.2.3-beta", false, 0, 0, 0, -1, 0},
    {"1.2.3 x", false, 0, 0, 0, -1, 0},
    {"1000000.0.0", false, 0, 0, 0, -1, 0},
    {"1.2.3-rc4.", false, 0, 0, 0, -1, 0},
    {"", false, 0, 0, 0, -1, 0},
    {"1.2.3.1234567", false, 0, 0, 0, -1, 0},
};

TEST(ReleaseVersionTest, ParsesTheTable) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const ReleaseVersion v = parse_version(c.text);
        EXPECT_EQ(v.valid, c.valid);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.patch, c.patch);
        EXPECT_EQ(v.rc, c.rc);
        EXPECT_EQ(v.build, c.build);
    }
}

TEST(ReleaseVersionTest, OrdersCandidatesReleasesAndBuilds) {
    // Ascending order.
    const char* ordered[] = {"0.9.9",   "1.0.1-rc0", "1.0.1-rc6", "1.0.1-rc6.11", "1.0.1-rc7", "1.0.1",
                             "1.0.1.1", "1.0.2-rc1", "1.0.2",     "1.1.0",        "2.0.0"};
    constexpr int n = sizeof ordered / sizeof ordered[0];
    // Comparing each of the 11 entries with all 11 covers both directions and equality with
    // itself. Candidates sort below their release, and a build sorts above the same version
    // without one.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
            EXPECT_EQ(parse_version(ordered[i]).compare(parse_version(ordered[j])), i < j   ? -1
                                                                                    : i > j ? 1
                                                                                            : 0);
        }
    }
    EXPECT_EQ(parse_version("1.0.1-rc6").compare(parse_version("1.0.1-rc6.0")), 0);
    // The valid flag takes no part.
    EXPECT_EQ(parse_version("bad").compare(parse_version("0.0.0")), 0);
}

TEST(ReleaseVersionTest, TextForms) {
    struct Case {
        const char* text;
        const char* canonical;
        const char* display;
    };
    // A candidate's display name leaves out the three version numbers, and a build of 0 appears in
    // neither form. The rows of nines check that the longest texts are not cut short.
    const Case cases[] = {
        {"1.0.1-rc6.11", "1.0.1-rc6.11", "RC6 Build 11"},
        {"v1.0.2", "1.0.2", "1.0.2"},
        {"1.2.3.4", "1.2.3.4", "1.2.3 Build 4"},
        {"1.2.3.1", "1.2.3.1", "1.2.3 Build 1"},
        {"1.0.1-rc6.0", "1.0.1-rc6", "RC6"},
        {"01.2.3", "1.2.3", "1.2.3"},
        {"2.0.0-rc0", "2.0.0-rc0", "RC0"},
        {"999999.999999.999999.999999", "999999.999999.999999.999999", "999999.999999.999999 Build 999999"},
        {"1.0.1-rc999999.999999", "1.0.1-rc999999.999999", "RC999999 Build 999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_version(c.text).to_string(), c.canonical);
        EXPECT_EQ(parse_version(c.text).display_name(), c.display);
    }
}

TEST(ReleaseVersionTest, InstalledVersion) {
    const ReleaseVersion v = installed_version();
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.to_string(), "1.0.1-rc6.11");
    EXPECT_EQ(v.display_name(), "RC6 Build 11");
    EXPECT_LT(v.compare(parse_version("1.0.1")), 0);
    // Evaluated by the compiler, so a mismatch stops the build instead of failing the test.
    static_assert(kInstalledDisplayName.view() == "RC6 Build 11");
    EXPECT_EQ(kInstalledVersionText, "1.0.1-rc6.11");
}

TEST(ReleaseVersionTest, ConstantTextsJoinPiecesUpTo95Characters) {
    constexpr auto wide = constant_text<wchar_t>({"Reworked ", kInstalledDisplayName.view(), "."});
    static_assert(wide.view() == L"Reworked RC6 Build 11.");
    EXPECT_EQ(wide.c_str()[wide.size], L'\0');
    // 95 characters is the most a joined text can hold; the one-letter piece makes it 96 and must
    // throw rather than be cut off.
    const std::string longest(95, 'x');
    EXPECT_EQ(constant_text({longest}).view(), longest);
    EXPECT_THROW(constant_text({longest, "y"}), std::length_error);
}

}  // namespace
}  // namespace mr::update
