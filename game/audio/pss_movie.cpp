/*
 * Splits a movie file into its video stream and its sound, and hands out pictures by index with
 * the sound that goes with them. picture_at drives everything: it takes finished pictures from the
 * decoder and, when there are none, calls demux_step, which feeds it the video of another packet.
 * Sound found on the way is turned into stereo samples and gathers until take_audio collects it.
 * Once the wanted picture is found, buffer_ahead reads further so that the sound stays ahead of
 * the picture. open must succeed before pictures are asked for.
 */
#include "game/audio/pss_movie.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace mr::audio {

namespace {

constexpr std::uint8_t kCodeProgramEnd = 0xB9;
constexpr std::uint8_t kCodePack = 0xBA;
constexpr std::uint8_t kCodeFirstPacket = 0xBB;
constexpr std::uint8_t kCodeVideo = 0xE0;
constexpr std::uint8_t kCodePrivate1 = 0xBD;
constexpr std::uint8_t kSoundSubstream = 0xFF;
constexpr std::uint32_t kFormatPcm16 = 1;

// The chroma terms of one chroma row, for every pixel (each pair of pixels shares its U, V).
struct ChromaTerms {
    std::array<std::int32_t, kMoviePictureMaxWidth> r;
    std::array<std::int32_t, kMoviePictureMaxWidth> g;
    std::array<std::int32_t, kMoviePictureMaxWidth> b;
};

// Works in fixed point with 8 fraction bits. The 128 added to each term is one half, so the later
// shift by 8 rounds to the nearest value. Clearing the lowest bit of x gives columns 6 and 7 the
// same U, V pair.
void chroma_terms(const std::uint8_t* chroma, int w, ChromaTerms& t) {
    for (int x = 0; x < w; ++x) {
        const int d = chroma[x & ~1] - 128;
        const int e = chroma[(x & ~1) + 1] - 128;
        t.r[static_cast<std::size_t>(x)] = 409 * e + 128;
        t.g[static_cast<std::size_t>(x)] = -100 * d - 208 * e + 128;
        t.b[static_cast<std::size_t>(x)] = 516 * d + 128;
    }
}

inline std::uint32_t clamp_byte(std::int32_t v) {
    return static_cast<std::uint32_t>(std::min(std::max(v, 0), 255));
}

// GCC's -O2 cost model leaves the row loop scalar; its full cost model turns it into vector code
// (clang vectorizes it at -O2 as it is).
#if defined(__GNUC__) && !defined(__clang__)
#define MR_VECTORIZE_LOOPS __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define MR_VECTORIZE_LOOPS
#endif

// One row: a plain loop over independent pixels, which becomes vector code (the restrict
// qualifiers spare the compiler the overlap checks).
MR_VECTORIZE_LOOPS void convert_row(const std::uint8_t* __restrict luma, const ChromaTerms& __restrict t,
                                    int w, std::uint8_t* __restrict out) {
    for (int x = 0; x < w; ++x) {
        const auto i = static_cast<std::size_t>(x);
        // Luma 16 maps to 0 and luma 235 to 65262, which with neutral chroma comes out as 255
        // after rounding. Values outside that range are caught by clamp_byte.
        const std::int32_t c = 298 * (luma[i] - 16);
        // Stored in little-endian order, red is the first byte and the opaque alpha the last.
        const std::uint32_t pixel = clamp_byte((c + t.r[i]) >> 8) | clamp_byte((c + t.g[i]) >> 8) << 8 |
                                    clamp_byte((c + t.b[i]) >> 8) << 16 | 0xFF000000u;
        store_le32(out + 4 * i, pixel);
    }
}

bool starts_with_tag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace

void nv12_to_rgba(int width, int height, const std::uint8_t* data, std::size_t size, int pitch,
                  MoviePicture& out) {
    // The picture is emptied first, so each early return leaves it with no size and no pixels.
    out.width = 0;
    out.height = 0;
    out.rgba.clear();
    // A chroma row holds a U, V pair for every two columns: 2 x ceil(width / 2) bytes.
    if (data == nullptr || width <= 0 || height <= 0 || pitch < width + (width & 1)) return;
    // Both planes in 64 bits: the luma rows and the chroma rows (half as many, rounded up).
    const std::uint64_t rows =
        static_cast<std::uint64_t>(height) + (static_cast<std::uint64_t>(height) + 1) / 2;
    // Height 5 needs 5 luma and 3 chroma rows; at pitch 16 that is 128 bytes, and a smaller buffer
    // is refused.
    if (static_cast<std::uint64_t>(pitch) * rows > size) return;

    // Larger pictures are cropped on the right and at the bottom, because ChromaTerms has room for
    // kMoviePictureMaxWidth columns only.
    const int w = std::min(width, kMoviePictureMaxWidth);
    const int h = std::min(height, kMoviePictureMaxHeight);
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::size_t stride = static_cast<std::size_t>(pitch);
    // Uses the full height, not the cropped one: the chroma plane follows all the luma rows.
    const std::uint8_t* chroma_plane = data + stride * static_cast<std::size_t>(height);
    ChromaTerms terms;
    for (int y = 0; y < h; ++y) {
        // One chroma row serves two luma rows, so the terms are worked out on even rows and used
        // again on the odd ones.
        if ((y & 1) == 0) chroma_terms(chroma_plane + stride * static_cast<std::size_t>(y / 2), w, terms);
        convert_row(data + stride * static_cast<std::size_t>(y), terms, w,
                    out.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4);
    }
}

PssMovie::PssMovie(std::unique_ptr<VideoDecoder> decoder) : decoder_(std::move(decoder)) {}

PssMovie::~PssMovie() {
    if (decoder_) decoder_->shutdown();
}

bool PssMovie::open(const std::filesystem::path& path, std::string& error) {
    file_.open(path, std::ios::binary);
    if (!file_.is_open()) {
        const std::u8string text = path.u8string();
        error = "cannot open " + std::string(text.begin(), text.end());
        return false;
    }
    // The state is cleared before the decoder is set up, so nothing left from an earlier movie
    // reaches the new one.
    buffer_.clear();
    read_offset_ = 0;
    discarded_ = 0;
    stream_end_ = false;
    video_es_.clear();
    audio_header_done_ = false;
    audio_valid_ = false;
    audio_format_ = audio_rate_ = audio_channels_ = audio_interleave_ = 0;
    audio_raw_.clear();
    audio_pcm_.clear();
    pending_audio_.clear();
    audio_samples_ = 0;
    current_ = MoviePicture{};
    pictures_ = 0;
    drained_ = false;
    if (!decoder_) {
        error = "no video decoder";
        return false;
    }
    return decoder_->setup(error);
}

// Tries to have k unread bytes in the buffer and returns false when the file ends first. It can
// move or reallocate the buffer, so a pointer into buffer_ taken earlier must be fetched again
// after the call.
bool PssMovie::read_ahead(std::uint64_t k) {
    if (available() >= k) return true;
    // Bytes already consumed are dropped before more are read, which keeps the buffer from growing
    // with the file; discarded_ adds up how many have gone.
    if (read_offset_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_offset_));
        discarded_ += read_offset_;
        read_offset_ = 0;
    }
    while (buffer_.size() < k && file_.good()) {
        const std::size_t old = buffer_.size();
        buffer_.resize(old + kReadSize);
        file_.read(reinterpret_cast<char*>(buffer_.data() + old), static_cast<std::streamsize>(kReadSize));
        // Trimmed to what was really read, so a short last read leaves no padding behind that
        // could pass for data.
        buffer_.resize(old + static_cast<std::size_t>(file_.gcount()));
        if (buffer_.size() == old) break;
    }
    return buffer_.size() >= k;
}

