#pragma once
// The game's PSS movies: an MPEG program stream with MPEG-2 video in stream 0xE0 and 16-bit PCM
// sound in private stream 1 (0xBD), the sound behind the PlayStation 2's "SShd"/"SSbd" header and
// interleaved in blocks of one channel after the other.
//
// `PssMovie` reads the file 1 MiB at a time, splits it into its units, hands the video to a
// `VideoDecoder` (Media Foundation's MPEG-2 decoder on Windows, win/mpeg2_decoder.hpp) and turns the
// sound into interleaved stereo. The one fact not to miss: the sound is always handed on as stereo
// (a mono movie's samples are doubled), so two int16 values are one frame whatever the header says.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mr::audio {

// One picture of the movie in RGBA8, rows top to bottom, alpha 255.
struct MoviePicture {
    int width = 0;   // at most 640
    int height = 0;  // at most 480
    std::vector<std::uint8_t> rgba;
    std::int64_t index = -1;  // 0 for the first picture the decoder gives out
};

inline constexpr int kMoviePictureMaxWidth = 640;
inline constexpr int kMoviePictureMaxHeight = 480;

// The decoder's NV12 picture (`width` x `height`, luma rows then interleaved U/V rows, both at
// `pitch` bytes a row, in `size` bytes) as RGBA8, BT.601 video range, cut to its top-left
// 640 x 480. A pitch below the width (rounded up to whole U, V pairs), or fewer bytes than the two
// planes need, gives an empty
// (0 x 0) picture, which the renderer ignores. The picture's index is left alone.
void nv12_to_rgba(int width, int height, const std::uint8_t* data, std::size_t size, int pitch,
                  MoviePicture& out);

// The video decoder as the demultiplexer uses it: elementary-stream bytes in, pictures out in
// decode order with indexes counting from 0.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // False with the decoder's error text when it cannot decode.
    virtual bool setup(std::string& error) = 0;
    // Video bytes, in stream order; pictures they complete become available.
    virtual void feed(const std::uint8_t* data, std::size_t size) = 0;
    // The end of the stream: the pictures the decoder still holds become available.
    virtual void drain() = 0;
    // Moves the oldest picture not yet taken into `out`; false when there is none.
    virtual bool take_picture(MoviePicture& out) = 0;
    // Decoded pictures not yet taken.
    virtual std::size_t pictures_waiting() const = 0;
    // Releases the decoder and what it started; a second call does nothing.
    virtual void shutdown() = 0;
};

// The movie player's own state of a playing movie.
struct MoviePlayback {
    int number = -1;                      // n of "MV" n ".PSS"
    bool skippable = true;                // START may end it
    std::uint16_t last_buttons = 0xFFFF;  // pad buttons (1 = held) at the previous frame
    bool started = false;                 // the clock runs
    std::int64_t start_time = 0;          // steady-clock nanoseconds of the first frame
    double paused_seconds = 0;            // time spent paused
    std::int64_t last_shown = -1;         // index of the last picture handed to the renderer
};

class PssMovie {
public:
    static constexpr std::size_t kReadSize = 0x100000;
    // Sound is kept this far ahead of the picture being shown.
    static constexpr double kAudioLeadSeconds = 0.25;
    static constexpr double kPicturesPerSecond = 30000.0 / 1001.0;
    // How far one look-ahead may read, whatever the sound says: a sound track that ends before the
    // video, or a damaged rate that never lets the sound get ahead, would otherwise read the rest
    // of the file in one call and keep every picture. At the bound the movie plays on without
    // sound ahead. Decoded pictures waiting at most 60 (2 seconds; 60 x 1.2 MB at 640 x 480), and
    // at most 8 MiB of the file demultiplexed by one look-ahead.
    static constexpr std::size_t kMaxPicturesAhead = 60;
    static constexpr std::uint64_t kMaxBytesAhead = 8u << 20;

    explicit PssMovie(std::unique_ptr<VideoDecoder> decoder);
    // Shuts the decoder down.
    ~PssMovie();
    PssMovie(const PssMovie&) = delete;
    PssMovie& operator=(const PssMovie&) = delete;

    // Opens the file ("cannot open " and the path when it cannot) and sets the decoder up (its own
    // error text when that fails).
    bool open(const std::filesystem::path& path, std::string& error);

    // The first decoded picture whose index is n or more, decoding as far as needed and keeping the
    // sound ahead of it; false at the end of the movie.
    bool picture_at(std::int64_t n, MoviePicture& out);
    // The stereo samples decoded so far and not yet taken (left, right, ...).
    std::vector<std::int16_t> take_audio();
    // Demultiplexes until the sound reaches 0.25 seconds past picture n, or the look-ahead bound;
    // nothing without sound.
    void buffer_ahead(std::int64_t n);
    // One unit with a payload and its hand-over to the decoder and the pending sound; at the end of
    // the stream, drains the decoder once and answers false.
    bool demux_step();
    // Reads units until one has delivered a payload; false at the end of the stream with nothing
    // delivered.
    bool demux_pack();
    // Makes sure k bytes are available from the read position.
    bool read_ahead(std::uint64_t k);
    // One private-stream-1 payload (its 4-byte sub-stream header first).
    void demux_audio(const std::uint8_t* payload, std::size_t length);

    std::int64_t pictures() const { return pictures_; }
    bool audio_valid() const { return audio_valid_; }
    std::uint32_t audio_rate() const { return audio_rate_; }
    std::uint32_t audio_channels() const { return audio_channels_; }
    // int16 values handed to the pending sound so far.
    std::uint64_t audio_samples() const { return audio_samples_; }
    bool drained() const { return drained_; }
    // Bytes of the file demultiplexed so far.
    std::uint64_t stream_position() const { return discarded_ + read_offset_; }

    MoviePlayback playback;

private:
    std::uint64_t available() const { return buffer_.size() - read_offset_; }
    void skip(std::uint64_t count);

    std::unique_ptr<VideoDecoder> decoder_;
    std::ifstream file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t read_offset_ = 0;
    std::uint64_t discarded_ = 0;  // bytes dropped from the front of buffer_
    bool stream_end_ = false;
    std::vector<std::uint8_t> video_es_;
    bool audio_header_done_ = false;
    bool audio_valid_ = false;
    std::uint32_t audio_format_ = 0;
    std::uint32_t audio_rate_ = 0;
    std::uint32_t audio_channels_ = 0;
    std::uint32_t audio_interleave_ = 0;
    std::vector<std::uint8_t> audio_raw_;
    std::vector<std::int16_t> audio_pcm_;
    std::vector<std::int16_t> pending_audio_;
    std::uint64_t audio_samples_ = 0;
    MoviePicture current_;
    std::int64_t pictures_ = 0;
    bool drained_ = false;
};

}  // namespace mr::audio
