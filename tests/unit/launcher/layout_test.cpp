/*
 * Checks the sizes and places of the launcher window's controls, and the check that reports texts
 * too big for them. layout_geometry turns a LayoutInput into pixels; results ending in 96 stay in
 * 96 dpi units and the others are scaled. The layout check goes through five scales, asks a
 * TextMeasurer how much room each sample text needs, and lists those that outgrow their control.
 * FakeMeasurer gives fixed character sizes, so the expected numbers can be worked out by hand
 * without real fonts.
 */
#include "launcher/launcher_layout.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/layout_check.hpp"
#include "launcher/paths.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mr::layout_geometry;
using mr::LayoutInput;

// A frame of a caption window: 16 px wider and 39 px taller at 96 dpi, and at 144 dpi 22 x 53.
constexpr int kFrameW96 = 16, kFrameH96 = 39;

TEST(LauncherTexts, TitleAndSubtitleNameTheInstalledVersion) {
    EXPECT_STREQ(mr::kLauncherTitle, L"Tarvel Morvex Ridge Reworked RC6 Build 11");
    EXPECT_STREQ(mr::launcher_controls()[mr::subtitle_label].text,
                 L"Reworked PC port, RC6 Build 11. Requires your own US PS2 disc.");
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(mr::mul_div(464, 556, 1000), 258);  // 257.98
    EXPECT_EQ(mr::mul_div(3, 1, 2), 2);
    EXPECT_EQ(mr::mul_div(-3, 1, 2), -2);
    EXPECT_EQ(mr::mul_div(5, 96, 144), 3);  // 3.33
    // A zero divisor gives -1 instead of a division fault.
    EXPECT_EQ(mr::mul_div(1, 1, 0), -1);
    // The heights are in points, 72 to the inch: 10 x 96 / 72 = 13.33 gives 13, and 16 x 144 / 72
    // gives 32.
    EXPECT_EQ(mr::font_pixel_height(10, 96), 13);
    EXPECT_EQ(mr::font_pixel_height(16, 144), 32);
}

struct SizeCase {
    int dpi;
    int client_w, client_h;
};

class LayoutWithoutBanner : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LayoutWithoutBanner, ClientAndTitle) {
    const auto c = GetParam();
    LayoutInput in;
    in.dpi = c.dpi;
    in.frame_w = 20;
    in.frame_h = 45;
    in.work_h = 1000;
    const auto r = layout_geometry(in);
    EXPECT_EQ(r.client_w, c.client_w);
    EXPECT_EQ(r.client_h, c.client_h);
    // The frame is already in pixels and is added as it is, whatever the dpi.
    EXPECT_EQ(r.window_w, c.client_w + 20);
    EXPECT_EQ(r.window_h, c.client_h + 45);
    EXPECT_EQ(r.top_offset96, 48);
    EXPECT_TRUE(r.visible[mr::title_label]);
    EXPECT_EQ(r.controls[mr::title_label].y, mr::mul_div(12, c.dpi, 96));
    EXPECT_EQ(r.controls[mr::subtitle_label].y, mr::mul_div(48, c.dpi, 96));
    EXPECT_EQ(r.banner_band_h, 0);
    EXPECT_EQ(r.banner_bitmap_w, 0);
    // Progress bars stay hidden until asked for.
    EXPECT_FALSE(r.visible[mr::disc_progress_bar]);
    EXPECT_FALSE(r.visible[mr::update_progress_bar]);
}

INSTANTIATE_TEST_SUITE_P(Dpis, LayoutWithoutBanner,
                         ::testing::Values(SizeCase{96, 464, 458}, SizeCase{144, 696, 687},
                                           SizeCase{120, 580, 573}, SizeCase{192, 928, 916}));

TEST(LayoutWithBanner, WideBannerAt96Dpi) {
    LayoutInput in;
    in.banner_picture_w = 1000;
    in.banner_picture_h = 556;
    in.frame_w = kFrameW96;
    in.frame_h = kFrameH96;
    in.work_h = 1040;
    const auto r = layout_geometry(in);
    EXPECT_EQ(r.banner_w96, 464);
    EXPECT_EQ(r.banner_h96, 258);
    EXPECT_EQ(r.client_w, 464);
    // 676 is the banner's 258 plus 418 for the rest, the same 418 the low work area tests use. The
    // subtitle starts 8 below the banner, at 266.
    EXPECT_EQ(r.client_h, 676);
    EXPECT_FALSE(r.visible[mr::title_label]);
    EXPECT_EQ(r.controls[mr::subtitle_label].y, 266);
    EXPECT_EQ(r.banner_band_h, 258);
    EXPECT_EQ(r.banner_bitmap_w, 464);
    EXPECT_EQ(r.banner_bitmap_h, 258);
}

