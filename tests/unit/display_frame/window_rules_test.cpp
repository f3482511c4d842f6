// The window's rules: the mouse in game pixels, the keys, the window sizes and the software frame.
#include "game/gfx/software_rasterizer.hpp"
#include "game/host/window.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_frame/display_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace mr {
namespace {

// Binary mode keeps line endings as they are on disk, so searches for text such as "fps=30\n"
// match byte for byte. A file that can't be opened gives an empty string, which makes those
// searches fail rather than throw.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Mouse ----

struct MouseCase {
    ClientSize client;
    // Width of the extra column on each side of the 640-pixel picture, in game pixels; 0 gives a
    // plain 4:3 picture.
    std::int32_t side;
    std::int32_t x, y;
    // {-1, -1} means the point lies outside the game's picture, in a side column or a bar.
    GamePoint expected;
};

// The points sit in pairs on both sides of an edge, so a rounding change of one client pixel fails
// here. With side 107 the window spans 640 + 2 x 107 = 854 game pixels, 1920 / 854 = 2.248 client
// pixels each. The left column therefore ends at 240.56: x 240 is outside and x 241 is game x 0.
// Likewise x 1679 gives 639.8, cut to 639.
TEST(ClientToGame, MapsThroughThePictureAsPresentShowsIt) {
    const MouseCase cases[] = {
        // 16:9 at 1920 x 1080: the picture fills the width (about 1079.16 high, top 0); the side
        // columns are 240 client pixels wide.
        {{1920, 1080}, 107, 240, 540, {-1, -1}},
        {{1920, 1080}, 107, 241, 540, {0, 224}},
        {{1920, 1080}, 107, 1679, 540, {639, 224}},
        {{1920, 1080}, 107, 1680, 540, {-1, -1}},
        {{1920, 1080}, 107, 960, 0, {320, 0}},
        {{1920, 1080}, 107, 960, 1079, {320, 447}},
        {{1920, 1080}, 107, 960, 1080, {-1, -1}},  // below the picture
        // 4:3 in the same window: pillarboxed, 1440 wide from x 240.
        {{1920, 1080}, 0, 239, 540, {-1, -1}},
        {{1920, 1080}, 0, 240, 540, {0, 224}},
        {{1920, 1080}, 0, 1679, 540, {639, 224}},
        {{1920, 1080}, 0, 1680, 540, {-1, -1}},
        // A tall window: letterboxed, 960 x 720 (in single precision a little more, so the top
        // rounds down to y 139).
        {{960, 1000}, 0, 480, 138, {-1, -1}},
        {{960, 1000}, 0, 480, 139, {320, 0}},
        {{960, 1000}, 0, 0, 859, {0, 447}},
        {{960, 1000}, 0, 0, 860, {-1, -1}},
        {{960, 1000}, 0, -5, 500, {-1, -1}},
    };
    for (const MouseCase& c : cases) {
        const std::optional<GamePoint> got = client_to_game(c.client, c.side, c.x, c.y);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected) << c.client.width << " x " << c.client.height << " side " << c.side
                                    << " at " << c.x << ", " << c.y << ": got " << got->x << ", " << got->y;
    }
    // A client area with no width or no height has no picture to map through, so the result is
    // empty. That differs from {-1, -1}, which is a valid answer; one zero dimension is enough.
    EXPECT_FALSE(client_to_game({0, 0}, 0, 0, 0).has_value());
    EXPECT_FALSE(client_to_game({640, 0}, 107, 10, 0).has_value());
}

