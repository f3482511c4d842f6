#pragma once
// A Game over a data folder with the title's data (tests/support/ui_data_builder.hpp), a frame step
// of 1 (one second is 60 frames unless a test sets another), effects, streams and music on, the
// movie table, and a sound directory whose entry 4 is a real stream; and a frame driver that runs
// the title as the Game's frame does: the pads, an empty draw queue, the title, then the fade step.

#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/title.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/movie_table.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr::test {

namespace tt = mr::titleee;

inline constexpr std::uint32_t kPadPressed = 0x26630A;
inline constexpr std::uint32_t kHeapInUse = GameHeap::kBootHeader + 20;
inline constexpr std::uint32_t kFadeLevel1 = kEeFadeLevel + 4;  // fade channel 1
inline constexpr std::uint32_t kFadeFrames1 = kEeFadeFrames + 2;
inline constexpr std::uint32_t kCardRows = 0x266904;

struct TitleSetup {
    TitleFiles files;
    std::int32_t saves = 0;  // slot rows 0.. in use
    bool cleared = false;
    bool cheat_unlock = false;
    std::function<void(FrontEndData&)> data;  // more data, after the rest
};

class TitleRig {
public:
    explicit TitleRig(const TitleSetup& setup = {}) : g_(make(setup)) {
        EeView ee = boot().ee();
        stream_queue_setup(ee);
        ee.write32(ee_sound::kClockAddress, kEeGameClock);
        fe().set_frame_step(1);
    }

    Game& game() const { return *g_.game; }
    BootImage& boot() const { return g_.boot(); }
    FrontEnd fe() const { return g_.fe(); }
    EeView ee() const { return boot().ee(); }

    // One frame with the buttons newly pressed and the auto-repeat word; the title's result.
    std::int32_t frame(std::uint16_t pressed = 0, std::uint16_t repeat = 0) {
        game().sound_requests().clear();
        boot().write16(kPadPressed, pressed);
        boot().write16(mr::kPadRepeat, repeat);
        fe().draw_queue_clear();
        const std::int32_t r = fe().title_screen();
        fe().fade_step(0);
        fe().fade_step(1);
        ++frames;
        const std::vector<std::int32_t> played = sounds();
        sounds_seen.insert(sounds_seen.end(), played.begin(), played.end());
        return r;
    }
    // Frames without input while the condition holds (at most `limit`); the frames run.
    int run_while(const std::function<bool()>& condition, int limit = 5000) {
        int n = 0;
        while (n < limit && condition()) {
            frame();
            ++n;
        }
        return n;
    }
    // Frames without input until the title is in the state (and sub-state, when given).
    void run_to(std::int16_t state, std::int16_t sub = -1) {
        run_while([&] { return !(this->state() == state && (sub < 0 || this->sub() == sub)); }, 3000);
    }

    // From wherever the title is to the main menu: START at the prompt, then frames until state 3.
    void to_main_menu() {
        run_to(2, 2);
        frame(0x0800);
        run_to(3);
    }

    std::int16_t word(std::uint32_t at) const { return static_cast<std::int16_t>(boot().read16(at)); }
    std::int16_t state() const { return word(tt::kState); }
    std::int16_t sub() const { return word(tt::kSubState); }
    std::int16_t cursor() const { return word(tt::kCursor); }
    std::uint32_t sprite(std::int32_t i) const { return tt::sprite(ee(), i); }
    std::uint32_t handle(std::int32_t i) const { return boot().read32(tt::kHandles + 4 * static_cast<std::uint32_t>(i)); }
    bool shown(std::uint32_t s) const { return (boot().read16(s + mr::kSpriteFlags) & spriteflag::kVisible) != 0; }
    std::uint8_t alpha(std::uint32_t s) const { return boot().read8(s + mr::kSpriteAlpha); }
    float fade_level() const { return boot().read_float(kFadeLevel1); }
    std::int16_t fade_frames() const { return word(kFadeFrames1); }
    std::uint32_t stream_starts() const { return boot().read32(ee_sound::kStreamCounter); }
    std::uint32_t heap_in_use() const { return boot().read32(kHeapInUse); }

    // The effects played in the last frame.
    std::vector<std::int32_t> sounds() const {
        std::vector<std::int32_t> ids;
        for (const SoundRequest& r : game().sound_requests())
            if (r.kind == 0) ids.push_back(static_cast<std::int32_t>(r.id));
        return ids;
    }
    bool has_message(const std::string& m) const {
        const auto& all = game().messages();
        return std::find(all.begin(), all.end(), m) != all.end();
    }
    // The position of the first message that begins with the text, or -1.
    int message_index(const std::string& prefix) const {
        const auto& all = game().messages();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

    int frames = 0;
    std::vector<std::int32_t> sounds_seen;

private:
    static FrontEndGame make(const TitleSetup& setup) {
        CdaArchiveBuilder archive;
        archive.add("usr/ovo/dat/none.bin", "-");
        FrontEndData data;
        const FrontEndData movies = MovieTable().data();
        movies.for_each_byte([&](std::uint32_t at, std::uint8_t value) { data.put8(at, value); });
        // Entry 4 a one-channel stream; 4175 is past the directory, so its start only counts.
        std::vector<SoundEntryFields> entries(5);
        entries[4].kind = 1;
        entries[4].priority = 1;
        entries[4].wait = 100;
        entries[4].byte_size = 48000;
        data.sound_words(1, 1, 1, 100).sound_directory(entries);
        add_title_files(setup.files, data, archive);
        for (std::int32_t j = 0; j < setup.saves; ++j) data.put8(kCardRows + 12 * static_cast<std::uint32_t>(j), 1);
        if (setup.cleared) data.put32(mr::kEeCampaignBlock, tt::kCampaignCleared);
        if (setup.data) setup.data(data);
        GameOptions options;
        options.randomizer.cheat_unlock = setup.cheat_unlock;
        return FrontEndGame(data, std::move(options), archive);
    }

    FrontEndGame g_;
};

}  // namespace mr::test
