// A Game over the UI start-up files and the campaign screens' files, for the campaign screens'
// common objects, the briefing's assets and the briefing screen. `boot_ui` runs the UI start-up
// (fonts, prompt marker, pause-menu objects) as the game's boot state does.
#pragma once

#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/world.hpp"
#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

struct BriefingRig {
    FrontEndGame g;

    static FrontEndData data(const CampaignScreenFiles& files, CdaArchiveBuilder& archive,
                             const std::function<void(FrontEndData&)>& tweak) {
        FrontEndData d;
        add_ui_boot_files(UiBootFiles(), d, archive);
        add_campaign_screen_files(files, d, archive);
        if (tweak) tweak(d);
        return d;
    }

    explicit BriefingRig(const CampaignScreenFiles& files = CampaignScreenFiles(),
                         const std::function<void(FrontEndData&)>& tweak = {},
                         CdaArchiveBuilder archive = CdaArchiveBuilder())
        : g(data(files, archive, tweak), {}, archive) {
        // The sound start-up's empty stream queue.
        EeView ee = g.boot().ee();
        stream_queue_setup(ee);
    }

    // The words the briefing screen starts from in the game's data (campaign_screen_files.hpp).
    static void briefing_screen_words(FrontEndData& d) { add_briefing_screen_words(d); }

    // One front-end frame as the Game runs it: the buttons newly pressed (and repeating), the draw
    // queue cleared, the step, then the fades and transitions and the frame counter.
    template <class Step>
    auto frame_with(std::uint16_t pressed, Step&& step) const {
        BootImage& b = boot();
        b.write16(kPadPressed, pressed);
        b.write16(kPadRepeat, pressed);
        FrontEnd f = fe();
        f.draw_queue_clear();
        const auto result = step(f);
        for (std::int32_t c = 0; c < 2; ++c) {
            f.fade_step(c);
            f.transition_step(c);
        }
        b.write32(kEeFrameCounter, b.read32(kEeFrameCounter) + 1);
        return result;
    }

    BootImage& boot() const { return g.boot(); }
    FrontEnd fe() const { return g.fe(); }
    Game& game() const { return *g.game; }
    void boot_ui() const { ui_boot(boot()); }

    // The seed that makes the generator's next number below n equal r (r < 14 <= n's range).
    void next_random(std::uint32_t r) const {
        // seed * 7 + 5 = r << 16; 0xB6DB6DB7 is 7's inverse modulo 2^32.
        boot().write32(world_ee::kRngSeed, ((r << 16) - 5) * 0xB6DB6DB7u);
    }

    std::size_t count(const std::vector<std::string>& list, const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& s : list) n += s == text ? 1 : 0;
        return n;
    }
    std::size_t notes(const std::string& text) const { return count(game().notes(), text); }
    std::size_t messages(const std::string& text) const { return count(game().messages(), text); }

    // The heap's free chain as {block, next block} pairs, from the sentinel to the end block.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> free_chain() const {
        const BootImage& b = boot();
        const std::uint32_t header = b.heap.header();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> chain;
        for (std::uint32_t block = b.read32(header); block != 0xFFFFFFFFu && chain.size() < 100000;) {
            chain.emplace_back(block, b.read32(block + 4));
            block = b.read32(block + 8);
        }
        return chain;
    }
};

}  // namespace mr::test
