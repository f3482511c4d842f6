// The PSS demultiplexer over files made by the PSS builder, with the fake decoder: which units
// reach the decoder, the sound path (header, de-interleaving, mono, silence), cut files, and how
// far ahead the sound is kept.
#include "game/audio/pss_movie.hpp"
#include "tests/support/movie_fakes.hpp"
#include "tests/support/pss_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr::audio {
namespace {

using test::DecoderLog;
using test::FakeVideoDecoder;
using test::pss_pcm_blocks;
using test::pss_sound_header;
using test::PssBuilder;
using test::PssBytes;

struct OpenMovie {
    test::TempDir dir{"pss"};
    std::shared_ptr<DecoderLog> log = std::make_shared<DecoderLog>();
    std::unique_ptr<PssMovie> movie;

    explicit OpenMovie(const PssBytes& file, std::size_t hold = 0) {
        auto decoder = std::make_unique<FakeVideoDecoder>(log);
        decoder->hold = hold;
        movie = std::make_unique<PssMovie>(std::move(decoder));
        const auto path = dir.write("MV0.PSS", std::vector<unsigned char>(file.begin(), file.end()));
        std::string error;
        if (!movie->open(path, error)) throw std::runtime_error(error);
    }

    // Every step until the stream ends; the sound handed on.
    std::vector<std::int16_t> run_to_end() {
        int steps = 0;
        while (movie->demux_step())
            if (++steps > 10000) throw std::runtime_error("the demultiplexer does not end");
        return movie->take_audio();
    }
};

PssBytes bytes_of(std::initializer_list<int> values) {
    PssBytes b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

PssBytes concat(PssBytes a, const PssBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PssDemux, OnlyMpeg2VideoPacketsReachTheDecoderWholeAndInOrder) {
    // The first payload holds start codes of its own: a packet is taken by its length, not searched.
    const PssBytes a = bytes_of({0x00, 0x00, 0x01, 0xB3, 0x28, 0x01, 0xE0, 0x00, 0x00, 0x01, 0xBA, 0x11});
    const PssBytes b = bytes_of({0x21, 0x22, 0x23});
    const PssBytes c = bytes_of({0x31, 0x32, 0x33, 0x34, 0x35});
    const PssBytes after_end = bytes_of({0x41, 0x42});
    const PssBytes file = PssBuilder()
                              .raw(bytes_of({0x12, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00, 0x01}))  // junk
                              .pack_mpeg1()
                              .video(a)
                              .pack_mpeg2(3)
                              .video(b, /*mpeg1=*/true)
                              .pes(0xC0, bytes_of({0x51, 0x52}))  // an MPEG audio stream: not ours
                              .pes(0xE0, {}, false, 0)            // no payload
                              .video(c)
                              .end()
                              .pack_mpeg2()
                              .video(after_end)
                              .bytes();
    OpenMovie m(file);
    EXPECT_TRUE(m.run_to_end().empty());
    EXPECT_EQ(m.log->fed, concat(a, c));
    EXPECT_EQ(m.log->feeds, (std::vector<std::size_t>{a.size(), c.size()}));
    EXPECT_EQ(m.log->drains, 1);
    EXPECT_FALSE(m.movie->demux_step());
    EXPECT_EQ(m.log->drains, 1) << "the decoder is drained once";
}

TEST(PssDemux, ACutLastUnitEndsTheStream) {
    const PssBytes a = bytes_of({1, 2, 3, 4});
    struct Case {
        const char* name;
        PssBytes file;
    };
    const Case cases[] = {
        {"cut video packet",
         PssBuilder().pack_mpeg2().video(a).video(bytes_of({5, 6, 7, 8, 9})).cut(3).bytes()},
        {"cut pack header", PssBuilder().pack_mpeg2().video(a).pack_mpeg2().cut(4).bytes()},
        {"cut pack stuffing", PssBuilder().pack_mpeg2().video(a).pack_mpeg2(7).cut(2).bytes()},
        {"start code at the very end", PssBuilder().pack_mpeg2().video(a).raw(bytes_of({0, 0, 1})).bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenMovie m(c.file);
        m.run_to_end();
        EXPECT_EQ(m.log->fed, a);
        EXPECT_TRUE(m.movie->drained());
    }
}

// One movie's sound packets, in order, and the stereo samples that must come out.
struct SoundCase {
    const char* name;
    std::vector<PssBytes> packets;
    std::vector<std::int16_t> expected;
    bool valid;
};

TEST(PssDemux, SoundIsDeinterleavedMonoDoubledAndABadFirstHeaderSilencesTheMovie) {
    const PssBytes stereo_header = pss_sound_header(1, 48000, 2, 4);
    const PssBytes stereo = pss_pcm_blocks({1, 2, 3, 4}, std::vector<std::int16_t>{-1, -2, -3, -4}, 4);
    const PssBytes mono = pss_pcm_blocks({5, 6, -7, 8}, std::nullopt, 4);
    const std::vector<std::int16_t> stereo_out = {1, -1, 2, -2, 3, -3, 4, -4};
    const std::vector<std::int16_t> mono_out = {5, 5, 6, 6, -7, -7, 8, 8};
    const PssBytes half_first(stereo.begin(), stereo.begin() + 5);
    const PssBytes half_rest(stereo.begin() + 5, stereo.end());
    const SoundCase cases[] = {
        {"stereo", {concat(stereo_header, stereo)}, stereo_out, true},
        {"mono", {concat(pss_sound_header(1, 22050, 1, 4), mono)}, mono_out, true},
        {"header of the smallest size",
         {concat(pss_sound_header(1, 48000, 2, 4, 16), stereo)},
         stereo_out,
         true},
        {"header alone, blocks in later packets", {stereo_header, stereo}, stereo_out, true},
        {"a block split over two packets", {concat(stereo_header, half_first), half_rest}, stereo_out, true},
        {"no header", {stereo, concat(stereo_header, stereo)}, {}, false},
        {"format other than 1", {concat(pss_sound_header(16, 48000, 2, 4), stereo)}, {}, false},
        {"rate 0", {concat(pss_sound_header(1, 0, 2, 4), stereo)}, {}, false},
        {"three channels", {concat(pss_sound_header(1, 48000, 3, 4), stereo)}, {}, false},
        {"odd interleave", {concat(pss_sound_header(1, 48000, 2, 3), stereo)}, {}, false},
        {"header size below 16", {concat(pss_sound_header(1, 48000, 2, 4, 12), stereo)}, {}, false},
        // 0xFFFFFFF8 + 8 is 0 in 32 bits: the header must not be taken as fitting.
        {"header size that wraps",
         {concat(pss_sound_header(1, 48000, 2, 4, 0xFFFFFFF8u), stereo)},
         {},
         false},
        // 2 x 0x80000000 is 0 in 32 bits: no block can be complete, nothing comes out, nothing hangs.
        {"block size that wraps", {concat(pss_sound_header(1, 48000, 2, 0x80000000u), stereo)}, {}, true},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        PssBuilder file;
        file.pack_mpeg2();
        for (const PssBytes& p : c.packets) file.sound(p).video(bytes_of({0x60}));
        OpenMovie m(file.bytes());
        EXPECT_EQ(m.run_to_end(), c.expected);
        EXPECT_EQ(m.movie->audio_valid(), c.valid);
        EXPECT_EQ(m.log->feeds.size(), c.packets.size()) << "the video still plays";
    }
}

TEST(PssDemux, SoundPacketsWithAnotherSubstreamOrAnMpeg1HeaderAreNotTheFirstPayload) {
    const PssBytes header = pss_sound_header(1, 48000, 1, 2);
    const PssBytes file =
        PssBuilder()
            .pack_mpeg2()
            .sound(bytes_of({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), 0xA0)
            .pes(0xBD, concat(bytes_of({0xFF, 0, 0, 0}), concat(header, bytes_of({9, 0}))), true)
            .sound(concat(header, bytes_of({0x34, 0x12})))
            .bytes();
    OpenMovie m(file);
    EXPECT_EQ(m.run_to_end(), (std::vector<std::int16_t>{0x1234, 0x1234}));
}

// A mono movie at 1000 Hz in packets of 100 frames, each followed by one video packet.
PssBytes mono_movie(int packets) {
    PssBuilder file;
    file.pack_mpeg2();
    for (int i = 0; i < packets; ++i) {
        const std::vector<std::int16_t> samples(100, static_cast<std::int16_t>(i));
        PssBytes sound = pss_pcm_blocks(samples, std::nullopt, 200);
        if (i == 0) sound = concat(pss_sound_header(1, 1000, 1, 200), sound);
        file.sound(sound).video(bytes_of({0x80 + i}));
    }
    return file.bytes();
}

TEST(PssDemux, BufferAheadKeepsAMonoMovieAQuarterSecondAheadInStereoFrames) {
    // Picture 0 ends at 1001/30000 s; with 0.25 s more, 284 frames are needed: three packets of
    // 100 frames (600 stereo values), not two as counting values as mono frames would give.
    OpenMovie m(mono_movie(10));
    ASSERT_TRUE(m.movie->demux_step());
    EXPECT_EQ(m.movie->audio_samples(), 200u);
    m.movie->buffer_ahead(0);
    EXPECT_EQ(m.movie->audio_samples(), 600u);
    EXPECT_EQ(m.movie->take_audio().size(), 600u);
    m.movie->buffer_ahead(0);
    EXPECT_EQ(m.movie->audio_samples(), 600u) << "far enough ahead already";
}

TEST(PssDemux, BufferAheadDoesNothingWithoutSound) {
    OpenMovie m(PssBuilder().pack_mpeg2().video(bytes_of({1})).video(bytes_of({2})).bytes());
    m.movie->buffer_ahead(100);
    EXPECT_TRUE(m.log->feeds.empty());
}

// A movie of `pictures` one-byte video units. Its mono sound header says `rate`; before each of
// the first `sound_units` pictures come `packets` sound packets of `frames` frames each.
PssBytes long_movie(int pictures, std::uint32_t rate, int sound_units, int packets, int frames) {
    PssBuilder file;
    file.pack_mpeg2();
    for (int i = 0; i < pictures; ++i) {
        for (int k = 0; i < sound_units && k < packets; ++k) {
            const std::vector<std::int16_t> samples(static_cast<std::size_t>(frames),
                                                    static_cast<std::int16_t>(i));
            PssBytes sound = pss_pcm_blocks(samples, std::nullopt, static_cast<std::uint32_t>(2 * frames));
            if (i == 0 && k == 0)
                sound = concat(pss_sound_header(1, rate, 1, static_cast<std::uint32_t>(2 * frames)), sound);
            file.sound(sound);
        }
        file.video(bytes_of({i & 0xFF}));
    }
    return file.bytes();
}

TEST(PssDemux, SoundThatNeverGetsAheadStillPlaysToTheEndWithBoundedLookAhead) {
    // Without a bound, the first look-ahead of these movies reads the whole file and keeps every
    // picture: 2,000 pictures of 1.2 MB each with a real decoder.
    struct Case {
        const char* name;
        int pictures;
        std::uint32_t rate;
        int sound_units, packets, frames;
    };
    const Case cases[] = {
        {"the sound ends after one second", 2000, 1000, 10, 1, 100},
        {"a damaged rate of 0xFFFFFFFF Hz", 2000, 0xFFFFFFFFu, 2000, 1, 100},
        {"a damaged rate with 192 KB of sound a picture", 100, 0xFFFFFFFFu, 100, 3, 32000},
    };
    // A look-ahead stops at its bound only between units, and the picture itself may need a few
    // units before it: under 1 MiB on top of the bound here (units are at most 64 KiB).
    constexpr std::uint64_t kUnitSlack = 1u << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenMovie m(long_movie(c.pictures, c.rate, c.sound_units, c.packets, c.frames));
        MoviePicture p;
        std::uint64_t most_read = 0;
        std::size_t most_sound = 0;
        std::int64_t n = 0;
        for (; n <= c.pictures; ++n) {
            const std::uint64_t before = m.movie->stream_position();
            if (!m.movie->picture_at(n, p)) break;
            most_read = std::max(most_read, m.movie->stream_position() - before);
            most_sound = std::max(most_sound, m.movie->take_audio().size() * sizeof(std::int16_t));
            ASSERT_EQ(p.index, n);
        }
        EXPECT_EQ(n, c.pictures) << "every picture was shown, then the movie ended";
        EXPECT_TRUE(m.movie->drained());
        EXPECT_LE(m.log->peak_waiting, PssMovie::kMaxPicturesAhead);
        EXPECT_LE(most_read, PssMovie::kMaxBytesAhead + kUnitSlack);
        // A mono track is handed on doubled: twice the bytes that were read.
        EXPECT_LE(most_sound, 2 * (PssMovie::kMaxBytesAhead + kUnitSlack));
    }
}

TEST(PssDemux, PictureAtGivesTheFirstPictureAtOrAfterNAndTheHeldOnesAtTheDrain) {
    PssBuilder file;
    file.pack_mpeg2();
    for (int i = 0; i < 6; ++i) file.video(bytes_of({0x20 + 16 * i}));
    OpenMovie m(file.bytes(), /*hold=*/2);  // the decoder gives out a picture two feeds late

    MoviePicture p;
    ASSERT_TRUE(m.movie->picture_at(0, p));
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(m.log->feeds.size(), 3u);
    ASSERT_TRUE(m.movie->picture_at(0, p));
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(m.log->feeds.size(), 3u) << "the current picture answers without decoding";
    ASSERT_TRUE(m.movie->picture_at(2, p));
    EXPECT_EQ(p.index, 2);
    EXPECT_EQ(m.movie->pictures(), 3);
    ASSERT_TRUE(m.movie->picture_at(5, p)) << "the last two come out of the drain";
    EXPECT_EQ(p.index, 5);
    EXPECT_EQ(p.rgba.at(0), 112) << "luma 0x70 is grey 112";
    EXPECT_EQ(m.log->drains, 1);
    EXPECT_FALSE(m.movie->picture_at(6, p));
    EXPECT_EQ(m.movie->pictures(), 6);
}

TEST(PssDemux, OpenFailures) {
    test::TempDir dir("pss_open");
    auto log = std::make_shared<DecoderLog>();
    {
        PssMovie movie(std::make_unique<FakeVideoDecoder>(log));
        std::string error;
        EXPECT_FALSE(movie.open(dir / "MV9.PSS", error));
        EXPECT_EQ(error, "cannot open " + (dir / "MV9.PSS").string());
        EXPECT_EQ(log->setups, 0);
    }
    EXPECT_EQ(log->shutdowns, 1);
    auto decoder = std::make_unique<FakeVideoDecoder>(log);
    decoder->setup_error = "the MPEG-2 decoder refused the input type";
    PssMovie movie(std::move(decoder));
    std::string error;
    EXPECT_FALSE(movie.open(dir.write("MV1.PSS", std::string("\0\0\1\xB9", 4)), error));
    EXPECT_EQ(error, "the MPEG-2 decoder refused the input type");
}

}  // namespace
}  // namespace mr::audio