TEST(MouseToGame, MovesTheGamesPointerAndFlagsEachChange) {
    test::DisplayRig rig;
    rig.app.aspect_16_9 = true;  // with Direct3D 11: the side columns are outside
    GameMouse& mouse = rig.app.game->mouse();
    const ClientSize client{1920, 1080};

    mouse_to_game(rig.app, client, 241, 540);
    EXPECT_EQ(mouse.x, 0);
    EXPECT_EQ(mouse.y, 224);
    EXPECT_EQ(mouse.moved, 1);

    // The flag is cleared by hand before a call that must not set it, since the earlier move left
    // it at 1. Client y 541 is 224.6 in game pixels and still truncates to 224, so the pointer has
    // not changed.
    mouse.moved = 0;
    mouse_to_game(rig.app, client, 241, 541);  // the same game pixel
    EXPECT_EQ(mouse.moved, 0);

    // Leaving the picture counts as one change, to (-1, -1). Further moves outside give the same
    // pair and raise no flag.
    mouse_to_game(rig.app, client, 240, 540);  // into the side column
    EXPECT_EQ(mouse.x, -1);
    EXPECT_EQ(mouse.y, -1);
    EXPECT_EQ(mouse.moved, 1);

    mouse.moved = 0;
    mouse_to_game(rig.app, client, 100, 100);  // still outside
    EXPECT_EQ(mouse.moved, 0);
    mouse_to_game(rig.app, {0, 0}, 100, 100);  // no picture: nothing changes
    EXPECT_EQ(mouse.x, -1);

    // The software path shows no side columns: the same point is inside the game at 16:9.
    rig.software();
    // Without side columns the picture is 1440 wide and starts at x 240, so this point becomes
    // game x 0 where it was -1 before.
    mouse_to_game(rig.app, client, 240, 540);
    EXPECT_EQ(mouse.x, 0);
    EXPECT_EQ(mouse.moved, 1);
}

// ---- Keys ----

struct KeyCase {
    // A key and the button it gives in each of the two dialogs, 0 where it gives none. The dialogs
    // differ for Escape (triangle against start) and for left and right, which only the menu
    // takes.
    std::uint32_t key;
    std::uint16_t quit_prompt;
    std::uint16_t pc_menu;
};