// A unit cut short by the end of the file is skipped no further than the data goes.
void PssMovie::skip(std::uint64_t count) {
    read_ahead(count);
    read_offset_ += std::min(count, available());
}

// Walks through the units until one packet has delivered video or sound. Other packets are passed
// over by their length, and stray bytes one at a time until the next 00 00 01 prefix.
bool PssMovie::demux_pack() {
    if (stream_end_) return false;
    while (read_ahead(6)) {
        const std::uint8_t* p = buffer_.data() + read_offset_;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1) {
            ++read_offset_;
            continue;
        }
        const std::uint8_t code = p[3];
        if (code == kCodeProgramEnd) break;
        if (code == kCodePack) {
            if (!read_ahead(14)) {
                stream_end_ = true;
                return false;
            }
            p = buffer_.data() + read_offset_;
            // The top bits 01 mark an MPEG-2 pack header of 14 bytes, followed by as many stuffing
            // bytes as the low three bits of byte 13 say: 0xFB there makes 17 in all. Otherwise
            // the pack takes 12 bytes.
            const bool mpeg2 = (p[4] & 0xC0) == 0x40;
            skip(mpeg2 ? 14u + (p[13] & 7u) : 12u);
            continue;
        }
        if (code < kCodeFirstPacket) {
            ++read_offset_;
            continue;
        }
        const std::uint64_t length = std::uint64_t{p[4]} << 8 | p[5];
        // A packet cut off by the end of the file is not used in part; it ends the stream.
        if (!read_ahead(length + 6)) break;
        p = buffer_.data() + read_offset_;
        bool delivered = false;
        // The length test guarantees that bytes 6 to 8 belong to this packet before they are read.
        if ((code == kCodeVideo || code == kCodePrivate1) && length >= 3 && (p[6] & 0xC0) == 0x80) {
            const std::uint64_t header = p[8];
            const std::uint8_t* payload = p + 9 + header;
            // The length counts the three fixed bytes and the optional header too. Length 2028
            // with a header of 5 leaves 2020 bytes, starting at byte 14. A header longer than the
            // packet leaves none.
            const std::uint64_t size = length >= header + 3 ? length - header - 3 : 0;
            if (code == kCodeVideo) {
                video_es_.insert(video_es_.end(), payload, payload + size);
                delivered = size > 0;
            } else if (size > 0 && payload[0] == kSoundSubstream) {
                demux_audio(payload, static_cast<std::size_t>(size));
                delivered = true;
            }
        }
        read_offset_ += length + 6;
        if (delivered) return true;
    }
    // From here on each call returns false at once, which is what makes demux_step drain the
    // decoder.
    stream_end_ = true;
    return !video_es_.empty() || !audio_pcm_.empty();
}