TEST(LayoutWithBanner, BitmapAt144Dpi) {
    LayoutInput in;
    in.dpi = 144;
    in.banner_picture_w = 1000;
    in.banner_picture_h = 556;
    in.frame_w = 22;
    in.frame_h = 53;
    in.work_h = 1560;
    const auto r = layout_geometry(in);
    EXPECT_EQ(r.banner_h96, 258);
    EXPECT_EQ(r.client_w, 696);
    EXPECT_EQ(r.client_h, 1014);
    EXPECT_EQ(r.banner_bitmap_w, 696);
    EXPECT_EQ(r.banner_bitmap_h, 387);  // 696 x 556 / 1000 = 386.98
    EXPECT_EQ(r.banner_band_h, 387);
    // 266 x 144 / 96: the subtitle's place is scaled from its 96 dpi value, which puts it 12 px
    // below the band.
    EXPECT_EQ(r.controls[mr::subtitle_label].y, 399);
}

struct LowWorkAreaCase {
    const char* name;
    int work_h;  // at 96 dpi
    int banner_w96, banner_h96;
};

class LayoutLowWorkArea : public ::testing::TestWithParam<LowWorkAreaCase> {};

TEST_P(LayoutLowWorkArea, BannerShrinksToRoomButNotBelowMinimum) {
    const auto c = GetParam();
    LayoutInput in;
    in.banner_picture_w = 1000;
    in.banner_picture_h = 556;
    in.frame_w = kFrameW96;
    in.frame_h = kFrameH96;
    in.work_h = c.work_h;
    const auto r = layout_geometry(in);
    // With a work height of 657 the room is 200, so the banner becomes 200 high and 200 x 1000 /
    // 556 = 360 wide. With 516 the room is 59, under the minimum of 60, and the banner goes back
    // to its full 258 even though the window is then taller than the work area.
    EXPECT_EQ(r.banner_w96, c.banner_w96);
    EXPECT_EQ(r.banner_h96, c.banner_h96);
    EXPECT_GE(r.banner_h96, mr::kMinBannerHeight96);
    EXPECT_EQ(r.client_h, c.banner_h96 + 418);
}

// Room = work height - (39 + 418).
INSTANTIATE_TEST_SUITE_P(Rooms, LayoutLowWorkArea,
                         ::testing::Values(LowWorkAreaCase{"enough_room", 715, 464, 258},  // room 258
                                           LowWorkAreaCase{"shrinks", 657, 360,
                                                           200},  // room 200: 200 x 1000 / 556
                                           LowWorkAreaCase{"at_minimum", 517, 108, 60},  // room 60
                                           LowWorkAreaCase{"below_minimum_keeps_full", 516, 464, 258}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutLowWorkArea, ScaledWorkAreaAt144Dpi) {
    LayoutInput in;
    in.dpi = 144;
    in.banner_picture_w = 1000;
    in.banner_picture_h = 556;
    in.frame_w = 22;
    in.frame_h = 58;  // 38.67 at 96 dpi: rounds to 39
    in.work_h = 986;  // 657.33 at 96 dpi: rounds to 657, room 200
    const auto r = layout_geometry(in);
    EXPECT_EQ(r.banner_h96, 200);
    EXPECT_EQ(r.banner_w96, 360);
    // The banner shrinks in 96 dpi units first and is scaled afterwards: 360 x 1.5 = 540, then 540
    // x 556 / 1000 = 300.
    EXPECT_EQ(r.banner_bitmap_w, 540);
    EXPECT_EQ(r.banner_bitmap_h, 300);
}

TEST(LayoutVisibility, ProgressBarsFollowFlags) {
    LayoutInput in;
    in.disc_progress_visible = true;
    in.update_downloading = true;
    const auto r = layout_geometry(in);
    EXPECT_TRUE(r.visible[mr::disc_progress_bar]);
    EXPECT_TRUE(r.visible[mr::update_progress_bar]);
}

// Measures with a fixed advance per character and line height per DPI; wraps by characters.
class FakeMeasurer : public mr::TextMeasurer {
public:
    int dpi = 96;
    int line_h_at_144 = 0;  // when set, the line height used at 144 dpi
    void set_dpi(int d) override { dpi = d; }
    // 5 px at 96 dpi; at 144 dpi 7.5 rounds to 8, so text grows slightly faster than the controls
    // there.
    int advance() const { return mr::mul_div(5, dpi, 96); }
    int line_h() const { return dpi == 144 && line_h_at_144 ? line_h_at_144 : mr::mul_div(13, dpi, 96); }
    mr::TextSize wrapped(std::wstring_view text, int width, bool, bool) override {
        // At least one character per line, so that a very narrow width cannot lead to a division
        // by zero below.
        const int per_line = std::max(1, width / advance());
        int lines = 0, widest = 0;
        std::size_t start = 0;
        // "<=" gives an empty text, or one that ends in a line break, its last empty line.
        while (start <= text.size()) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring_view::npos) end = text.size();
            std::size_t len = end - start;
            if (len > 0 && text[end - 1] == L'\r') --len;
            const int n = static_cast<int>(len);
            // Rounds up to whole lines: 700 characters at 87 a line make 9. An empty line still
            // counts as one.
            lines += std::max(1, (n + per_line - 1) / per_line);
            widest = std::max(widest, std::min(n, per_line) * advance());
            start = end + 1;
        }
        return {widest, lines * line_h()};
    }
    mr::TextSize extent(std::wstring_view text, bool) override {
        return {static_cast<int>(text.size()) * advance(), line_h()};
    }
    // Uses the dpi passed in, not the one set with set_dpi.
    mr::TextSize frame(int d) override { return {mr::mul_div(16, d, 96), mr::mul_div(39, d, 96)}; }
};

