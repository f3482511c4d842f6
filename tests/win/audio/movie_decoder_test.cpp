// Media Foundation's MPEG-2 decoder behind the movie player, where none exists (Wine has none): the
// set-up enumerates, tries the CLSID, fails with its text and counts, and COM and Media Foundation
// are shut down as often as they started; the movie is answered "not played" and the game goes on.
#include "game/host/app_state.hpp"
#include "game/host/movie_player.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/movie_fakes.hpp"
#include "tests/support/movie_table.hpp"
#include "tests/support/pss_builder.hpp"
#include "tests/support/temp_dir.hpp"

// After the game's headers: <windows.h> defines `far` and `near` as nothing.
#include "game/audio/win/mpeg2_decoder.hpp"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <objbase.h>

#include <regex>
#include <string>

namespace mr::audio {
namespace {

// Drives Mpeg2Decoder through PssMovie and through the movie player, and checks what a failed open
// reports and leaves behind. Wrappers with the system functions' signatures forward to the real
// calls and tally them in one global, and a factory hands them to the decoder. The movie holds
// that decoder, so leaving the movie's scope is what brings the closing calls. Tests that need the
// decoder to be absent skip themselves when opening succeeds.
struct Counts {
    int com_started = 0;
    int com_ended = 0;
    int mf_started = 0;
    int mf_ended = 0;
};
// Global because plain function pointers carry no state. Other tests may add to it, so a test that
// reads it must zero it first.
Counts g_counts;

HRESULT WINAPI counting_co_initialize(LPVOID reserved, DWORD flags) {
    const HRESULT hr = CoInitializeEx(reserved, flags);
    // Only a successful start needs a matching end. S_FALSE, returned when COM is already up on
    // the thread, counts as success and must be balanced too.
    if (SUCCEEDED(hr)) ++g_counts.com_started;
    return hr;
}
void WINAPI counting_co_uninitialize() {
    // Counted without a condition, so an end that follows a failed start would upset the balance.
    ++g_counts.com_ended;
    CoUninitialize();
}
HRESULT WINAPI counting_mf_startup(ULONG version, DWORD flags) {
    const HRESULT hr = MFStartup(version, flags);
    if (SUCCEEDED(hr)) ++g_counts.mf_started;
    return hr;
}
HRESULT WINAPI counting_mf_shutdown() {
    ++g_counts.mf_ended;
    return MFShutdown();
}

std::unique_ptr<VideoDecoder> counting_decoder() {
    return std::make_unique<Mpeg2Decoder>(MediaFoundationCalls{
        &counting_co_initialize, &counting_co_uninitialize, &counting_mf_startup, &counting_mf_shutdown});
}

// The number of decoders and the HRESULT depend on the system, so only their form is checked.
// regex_match requires the whole text to fit.
const std::regex kNoDecoder(
    R"(no Windows MPEG-2 video decoder is available \([0-9]+ decoders found, HRESULT 0x[0-9A-F]{8}\))");

// The video data is little more than a sequence header start code (00 00 01 B3): enough for
// opening to get as far as the decoder set-up.
std::filesystem::path write_movie(const test::TempDir& dir) {
    const test::PssBytes bytes =
        test::PssBuilder().pack_mpeg2().video({0x00, 0x00, 0x01, 0xB3, 0x28}).end().bytes();
    return dir.write("MV0.PSS", std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

TEST(Mpeg2Decoder, WithoutADecoderOpenFailsAndEveryStartIsEndedWithTheMovie) {
    test::TempDir dir("mpeg2");
    const auto path = write_movie(dir);
    g_counts = {};
    std::string error;
    {
        // The block ends the movie's life before the totals are compared; a failed open alone does
        // not shut Media Foundation down.
        PssMovie movie(counting_decoder());
        if (movie.open(path, error)) GTEST_SKIP() << "this system has an MPEG-2 video decoder";
        EXPECT_TRUE(std::regex_match(error, kNoDecoder)) << error;
        EXPECT_EQ(g_counts.mf_started, 1);
        EXPECT_EQ(g_counts.mf_ended, 0) << "Media Foundation stays up until the movie goes";
    }
    EXPECT_EQ(g_counts.mf_ended, g_counts.mf_started);
    // How often COM is started is left open; only the balance with the ends is fixed.
    EXPECT_GE(g_counts.com_started, 1);
    EXPECT_EQ(g_counts.com_ended, g_counts.com_started);

    // A second movie starts and ends them again.
    {
        PssMovie movie(counting_decoder());
        EXPECT_FALSE(movie.open(path, error));
    }
    // The counts were not reset in between, so two movies give a total of 2.
    EXPECT_EQ(g_counts.mf_started, 2);
    EXPECT_EQ(g_counts.mf_ended, 2);
    EXPECT_EQ(g_counts.com_ended, g_counts.com_started);
}

TEST(Mpeg2Decoder, AMissingFileIsNamed) {
    test::TempDir dir("mpeg2_missing");
    PssMovie movie(counting_decoder());
    std::string error;
    EXPECT_FALSE(movie.open(dir / "MV3.PSS", error));
    // The message carries the path as UTF-8. u8string may yield char8_t, which does not convert to
    // std::string, hence the copy by iterators.
    const std::u8string path = (dir / "MV3.PSS").u8string();
    EXPECT_EQ(error, "cannot open " + std::string(path.begin(), path.end()));
}

TEST(Mpeg2Decoder, TheMovieIsAnsweredNotPlayedAndTheGameGoesOn) {
    test::TempDir data("mpeg2_player");
    write_movie(data);
    auto front_end = test::movie_game();
    AppState app;
    app.game = std::move(front_end->game);
    app.data_dir = data.path();
    test::RecordingPictureOutput screen;
    test::FakeMovieClock clock;
    test::CapturedOutput out;
    MovieSystem system;
    system.picture = &screen;
    system.clock = &clock;
    system.out = out.file();
    // Uses the decoder's default calls, so this test leaves g_counts alone.
    system.make_decoder = [] { return std::make_unique<Mpeg2Decoder>(); };

    app.game->movie_request(0);
    movie_start(app, system);
    if (app.movie) GTEST_SKIP() << "this system has an MPEG-2 video decoder";
    // The answer is read as the second message below, so any other count must stop the test.
    ASSERT_EQ(app.game->messages().size(), 2u);
    const std::string prefix = "movie: MV0.PSS not played: ";
    const std::string answer = app.game->messages()[1];
    ASSERT_EQ(answer.rfind(prefix, 0), 0u) << answer;
    EXPECT_TRUE(std::regex_match(answer.substr(prefix.size()), kNoDecoder)) << answer;
    // The request has been used up, so the game is not left waiting for a movie; the reason went
    // into its messages and nothing was printed or shown.
    EXPECT_FALSE(app.game->pending_movie().has_value());
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(screen.shown.empty());
    EXPECT_FALSE(app.game->tick()) << "the game ticks on";
}

}  // namespace
}  // namespace mr::audio