void PssMovie::demux_audio(const std::uint8_t* payload, std::size_t length) {
    if (length < 4) return;
    const std::uint8_t* p = payload + 4;
    std::uint64_t n = length - 4;
    // The sound header is looked for once, in the first payload of at least 4 bytes. If it is
    // missing there, the format stays 0, audio_valid_ stays false and the movie plays without
    // sound.
    if (!audio_header_done_) {
        if (n >= 8 && starts_with_tag(p, "SShd")) {
            // In 64 bits: a header size near 2^32 must not wrap into a small skip.
            const std::uint64_t header = load_le32(p + 4);
            // At least 16 bytes are needed for the four fields. A header size of 24 skips 32
            // bytes, as the tag and the size field come on top.
            if (header >= 16 && n >= header + 8) {
                audio_format_ = load_le32(p + 8);
                audio_rate_ = load_le32(p + 12);
                audio_channels_ = load_le32(p + 16);
                audio_interleave_ = load_le32(p + 20);
                p += header + 8;
                n -= header + 8;
            }
        }
        if (n >= 8 && starts_with_tag(p, "SSbd")) {
            p += 8;
            n -= 8;
        }
        audio_header_done_ = true;
        // The interleave must be even because each sample takes two bytes; an odd one would split
        // a sample between the channels.
        audio_valid_ = audio_format_ == kFormatPcm16 && audio_rate_ != 0 &&
                       (audio_channels_ == 1 || audio_channels_ == 2) && audio_interleave_ != 0 &&
                       audio_interleave_ % 2 == 0;
    }
    if (!audio_valid_) return;

    audio_raw_.insert(audio_raw_.end(), p, p + n);
    const std::uint64_t half = audio_interleave_;
    const std::uint64_t block = std::uint64_t{audio_channels_} * half;  // never 0, never wrapped
    const bool stereo = audio_channels_ == 2;
    std::uint64_t at = 0;
    // A block holds all of the left half, then all of the right. With interleave 512 in stereo,
    // 1024 bytes give 256 frames; mono writes each sample to both sides. An incomplete block stays
    // in audio_raw_ until the next packet completes it.
    while (audio_raw_.size() - at >= block) {
        const std::uint8_t* left = audio_raw_.data() + at;
        const std::uint8_t* right = stereo ? left + half : left;
        for (std::uint64_t i = 0; i < half / 2; ++i) {
            audio_pcm_.push_back(static_cast<std::int16_t>(load_le16(left + 2 * i)));
            audio_pcm_.push_back(static_cast<std::int16_t>(load_le16(right + 2 * i)));
        }
        at += block;
    }
    audio_raw_.erase(audio_raw_.begin(), audio_raw_.begin() + static_cast<std::ptrdiff_t>(at));
}

