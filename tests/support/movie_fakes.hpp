#pragma once
// Stand-ins for what the movie player reaches outside itself: a video decoder that gives out NV12
// pictures of a chosen size for what it is fed, a clock that moves only when told (or slept on), a
// picture output that records what it was shown, and a pad whose buttons the test holds; plus the
// NV12 pictures they are made of.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/audio/pss_movie.hpp"
#include "game/host/movie_player.hpp"
#include "game/host/pad_input.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

// An NV12 picture: `pitch` x height luma bytes of `luma`, then pitch x ceil(height / 2) bytes of
// U, V pairs.
inline std::vector<std::uint8_t> nv12_picture(int width, int height, int pitch, std::uint8_t luma,
                                              std::uint8_t u = 128, std::uint8_t v = 128) {
    const auto p = static_cast<std::size_t>(pitch);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> bytes(p * h + p * ((h + 1) / 2), 0);
    for (std::size_t y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x) bytes[y * p + static_cast<std::size_t>(x)] = luma;
    for (std::size_t y = 0; y < (h + 1) / 2; ++y)
        for (int x = 0; x < width && x + 1 < pitch; x += 2) {
            bytes[p * h + y * p + static_cast<std::size_t>(x)] = u;
            bytes[p * h + y * p + static_cast<std::size_t>(x) + 1] = v;
        }
    return bytes;
}

// What a FakeVideoDecoder saw; shared, so that it outlives the decoder that its movie destroys.
struct DecoderLog {
    std::vector<std::uint8_t> fed;   // every byte fed, in order
    std::vector<std::size_t> feeds;  // the size of each feed
    int setups = 0;
    int drains = 0;
    int shutdowns = 0;
    std::size_t peak_waiting = 0;  // the most pictures ever waiting to be taken
};

// For each feed, `pictures_per_feed` NV12 pictures of width x height whose luma is the feed's
// first byte (U = V = 128), converted as the real decoder converts them; the newest `hold` of them
// come out only at the drain, as a decoder that reorders pictures keeps its last ones.
class FakeVideoDecoder final : public audio::VideoDecoder {
public:
    explicit FakeVideoDecoder(std::shared_ptr<DecoderLog> log, int width = 16, int height = 8)
        : log_(std::move(log)), width_(width), height_(height) {}

    int pictures_per_feed = 1;
    std::size_t hold = 0;
    std::optional<std::string> setup_error;

    bool setup(std::string& error) override {
        ++log_->setups;
        if (setup_error) {
            error = *setup_error;
            return false;
        }
        return true;
    }
    void feed(const std::uint8_t* data, std::size_t size) override {
        log_->fed.insert(log_->fed.end(), data, data + size);
        log_->feeds.push_back(size);
        const std::vector<std::uint8_t> nv12 = nv12_picture(width_, height_, width_, data[0]);
        for (int k = 0; k < pictures_per_feed; ++k) {
            audio::MoviePicture picture;
            audio::nv12_to_rgba(width_, height_, nv12.data(), nv12.size(), width_, picture);
            picture.index = next_index_++;
            held_.push_back(std::move(picture));
        }
        while (held_.size() > hold) {
            ready_.push_back(std::move(held_.front()));
            held_.pop_front();
        }
        log_->peak_waiting = std::max(log_->peak_waiting, ready_.size());
    }
    void drain() override {
        ++log_->drains;
        while (!held_.empty()) {
            ready_.push_back(std::move(held_.front()));
            held_.pop_front();
        }
        log_->peak_waiting = std::max(log_->peak_waiting, ready_.size());
    }
    bool take_picture(audio::MoviePicture& out) override {
        if (ready_.empty()) return false;
        out = std::move(ready_.front());
        ready_.pop_front();
        return true;
    }
    std::size_t pictures_waiting() const override { return ready_.size(); }
    void shutdown() override {
        if (shut_) return;
        shut_ = true;
        ++log_->shutdowns;
    }

private:
    std::shared_ptr<DecoderLog> log_;
    int width_;
    int height_;
    std::int64_t next_index_ = 0;
    std::deque<audio::MoviePicture> held_;
    std::deque<audio::MoviePicture> ready_;
    bool shut_ = false;
};

// Time stands still until the test advances it; a sleep advances it by the time slept.
class FakeMovieClock final : public audio::MovieClock {
public:
    std::int64_t now = 1'000'000'000;
    std::vector<int> sleeps;
    std::int64_t now_ns() override { return now; }
    void sleep_ms(int milliseconds) override {
        sleeps.push_back(milliseconds);
        now += std::int64_t{milliseconds} * 1'000'000;
    }
};

// Every picture shown: its index as the luma the fake decoder put in (the red byte of the first
// pixel), its size and the sync interval.
struct ShownPicture {
    int first_red = -1;
    int width = 0;
    int height = 0;
    int sync_interval = -1;
};

class RecordingPictureOutput final : public audio::PictureOutput {
public:
    std::vector<ShownPicture> shown;
    void present_picture(const std::uint8_t* rgba, int width, int height, int sync_interval) override {
        shown.push_back({rgba != nullptr ? rgba[0] : -1, width, height, sync_interval});
    }
};

// XInput pad 0 with the buttons the test holds (XInput's START is 0x0010); no window, no keys.
class HeldButtonsPad final : public PadDevices {
public:
    static constexpr std::uint16_t kXInputStart = 0x0010;
    std::uint16_t buttons = 0;
    bool pad_state(int user_index, PadState& state) override {
        if (user_index != 0) return false;
        state = PadState{};
        state.buttons = buttons;
        return true;
    }
    void set_vibration(int, std::uint16_t, std::uint16_t) override {}
    bool window_in_foreground() override { return false; }
    bool key_down(int) override { return false; }
};

}  // namespace mr::test