TEST(WindowKeys, GiveTheQuitPromptAndThePcMenuTheirButtons) {
    const KeyCase cases[] = {
        {kKeyBackspace, kButtonTriangle, kButtonTriangle},
        {kKeyEnter, kButtonCross, kButtonCross},
        {kKeyEscape, kButtonTriangle, kButtonStart},
        {kKeySpace, kButtonCross, kButtonCross},
        {kKeyLeft, 0, kButtonLeft},
        {kKeyUp, kButtonUp, kButtonUp},
        {kKeyRight, 0, kButtonRight},
        {kKeyDown, kButtonDown, kButtonDown},
        {kKeyI, 0, 0},
        {kKeyV, kButtonTriangle, kButtonTriangle},
        {kKeyZ, kButtonCross, kButtonCross},
        {kKeyF6, 0, 0},
        {kKeyF7, 0, 0},
        {kKeyF8, 0, 0},
        {kKeyF10, 0, 0},
        {'A', 0, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(quit_prompt_button(c.key), c.quit_prompt) << std::hex << c.key;
        EXPECT_EQ(pc_menu_button(c.key), c.pc_menu) << std::hex << c.key;
    }
}

// Drives the key handler without a window: option changes land in `app`, messages in `out`, and
// saved settings in a temporary folder. `dir` must stay declared before `settings`, whose path is
// built from it. No settings file exists until a key press saves one.
struct HotKeyRig {
    test::TempDir dir{"hot_keys"};
    std::filesystem::path settings = dir / "mr_view_settings.ini";
    test::CapturedOutput out;
    AppState app;

    void press(std::uint32_t key, bool repeat = false) {
        window_key_down(app, key, repeat, settings, out.file());
    }
};

TEST(WindowKeys, F7CyclesTheDrawDistanceAndSavesIt) {
    HotKeyRig rig;
    // The distance starts at 1, so the first press gives 2 and the fourth wraps from 8 back to 1.
    const int expected[] = {2, 4, 8, 1};
    for (const int distance : expected) {
        rig.press(kKeyF7);
        EXPECT_EQ(rig.app.draw_distance, distance);
    }
    EXPECT_EQ(rig.out.text(),
              "draw distance: Extended 2x\ndraw distance: Enhanced 4x\ndraw distance: Experimental 8x\n"
              "draw distance: Original 1x\n");
    EXPECT_NE(read_text(rig.settings).find("draw_distance=1\n"), std::string::npos);
    // A fifth press shows that the file is rewritten on each change: it held 1 after the wrap and
    // now holds 2.
    rig.press(kKeyF7);
    EXPECT_NE(read_text(rig.settings).find("draw_distance=2\n"), std::string::npos);
    EXPECT_EQ(next_draw_distance(5), 8) << "an unlisted distance snaps on the way up";
}

TEST(WindowKeys, F6F8AndIToggleTheirOptions) {
    HotKeyRig rig;
    // Set away from the default of 60, so that the two presses go up to 60 and back to 30, the
    // value looked for in the file below.
    rig.app.target_fps = 30;
    rig.press(kKeyF6);
    EXPECT_EQ(rig.app.target_fps, 60);
    rig.press(kKeyF6);
    EXPECT_EQ(rig.app.target_fps, 30);
    rig.press(kKeyF8);
    EXPECT_TRUE(rig.app.fog_extended);
    rig.press(kKeyF8);
    EXPECT_FALSE(rig.app.fog_extended);
    rig.press(kKeyI);
    EXPECT_FALSE(rig.app.interpolation);
    EXPECT_EQ(rig.out.text(), "fog: extended\nfog: original\n");
    const std::string saved = read_text(rig.settings);
    EXPECT_NE(saved.find("fps=30\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("interpolation=0\n"), std::string::npos) << saved;
}

// With display options from the command line the keys still change the running options, but
// nothing is written, so the stored settings outlive the session.
TEST(WindowKeys, CommandLineDisplayOptionsKeepTheSettingsFile) {
    HotKeyRig rig;
    rig.app.cmdline_display = true;
    rig.press(kKeyF7);
    rig.press(kKeyI);
    EXPECT_EQ(rig.app.draw_distance, 2);
    EXPECT_FALSE(rig.app.interpolation);
    EXPECT_FALSE(std::filesystem::exists(rig.settings));
}

TEST(WindowKeys, AnOpenQuitPromptTakesTheKeys) {
    HotKeyRig rig;
    rig.app.quit_prompt.open = true;
    rig.app.pc_menu.open = true;  // the prompt comes first
    // F7 would normally change the distance, print a line and save. The three checks below cover
    // each of those effects, so a key that slips past the prompt is caught whichever one it
    // leaves.
    rig.press(kKeyF7);
    rig.press(kKeyEscape, true);
    rig.press(kKeyEscape);
    EXPECT_EQ(rig.app.draw_distance, 1);
    EXPECT_EQ(rig.out.text(), "");
    EXPECT_FALSE(std::filesystem::exists(rig.settings));
}

TEST(WindowKeys, AnOpenPcMenuTakesTheKeys) {
    HotKeyRig rig;
    rig.app.pc_menu.open = true;
    rig.press(kKeyF6);
    rig.press(kKeyF8);
    // 60 is the default; had F6 got through, it would read 30.
    EXPECT_EQ(rig.app.target_fps, 60);
    EXPECT_FALSE(rig.app.fog_extended);
    EXPECT_EQ(rig.out.text(), "");
}

// ---- Window sizes and the software frame ----

TEST(WindowKeys, AltEnterTogglesOncePerPressAndItsRepeatsAreSwallowed) {
    // Windows sends F10 as a system key even without Alt, hence its rows with and without it.
    // Enter needs Alt to toggle, and Alt with another key such as Escape stays with the default
    // procedure.
    const struct {
        std::uint32_t key;
        bool alt, repeat;
        SysKeyAction action;
    } cases[] = {
        {kKeyEnter, true, false, SysKeyAction::toggle_fullscreen},
        {kKeyEnter, true, true, SysKeyAction::swallow},  // held: 35 toggles in 2 s otherwise
        {kKeyEnter, false, false, SysKeyAction::default_procedure},
        {kKeyF10, false, false, SysKeyAction::f10},
        {kKeyF10, true, false, SysKeyAction::f10},
        {kKeyEscape, true, false, SysKeyAction::default_procedure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys_key_action(c.key, c.alt, c.repeat), c.action)
            << "key " << c.key << " alt " << c.alt << " repeat " << c.repeat;
}

TEST(WindowSizes, ListTheFiveClientSizes) {
    const std::pair<int, ClientSize> sizes[] = {
        {1, {1024, 768}}, {2, {1280, 720}}, {3, {1920, 1080}}, {4, {2560, 1440}}, {5, {3840, 2160}}};
    for (const auto& [option, size] : sizes) {
        const std::optional<ClientSize> got = window_size_client(option);
        ASSERT_TRUE(got.has_value()) << option;
        EXPECT_EQ(got->width, size.width);
        EXPECT_EQ(got->height, size.height);
    }
    // Options count from 1, so 0 and 6 are the first values past either end; both give no size
    // instead of the nearest one.
    EXPECT_FALSE(window_size_client(0).has_value());
    EXPECT_FALSE(window_size_client(6).has_value());
}

struct FitCase {
    std::int32_t width, height;
    // Rectangles hold left, top, right and bottom edges, not a size, and may be negative on a
    // monitor left of the main one.
    ScreenRect work;
    ScreenRect expected;
    bool reduced;
};

TEST(FitWindow, ReducesAWindowLargerThanTheWorkAreaAndCentresIt) {
    const FitCase cases[] = {
        // Size 5 (with a frame) on a 1920 x 1080 work area: halved by the height's ratio.
        {3856, 2199, {0, 0, 1920, 1080}, {13, 0, 1906, 1080}, true},
        {3840, 2160, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true},
        // Too wide only: the width's ratio.
        {2000, 500, {0, 0, 1000, 1000}, {0, 375, 1000, 625}, true},
        // Fits: centred in a work area that does not start at the origin.
        {1040, 807, {100, 40, 2020, 1120}, {540, 176, 1580, 983}, false},
        {1920, 1080, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, false},
        // A work area on a monitor left of the main one.
        {800, 600, {-1920, 0, 0, 1080}, {-1360, 240, -560, 840}, false},
    };
    for (const FitCase& c : cases) {
        // The smaller of the two ratios scales both sides, and halves are cut when centring. For
        // 3856 x 2199 the ratio is 1080 / 2199 = 0.491, so the width becomes 1893 and the left
        // edge (1920 - 1893) / 2 = 13. A window exactly as large as the work area is not reduced.
        const WindowFit fit = fit_window(c.width, c.height, c.work);
        EXPECT_EQ(fit.rect, c.expected) << c.width << " x " << c.height << ": " << fit.rect.left << ", "
                                        << fit.rect.top << ", " << fit.rect.right << ", " << fit.rect.bottom;
        EXPECT_EQ(fit.reduced, c.reduced);
    }
    // The line names the size that was asked for, not the reduced one.
    EXPECT_EQ(window_size_line({3840, 2160}, true),
              "display: window 3840 x 2160 (larger than the monitor: reduced to fit)\n");
    EXPECT_EQ(window_size_line({1024, 768}, false), "display: window 1024 x 768\n");
}

TEST(SoftwareFrame, IsLetterboxedAt4To3) {
    const std::pair<ClientSize, ScreenRect> cases[] = {
        {{960, 672}, {32, 0, 928, 672}},  // 960 x 720 would be too tall: 896 x 672
        {{1920, 1080}, {240, 0, 1680, 1080}},
        {{400, 1000}, {0, 350, 400, 650}},  // tall and narrow: bars at the top and bottom
        {{640, 480}, {0, 0, 640, 480}},
    };
    // The picture takes the full height unless 4/3 of it exceeds the width. At 400 x 1000 the
    // width decides: 400 x 3 / 4 = 300 lines, with (1000 - 300) / 2 = 350 above them.
    for (const auto& [client, picture] : cases)
        EXPECT_EQ(letterbox_4_3(client), picture) << client.width << " x " << client.height;
}

TEST(SoftwareFrame, BitmapPixelsSwapRedAndBlueAndAreOpaque) {
    RgbaImage image;
    // Pixels hold red in the lowest byte, so 0x00332211 is red 0x11, green 0x22, blue 0x33 and
    // comes out as 0xFF112233. The alphas 0x00 and 0x80 differ to show that the source alpha is
    // replaced by 0xFF.
    make_rgba_image(image, 2, 1, 0x00332211u);
    image.pixels[1] = 0x80FFEEDDu;
    EXPECT_EQ(bitmap_pixels(image), (std::vector<std::uint32_t>{0xFF112233u, 0xFFDDEEFFu}));
}

}  // namespace
}  // namespace mr