// Feeds one delivery to the decoder and moves its sound to the pending queue. At the end of the
// stream it drains the decoder, just once, so that the pictures still held there can come out.
bool PssMovie::demux_step() {
    if (demux_pack()) {
        if (!video_es_.empty()) decoder_->feed(video_es_.data(), video_es_.size());
        video_es_.clear();
        pending_audio_.insert(pending_audio_.end(), audio_pcm_.begin(), audio_pcm_.end());
        audio_samples_ += audio_pcm_.size();
        audio_pcm_.clear();
        return true;
    }
    if (!drained_) {
        decoder_->drain();
        drained_ = true;
    }
    return false;
}

void PssMovie::buffer_ahead(std::int64_t n) {
    if (!audio_valid_ || audio_rate_ == 0 || audio_channels_ == 0) return;
    // The sound should reach the end of picture n plus the lead time. audio_samples_ counts
    // everything decoded since open, including what take_audio has already handed out, so it
    // measures time from the movie's start.
    const double target = static_cast<double>(n + 1) / kPicturesPerSecond + kAudioLeadSeconds;
    const std::uint64_t start = stream_position();
    // The pending sound is stereo whatever the header says: two values are one frame.
    while (!drained_ && target > static_cast<double>(audio_samples_ / 2) / audio_rate_) {
        // Without these two limits, a stretch with little sound would pile up pictures or read a
        // great part of the file in one call.
        if (decoder_->pictures_waiting() >= kMaxPicturesAhead) break;
        if (stream_position() - start >= kMaxBytesAhead) break;
        if (!demux_step()) break;
    }
}

bool PssMovie::picture_at(std::int64_t n, MoviePicture& out) {
    // Asking again for the same or an earlier picture returns the current one; playback does not
    // go back.
    if (current_.index != -1 && current_.index >= n) {
        out = current_;
        return true;
    }
    for (;;) {
        if (decoder_->take_picture(current_)) {
            ++pictures_;
            if (current_.index >= n) {
                out = current_;
                buffer_ahead(n);
                return true;
            }
            // Pictures before n are taken and dropped, so a late caller catches up instead of
            // showing each one.
            continue;
        }
        // Tested only after take_picture has come back empty, so the pictures released by the
        // drain are still handed out before the movie is reported as over.
        if (drained_) return false;
        demux_step();
    }
}

// Hands over all pending samples, left and right in turn, and leaves the queue empty, so no sample
// is given out twice.
std::vector<std::int16_t> PssMovie::take_audio() { return std::exchange(pending_audio_, {}); }

}  // namespace mr::audio