std::vector<std::string> report_lines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        const auto end = report.find('\n', start);
        lines.push_back(report.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(LayoutCheck, AllFitWithFiveScaleLines) {
    FakeMeasurer m;
    int clipped = -1;
    const auto lines = report_lines(mr::layout_check_report(m, {}, clipped));
    EXPECT_EQ(clipped, 0);
    ASSERT_EQ(lines.size(), 5u);
    // The window adds the 16 x 39 frame to the client area: 464 x 676 with the banner, 464 x 458
    // without.
    EXPECT_EQ(
        lines[0],
        "scale 100 %: window 480 x 715 px with a 1000 x 556 banner, 480 x 497 px without; all texts fit");
    EXPECT_EQ(lines[2].rfind("scale 150 %: window 720 x ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4].rfind("scale 200 %: ", 0), 0u);
}

TEST(LayoutCheck, ClippedOnlyWhereItDoesNotFit) {
    FakeMeasurer m;
    m.line_h_at_144 = 60;  // at 150 % only, two-line texts outgrow the 57-pixel update row
    int clipped = 0;
    const auto lines = report_lines(mr::layout_check_report(m, {}, clipped));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[0].find("all texts fit"), std::string::npos);
    EXPECT_NE(lines[1].find("all texts fit"), std::string::npos);
    EXPECT_NE(lines[2].find("; CLIPPED:"), std::string::npos);
    EXPECT_GT(clipped, 0);
    // Clipped entries follow their scale's line, indented by four spaces. Only 150 % clips, so the
    // entries fill indexes 3 to 2 + clipped and the 175 % line comes at 3 + clipped.
    for (int i = 0; i < clipped; ++i) EXPECT_EQ(lines[3 + i].rfind("    ", 0), 0u) << lines[3 + i];
    // A two-line sample stays on one report line.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "    Checking and preparing game data (one time only)... SX_SOUN... needs 408 x 120, "
                        "has 654 x 117"),
              lines.end());
    EXPECT_NE(lines[3 + clipped].find("scale 175 %"), std::string::npos);
    EXPECT_NE(lines[3 + clipped].find("all texts fit"), std::string::npos);
}

TEST(LayoutCheck, StatusTextCutTo60BytesButtonCaptionWhole) {
    FakeMeasurer m;
    m.set_dpi(96);
    mr::LayoutCheckSink sink{&m, 96, {}};
    const auto& table = mr::launcher_controls();
    const std::wstring long_status(700, L'x');
    mr::measure_control_text(sink, table[mr::status_label], long_status);
    const std::wstring long_caption = L"A caption far too long for this button";
    mr::measure_control_text(sink, table[mr::saves_button], long_caption);
    ASSERT_EQ(sink.clipped.size(), 2u);
    // 436 px hold 87 characters of 5 px, so 700 characters make 9 lines: 435 wide and 9 x 13 = 117
    // high, against 78. The text in the report is cut to 60 and followed by "...".
    EXPECT_EQ(sink.clipped[0], std::string(60, 'x') + "... needs 435 x 117, has 436 x 78");
    // The 38 characters measure 190 x 13; the expected 202 x 17 adds 12 px in width and 4 px in
    // height.
    EXPECT_EQ(sink.clipped[1], "A caption far too long for this button needs 202 x 17, has 140 x 28");
}

