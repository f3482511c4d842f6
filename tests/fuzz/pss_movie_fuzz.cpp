// A PSS movie file: an MPEG program stream of pack headers and PES packets, video in stream 0xE0,
// sound in private stream 1 (0xBD) behind a 4-byte sub-stream header and the "SShd"/"SSbd"
// header, junk skipped byte by byte.
//
// Input: the file's bytes. The movie is played to its end with a decoder that gives out one
// picture per feed, asking for each next picture in turn.
//
// What must hold: the demultiplexer ends (a bounded number of pictures, each later than the one
// before); the decoder is fed no more bytes than the file holds and is drained once; every picture
// it made is taken; the sound is whole stereo frames, at most one int16 value per file byte (mono
// doubles two bytes into two values), and none at all without a valid header. Nothing is read
// outside the buffers (the sanitizers see it).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a movie that gave a picture.
#include <memory>
#include <string>
#include <vector>

#include "game/audio/pss_movie.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/movie_fakes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = mr::fuzz::scratch() / "MV0.PSS";
    mr::fuzz::write_file(path, data, size);
    auto log = std::make_shared<mr::test::DecoderLog>();
    mr::audio::PssMovie movie(std::make_unique<mr::test::FakeVideoDecoder>(log, 4, 2));
    std::string error;
    FUZZ_CHECK(movie.open(path, error), error);

    std::int64_t n = 0;
    std::int64_t last = -1;
    std::uint64_t sound = 0;
    mr::audio::MoviePicture picture;
    while (movie.picture_at(n, picture)) {
        FUZZ_CHECK(picture.index > last && picture.index >= n, "picture " + std::to_string(picture.index));
        last = picture.index;
        n = picture.index + 1;
        FUZZ_CHECK(static_cast<std::uint64_t>(n) <= size,
                   std::to_string(n) + " pictures from " + std::to_string(size) + " bytes");
        const std::vector<std::int16_t> audio = movie.take_audio();
        FUZZ_CHECK(audio.size() % 2 == 0);
        sound += audio.size();
    }
    sound += movie.take_audio().size();

    FUZZ_CHECK(log->fed.size() <= size);
    FUZZ_CHECK(log->drains == 1, std::to_string(log->drains) + " drains");
    FUZZ_CHECK(movie.pictures() == static_cast<std::int64_t>(log->feeds.size()),
               std::to_string(movie.pictures()) + " pictures taken of " + std::to_string(log->feeds.size()));
    FUZZ_CHECK(sound == movie.audio_samples() && sound % 2 == 0 && sound <= size,
               std::to_string(sound) + " sound values from " + std::to_string(size) + " bytes");
    FUZZ_CHECK(movie.audio_valid() || sound == 0);
    if (movie.pictures() > 0) mr::fuzz::reached();
    return 0;
}
