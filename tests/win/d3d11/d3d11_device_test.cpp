// The Direct3D 11 renderer under Wine: set-up, targets and their recreation, clear, capture and
// present with the letterbox, the overlay, movie pictures, resizing, the glare and GPU timing.
#include "game/gfx/win/d3d11_impl.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"
#include "tests/support/win/d3d11_readback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::pixel_at;
using test::rgba;
using test::TestWindow;

// Runs a real renderer, headless or on a test window, and compares the pixels it leaves with
// values worked out by hand. The headless tests read the colour target or the captured texture.
// The windowed ones compose the back buffer, read it and only then present. The renderer carries
// state from call to call: begin_frame may replace the targets, which also loses the captured
// frame, so the order of begin_frame, clear, capture and compose matters in each test. Colours are
// packed with red in the low byte and alpha in the top one, so comparisons against this constant
// also demand full alpha.
constexpr std::uint32_t kBlack = 0xFF000000u;

RgbaImage read_target(D3d11Renderer& r) {
    D3d11Renderer::Impl& m = r.impl();
    return test::read_texture(m.device.get(), m.context.get(), m.color_target.get());
}

// What the next present would show.
RgbaImage composed(D3d11Renderer& r) {
    D3d11Renderer::Impl& m = r.impl();
    // Composing is kept apart from presenting so that the picture is still in the back buffer when
    // it is read. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(m.compose_back_buffer());
    return test::read_back_buffer(m.device.get(), m.context.get(), m.swap_chain.get());
}

// Compares whole 32-bit pixels, so one with the right colour but a different alpha does not count.
std::size_t count_equal(const RgbaImage& image, std::uint32_t value) {
    return static_cast<std::size_t>(std::count(image.pixels.begin(), image.pixels.end(), value));
}

// Every pixel of rows [y0, y1) equals `value`.
bool rows_are(const RgbaImage& image, std::uint32_t y0, std::uint32_t y1, std::uint32_t value) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (pixel_at(image, x, y) != value) return false;
    return true;
}

// A null window gives a renderer that draws to its own targets with no swap chain. A failed ASSERT
// in SetUp keeps the test body from running, so the tests may use the device without checking it.
struct Headless : ::testing::Test {
    D3d11Renderer renderer;
    void SetUp() override { ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error(); }
};

