// The game's top state machine, the outermost loop of the front end: boot (heap, boot file, UI and
// sound), logos, the boot image screen, the attract movie, the title and then the campaign, which
// sends the game back to the boot image screen when it is over. Its whole state is EE words, so it
// resumes where it stopped when a mission's end restores the front end's EE image.
//
// Every frame but one of the shutdown state draws one number from the game's generator and drops
// it: a mission's random numbers depend on how many front-end frames came before it.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/ui_boot.hpp"

#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kBootFileNameMax = 256;

std::int16_t read_s16(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int16_t>(boot.read16(address));
}

void set_state(BootImage& boot, TopMachineState state) {
    boot.write16(kEeTopMachineState, static_cast<std::uint16_t>(state));
}

}  // namespace

void Game::top_machine() {
    BootImage& b = *boot_;
    const FrontEnd fe = FrontEnd::over(b, this);

    switch (read_s16(b, kEeTopMachineState)) {
        case kTopBoot: {
            phase_ = kPhaseBoot;
            b.heap.init(GameHeap::kBootCapacity, 0);
            if (b.log_sink != nullptr)
                b.log_sink->lines.push_back("heap at " + hex32_text(GameHeap::kBootHeader));
            const std::string name = b.read_string(b.read32(kEeBootFileName), kBootFileNameMax);
            b.write32(kEeBootFileAddress, b.load_asset(name));
            ui_boot(b);
            sound_boot(b);
            b.write8(kEeFrontEndBooted, 1);
            messages_.push_back("boot: UI and sound initialised");
            set_state(b, kTopLogos);
            break;
        }
        case kTopShutdown:
            messages_.push_back("top machine: shutdown state");
            phase_ = kPhaseExit;
            set_state(b, kTopBoot);
            return;  // the one frame without a generator step
        case kTopLogos:
            // No logo screen is drawn: two frames, the second reads the native system save.
            phase_ = kPhaseLogos;
            if (read_s16(b, kEeLogosStep) == 0) {
                fe.fades_reset();
                note_once("FUN_00123718 / FUN_001e14a8 logo screen skipped (--skip-logos)");
                b.write16(kEeLogosStep, 1);
            } else {
                native_saves_load_system();
                card_status_merge();
                b.write16(kEeLogosStep, 0);
                set_state(b, kTopBootImage);
            }
            break;
        case kTopBootImage:
            if (options_.boot_image_screen) {
                phase_ = kPhaseLogos;
                if (!fe.boot_image_screen(1)) break;
            } else {
                note_once("FUN_00123640 / FUN_00126668 boot image screen skipped");
            }
            b.write16(kEeAttractIndex, 0);
            set_state(b, kTopAttract);
            break;
        case kTopAttract: {
            const std::int32_t index = read_s16(b, kEeAttractIndex);
            const int movie = b.read16(kEeAttractTable + 2 * static_cast<std::uint32_t>(index));
            if (options_.movie_player) {
                if (!attract_movie_step(movie)) break;
            } else {
                note_once("FUN_00123680 PSS movie " + std::to_string(movie) +
                          " skipped (no movie player in this host)");
            }
            set_state(b, kTopTitle);
            break;
        }
        case kTopTitle: {
            phase_ = kPhaseTitle;
            const std::int32_t r = title_screen_frame ? title_screen_frame(*this) : fe.title_screen();
            if (r == 3 || r == 4) {
                b.write16(kEeContinueWord, r == 4 ? 1 : 0);
                messages_.push_back(r == 4 ? "title: CONTINUE" : "title: NEW GAME");
                set_state(b, kTopCampaign);
            } else if (r == 1) {
                // The attract entries 0, 1 and 2 follow each other in a cycle.
                const std::int32_t a = read_s16(b, kEeAttractIndex);
                b.write16(kEeAttractIndex, static_cast<std::uint16_t>(a >= 2 ? a - 2 : a + 1));
                set_state(b, kTopAttract);
            }
            break;
        }
        case kTopCampaign: {
            phase_ = mission_ ? kPhaseMission : kPhaseCampaign;
            const std::int32_t continued = read_s16(b, kEeContinueWord);
            const std::int32_t r =
                campaign_frame ? campaign_frame(*this, continued) : campaign_step(continued);
            if (r == 1) set_state(b, kTopBootImage);
            break;
        }
        default:
            set_state(b, kTopBoot);
            break;
    }
    b.random(2);
}

}  // namespace mr