// A word longer than its label cannot be broken: the text needs more width than the label has.
class LongWordMeasurer final : public FakeMeasurer {
public:
    mr::TextSize wrapped(std::wstring_view text, int width, bool title_font, bool edit_wrap) override {
        mr::TextSize s = FakeMeasurer::wrapped(text, width, title_font, edit_wrap);
        // One pixel over the offered width, with the height unchanged, so only the width can cause
        // the clipping.
        if (text == L"Unbreakable") s.w = width + 1;
        return s;
    }
};

TEST(LayoutCheck, ALabelTooWideIsClippedThoughItsHeightFits) {
    LongWordMeasurer m;
    m.set_dpi(96);
    mr::LayoutCheckSink sink{&m, 96, {}};
    mr::measure_control_text(sink, mr::launcher_controls()[mr::status_label], L"Unbreakable");
    ASSERT_EQ(sink.clipped.size(), 1u);
    // This label's entries carry the "..." even when the text is short and nothing was cut.
    EXPECT_EQ(sink.clipped[0], "Unbreakable... needs 437 x 13, has 436 x 78");
}

TEST(LayoutCheck, InjectedTextClipsAndFileHasCrLf) {
    FakeMeasurer m;
    mr::test::TempDir dir{"layoutcheck"};
    const std::wstring out = mr::from_fs_path(dir / "out.txt");
    EXPECT_EQ(mr::run_layout_check_with(out, m), 0);
    const std::string fine = mr::test::read_file_bytes(dir / "out.txt");
    EXPECT_EQ(std::count(fine.begin(), fine.end(), '\n'), 5);
    EXPECT_EQ(std::count(fine.begin(), fine.end(), '\r'), 5);

    const std::vector<mr::ExtraLayoutSample> extra = {{mr::status_label, std::wstring(2000, L'w')}};
    // The result is 0 when all texts fit and 3 when one is clipped; the report is written both
    // times.
    EXPECT_EQ(mr::run_layout_check_with(out, m, extra), 3);
    const std::string bad = mr::test::read_file_bytes(dir / "out.txt");
    // Ten lines: the five scale lines and one entry for the long text at each scale.
    EXPECT_EQ(std::count(bad.begin(), bad.end(), '\n'), 10);
    EXPECT_EQ(bad.find("all texts fit"), std::string::npos);  // too long at every scale
    EXPECT_NE(bad.find("    " + std::string(60, 'w') + "... needs "), std::string::npos);
}

TEST(LayoutCheck, SamplesPerControl) {
    EXPECT_EQ(mr::layout_check_samples(mr::status_label).size(), 14u);
    // Six row texts, the partial rollback's, the five repairs' at start, and the row of a build that
    // cannot check for updates.
    const auto update_texts = mr::layout_check_samples(mr::update_status_label);
    // 13 = 6 + 1 + 5 + 1, so index 6 is the partial rollback's text and 12 the last one; a text
    // added before them moves both.
    EXPECT_EQ(update_texts.size(), 13u);
    EXPECT_EQ(update_texts[6],
              L"Update failed; not restored: MorvexRidgeLauncher.exe and 12 more.\r\nOld copies: "
              L"update_backup\\1.0.10-rc16.12_2026-10-21_17-00-00_2.");
    EXPECT_EQ(update_texts[12], L"Updates are not available in this build.");
    EXPECT_EQ(mr::layout_check_samples(mr::update_action_button).size(), 5u);
    EXPECT_EQ(mr::layout_check_samples(mr::disc_path_edit), std::vector<std::wstring>{L"Vantframe Tarvel"});
    EXPECT_EQ(mr::layout_check_samples(mr::browse_button), std::vector<std::wstring>{L"Browse..."});
    // The slider has no samples, so it adds nothing to measure.
    EXPECT_TRUE(mr::layout_check_samples(mr::volume_slider).empty());
    EXPECT_EQ(mr::layout_check_samples(mr::status_label)[9].size(), 36u + 75u);
}

}  // namespace