TEST_F(Headless, InitMakesEveryProgramStateAndTarget) {
    const D3d11Renderer::Impl& m = renderer.impl();
    EXPECT_TRUE(renderer.error().empty());
    EXPECT_FALSE(m.swap_chain);  // no window, no swap chain
    EXPECT_TRUE(m.vs_main && m.ps_main && m.ov_vs && m.ov_ps && m.gl_vs && m.gl_ps);
    EXPECT_TRUE(m.input_layout && m.frame_buffer && m.glare_buffer);
    EXPECT_TRUE(m.point_wrap && m.point_clamp && m.linear_clamp && m.linear_wrap);
    EXPECT_TRUE(m.opaque_blend && m.alpha_blend && m.alpha_only_blend && m.glare_blend);
    EXPECT_TRUE(m.depth_write && m.depth_test && m.depth_off);
    EXPECT_TRUE(m.stencil_mark && m.stencil_depth_test);
    EXPECT_TRUE(m.no_scissor && m.scissor && m.white_view);
    EXPECT_TRUE(m.targets_ready() && m.copy_view && m.captured_view);
    EXPECT_EQ(m.target_width, 640u);
    EXPECT_EQ(m.target_height, 448u);
    // The descriptions come from the textures themselves, so this checks what was really created
    // and not only the sizes the renderer remembers.
    D3D11_TEXTURE2D_DESC color{}, depth{};
    m.color_target->GetDesc(&color);
    m.depth_target->GetDesc(&depth);
    EXPECT_EQ(color.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(depth.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(depth.Width, 640u);
}

TEST_F(Headless, CompileFailureNamesTheEntryAndTheCompilerOutput) {
    win::ComPtr<ID3DBlob> code;
    EXPECT_FALSE(compile_shader(renderer, "no_such_entry", "ps_4_0", code));
    EXPECT_FALSE(code);
    const std::string& error = renderer.error();
    // Finding the prefix at position 0 means the message starts with it. The two checks after it
    // demand further text that is more than a lone question mark.
    EXPECT_EQ(error.rfind("shader no_such_entry: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("shader no_such_entry: ").size());
    EXPECT_NE(error, "shader no_such_entry: ?");
}

TEST_F(Headless, BeginFrameClampsTheRenderScale) {
    struct Row {
        std::uint32_t side;
        int scale;
        std::uint32_t in_force, width, height;
    };
    // The size in force is (640 + 2 x side) x scale by 448 x scale, with the scale held to 1..4.
    // Side 107 at scale 9 gives 854 x 4 = 3416 by 448 x 4 = 1792. One renderer runs through all
    // the rows and each row's size differs from the one before, so every call has to make new
    // targets.
    const Row rows[] = {
        {107, 0, 1, 854, 448}, {107, 9, 4, 3416, 1792}, {0, 2, 2, 1280, 896},
        {0, -1, 1, 640, 448},  {107, 2, 2, 1708, 896},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(renderer.begin_frame(row.side, row.scale, false)) << renderer.error();
        const D3d11Renderer::Impl& m = renderer.impl();
        EXPECT_EQ(m.render_scale, row.in_force) << "scale " << row.scale;
        EXPECT_EQ(m.base_width, 640 + 2 * row.side);
        EXPECT_EQ(m.target_width, row.width) << "scale " << row.scale;
        EXPECT_EQ(m.target_height, row.height) << "scale " << row.scale;
        D3D11_TEXTURE2D_DESC d{};
        m.color_target->GetDesc(&d);
        EXPECT_EQ(d.Width, row.width);
        EXPECT_EQ(d.Height, row.height);
    }
}

TEST_F(Headless, UnchangedSettingsRecreateNothing) {
    ASSERT_TRUE(renderer.begin_frame(107, 2, false));
    renderer.clear(1, 2, 3);
    renderer.capture();
    // A plain pointer that holds no reference: it is only compared, never used to reach the
    // texture. Equal addresses alone could come from a reused allocation, so the captured frame
    // still drawing back is the second sign that nothing was recreated.
    const ID3D11Texture2D* target = renderer.impl().color_target.get();

    // Only the in-game flag differs from the previous call. It has to take effect without costing
    // the targets.
    EXPECT_TRUE(renderer.begin_frame(107, 2, true));
    EXPECT_EQ(renderer.impl().color_target.get(), target);
    EXPECT_EQ(renderer.impl().in_game, 1);
    EXPECT_TRUE(renderer.draw_captured());  // the capture survived

    // Scale 9 is 4, as is 4: still nothing to recreate after the first change.
    ASSERT_TRUE(renderer.begin_frame(107, 4, true));
    target = renderer.impl().color_target.get();
    EXPECT_FALSE(renderer.draw_captured());  // recreation drops the captured frame
    // The requested scale changes from 4 to 9 but clamps to the same 4, so the comparison has to
    // be made on the clamped value.
    EXPECT_TRUE(renderer.begin_frame(107, 9, false));
    EXPECT_EQ(renderer.impl().color_target.get(), target);
}

TEST_F(Headless, ClearReadsBackThroughCaptureAndTheCapturedFrameDrawsBack) {
    EXPECT_FALSE(renderer.draw_captured());  // nothing captured yet
    renderer.clear(10, 20, 30);
    renderer.capture();
    const D3d11Renderer::Impl& m = renderer.impl();
    const RgbaImage captured = test::read_texture(m.device.get(), m.context.get(), m.captured_texture.get());
    ASSERT_EQ(captured.pixels.size(), 640u * 448u);
    EXPECT_EQ(count_equal(captured, rgba(10, 20, 30)), captured.pixels.size());

    // A second, different colour overwrites the target first. Without it, the match below could be
    // left over from the first clear and would not prove that the captured copy was drawn.
    renderer.clear(200, 0, 0);
    EXPECT_EQ(pixel_at(read_target(renderer), 5, 5), rgba(200, 0, 0));
    ASSERT_TRUE(renderer.draw_captured());
    const RgbaImage target = read_target(renderer);
    EXPECT_EQ(count_equal(target, rgba(10, 20, 30)), target.pixels.size());
}

TEST_F(Headless, ClearCountsFrames) {
    // Counted from the present value, so the test does not depend on where the counter stands
    // after init.
    const std::uint32_t before = renderer.impl().frame_counter;
    renderer.clear(0, 0, 0);
    renderer.clear(0, 0, 0);
    EXPECT_EQ(renderer.impl().frame_counter, before + 2);
}

TEST_F(Headless, GlareAddsTheFrameTimesColourWeightedByAlpha) {
    struct Row {
        std::uint8_t r, g, b, alpha;
        std::uint32_t expected;  // over a frame of (40, 20, 0)
    };
    // Each channel becomes frame + frame x colour / 128 x alpha / 128, with the alpha factor held
    // to 1. At colour 128 and alpha 64, red is 40 + 40 x 1 x 0.5 = 60. At colour 255 and alpha 128
    // it is 40 + 40 x 1.99, or about 120, which is why one step of difference is allowed.
    const Row rows[] = {
        {128, 128, 128, 0, rgba(40, 20, 0)},     // alpha 0 draws nothing
        {128, 128, 128, 64, rgba(60, 30, 0)},    // half of the frame added
        {128, 128, 128, 255, rgba(80, 40, 0)},   // alpha clamped to full strength
        {255, 0, 128, 128, rgba(120, 20, 0)},    // colour 255/128 doubles red; green weighted 0
        {255, 255, 255, 255, rgba(120, 60, 0)},  // both clamps
    };
    for (const Row& row : rows) {
        // The glare adds to what is already in the target, so each row needs a fresh frame or the
        // results would pile up.
        renderer.clear(40, 20, 0);
        renderer.draw_glare(1.0f, row.r, row.g, row.b, row.alpha);
        const RgbaImage target = read_target(renderer);
        const std::uint32_t got = pixel_at(target, 320, 224);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(row.expected >> shift & 0xFF), 1)
                << "glare " << int(row.r) << "," << int(row.g) << "," << int(row.b) << " alpha "
                << int(row.alpha);
        EXPECT_EQ(got >> 24, 255u) << "destination alpha stays";
    }
}

TEST_F(Headless, GlareZoomScalesTheFrameAboutItsCentre) {
    // A frame black on the left half and white on the right; at zoom 2 the copy's centre line
    // stays, and the pixel a quarter in from the left samples the copy's left half.
    renderer.clear(0, 0, 0);
    D3d11Renderer::Impl& m = renderer.impl();
    const std::vector<std::uint32_t> white(320 * 448, 0xFFFFFFFFu);
    // The box is given as left, top, front, right, bottom, back, with the last three exclusive:
    // columns 320 to 639 of every row. The source rows are 320 pixels wide, hence a pitch of 320 x
    // 4 bytes.
    const D3D11_BOX right{320, 0, 0, 640, 448, 1};
    m.context->UpdateSubresource(m.color_target.get(), 0, &right, white.data(), 320 * 4, 0);
    // Colour and alpha of 128 add the zoomed copy at full strength. At zoom 2, column 200 takes
    // its copy from 320 - 120 / 2 = 260, still black, and column 400 from 320 + 80 / 2 = 360,
    // which is white and saturates when added to white.
    renderer.draw_glare(2.0f, 128, 128, 128, 128);
    const RgbaImage target = read_target(renderer);
    EXPECT_EQ(pixel_at(target, 200, 224) & 0xFFFFFF, 0u);         // black + black
    EXPECT_EQ(pixel_at(target, 400, 224) & 0xFFFFFF, 0xFFFFFFu);  // white + white
}

// A frame whose targets could not be made: nothing draws, nothing crashes, black is shown, and
// the targets come back with the next settings that work.
TEST(D3d11Targets, FailedRecreationGivesABlackFrame) {
    TestWindow window(320, 240);
    ASSERT_TRUE(window.get());
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    renderer.clear(255, 0, 0);
    renderer.capture();

    // Side columns far wider than any texture may be.
    EXPECT_FALSE(renderer.begin_frame(40000, 4, true));
    EXPECT_EQ(renderer.error(), "render target");
    EXPECT_FALSE(renderer.impl().targets_ready());
    EXPECT_EQ(renderer.impl().side_width, 40000u);  // the settings stay stored
    // The stored settings now equal the requested ones. The shortcut for unchanged settings must
    // still report failure while there are no targets, or the caller would take the frame as
    // drawable.
    EXPECT_FALSE(renderer.begin_frame(40000, 4, true)) << "unchanged settings still have no targets";

    // Each drawing call has to tolerate missing targets. The capture made before the failure is
    // gone too, so draw_captured returns false and does not bring back the old red frame.
    renderer.clear(255, 0, 0);
    renderer.capture();
    EXPECT_FALSE(renderer.draw_captured());
    renderer.draw_glare(1.0f, 255, 255, 255, 255);
    const RgbaImage shown = composed(renderer);
    ASSERT_EQ(shown.pixels.size(), 320u * 240u);
    EXPECT_EQ(count_equal(shown, kBlack), shown.pixels.size());
    renderer.present(0);

    EXPECT_TRUE(renderer.begin_frame(0, 1, true));
    renderer.clear(255, 0, 0);
    // The 320 x 240 window is already 4:3, so the picture fills it without bars and the centre
    // shows the clear colour.
    EXPECT_EQ(pixel_at(composed(renderer), 160, 120), rgba(255, 0, 0));
    renderer.present(0);
}

TEST(D3d11Present, InitWithAWindowMakesASwapChainOfTheClientSize) {
    TestWindow window(320, 240);
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    D3d11Renderer::Impl& m = renderer.impl();
    ASSERT_TRUE(m.swap_chain);
    // The swap chain follows the window's client area and not the 640 x 448 render size passed to
    // init.
    EXPECT_EQ(m.client_width, 320u);
    EXPECT_EQ(m.client_height, 240u);
    DXGI_SWAP_CHAIN_DESC1 d{};
    m.swap_chain->GetDesc1(&d);
    EXPECT_EQ(d.Width, 320u);
    EXPECT_EQ(d.Height, 240u);
    EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
}

TEST(D3d11Present, TheFrameIsLetterboxedToItsAspect) {
    TestWindow window(640, 600);
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    const std::uint32_t blue = rgba(0, 0, 255);

    // 4:3: a 640 x 480 picture from row 60.
    renderer.clear(0, 0, 255);
    RgbaImage shown = composed(renderer);
    ASSERT_EQ(shown.height, 600u);
    // At 4:3, 640 columns need 480 rows, which leaves (600 - 480) / 2 = 60 black rows above and
    // below. The 448 rendered rows are stretched to that height.
    EXPECT_TRUE(rows_are(shown, 0, 60, kBlack));
    EXPECT_TRUE(rows_are(shown, 60, 540, blue));
    EXPECT_TRUE(rows_are(shown, 540, 600, kBlack));
    renderer.present(0);

    // 16:9 side columns: 640 x 359.7 from row 120.
    ASSERT_TRUE(renderer.begin_frame(107, 1, true));
    renderer.clear(0, 0, 255);
    shown = composed(renderer);
    EXPECT_TRUE(rows_are(shown, 0, 120, kBlack));
    // The side columns widen the aspect to 4/3 x 854/640, so the height is 640 x 3/4 x 640/854 =
    // 359.7 and the picture runs from 120.15 to 479.85. Row 479 holds the fractional lower edge
    // and is left out of both ranges.
    EXPECT_TRUE(rows_are(shown, 120, 479, blue));
    EXPECT_TRUE(rows_are(shown, 480, 600, kBlack));
    renderer.present(1);
}

TEST(D3d11Present, TheOverlayIsDrawnOnlyAtTheClientSize) {
    TestWindow window(320, 240);
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    const std::uint32_t blue = rgba(0, 0, 255), green = rgba(0, 255, 0);

    // Left half opaque green, right half transparent.
    RgbaImage overlay;
    make_rgba_image(overlay, 320, 240, 0);
    for (std::uint32_t y = 0; y < 240; ++y)
        for (std::uint32_t x = 0; x < 160; ++x) overlay.pixels[y * 320 + x] = green;
    renderer.set_overlay(overlay);
    renderer.clear(0, 0, 255);
    RgbaImage shown = composed(renderer);
    EXPECT_EQ(pixel_at(shown, 10, 120), green);
    EXPECT_EQ(pixel_at(shown, 300, 120), blue);

    struct Case {
        const char* what;
        RgbaImage image;
    };
    std::vector<Case> hidden(3);
    hidden[0].what = "another size";
    make_rgba_image(hidden[0].image, 100, 100, green);
    hidden[1].what = "no pixels";
    hidden[2].what = "fewer pixels than its size";
    hidden[2].image = overlay;
    hidden[2].image.pixels.resize(320 * 100);
    for (const Case& c : hidden) {
        // A good overlay is set before each bad one, so the test shows that the bad image takes
        // the old overlay away. Otherwise a renderer that ignored the bad image and kept the old
        // one could go unnoticed.
        renderer.set_overlay(overlay);
        renderer.set_overlay(c.image);
        shown = composed(renderer);
        EXPECT_EQ(pixel_at(shown, 10, 120), blue) << c.what;
        // The short image keeps 100 of its 240 rows, so row 120 has no data but row 10 does.
        // Checking row 10 catches an overlay that is drawn in part, as well as the 100 x 100 image
        // drawn unscaled in the corner.
        EXPECT_EQ(pixel_at(shown, 10, 10), blue) << c.what;
    }
    renderer.present(0);
}

TEST(D3d11Present, MoviePicturesAreFittedAtFourThirds) {
    TestWindow window(400, 240);
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    D3d11Renderer::Impl& m = renderer.impl();
    const std::vector<std::uint32_t> red(2 * 2, rgba(255, 0, 0));
    // A zero dimension or a null pointer is refused with false before a good picture is tried.
    EXPECT_FALSE(m.compose_picture(red.data(), 0, 2));
    EXPECT_FALSE(m.compose_picture(nullptr, 2, 2));
    ASSERT_TRUE(m.compose_picture(red.data(), 2, 2));
    // Read directly and not through composed(), which would compose the game frame over the movie
    // picture.
    const RgbaImage shown = test::read_back_buffer(m.device.get(), m.context.get(), m.swap_chain.get());
    ASSERT_EQ(shown.width, 400u);
    // 320 x 240 from column 40.
    EXPECT_EQ(pixel_at(shown, 39, 120), kBlack);
    EXPECT_EQ(pixel_at(shown, 40, 120), rgba(255, 0, 0));
    EXPECT_EQ(pixel_at(shown, 359, 0), rgba(255, 0, 0));
    EXPECT_EQ(pixel_at(shown, 360, 239), kBlack);
    renderer.present_picture(red.data(), 2, 2, 0);
    EXPECT_EQ(m.picture_width, 2u);
}

TEST(D3d11Present, ResizeTakesNewNonZeroClientSizes) {
    TestWindow window(320, 240);
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    D3d11Renderer::Impl& m = renderer.impl();
    // One zero dimension is enough for the call to be ignored, and the old client size stays.
    // Windows reports a zero size when a window is minimised.
    renderer.resize(0, 300);
    EXPECT_EQ(m.client_width, 320u);
    renderer.resize(400, 300);
    EXPECT_EQ(m.client_width, 400u);
    EXPECT_EQ(m.client_height, 300u);
    renderer.clear(0, 255, 0);
    const RgbaImage shown = composed(renderer);
    EXPECT_EQ(shown.width, 400u);
    EXPECT_EQ(shown.height, 300u);
    EXPECT_EQ(pixel_at(shown, 200, 150), rgba(0, 255, 0));
    renderer.present(0);
}

TEST(D3d11Timing, GpuFrameMillisIsZeroUntilAQueryAnswers) {
    TestWindow window(64, 48);
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(window.get(), 640, 448)) << renderer.error();
    EXPECT_EQ(renderer.gpu_frame_millis(), 0.0);
    renderer.clear(0, 0, 0);
    EXPECT_EQ(renderer.gpu_frame_millis(), 0.0);  // measuring, nothing answered yet

    const D3d11Renderer::Impl& m = renderer.impl();
    bool answered = false;
    // GPU timestamps arrive some frames late, so frames are run until one answers, up to a limit
    // that keeps the test from hanging. Only slots already used are looked at: after the first
    // present that is slot 0 alone, since an untouched slot that is not pending would pass for an
    // answer.
    for (int frame = 0; frame < 200 && !answered; ++frame) {
        renderer.present(0);
        // Slots used so far: min(frame + 1, 4); one that is no longer pending has answered.
        for (int s = 0; s < std::min(frame + 1, 4); ++s) answered = answered || !m.gpu_slots[s].pending;
        if (!answered) {
            // As long as every used slot is still pending, the reported time must stay at zero.
            EXPECT_EQ(renderer.gpu_frame_millis(), 0.0) << "frame " << frame;
        }
        // Starts the next frame, so that the following present has a frame to close and another
        // slot comes into use.
        renderer.clear(0, 0, 0);
    }
    EXPECT_TRUE(answered) << "no timestamp query answered in 200 frames";
    // The bounds are wide because the real time depends on the machine. Zero is accepted, since a
    // frame that only clears may measure as nothing.
    EXPECT_GE(renderer.gpu_frame_millis(), 0.0);
    EXPECT_LT(renderer.gpu_frame_millis(), 10000.0);
}

}  // namespace
}  // namespace mr
