// The campaign state machine: from NEW GAME or CONTINUE through the training offer, the briefing
// with its program list, the deployment with the randomizer's team roll, the mission and the
// advance after a win, to the ending movies and the cleared-campaign save prompt. The top state
// machine runs one step per front-end frame; while a mission runs the machine is not called, and
// the mission's exit code waits in the Game until the next step.
#include "game/frontend/campaign.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/topic_scenes.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mr {

namespace {

// Programs above this number are the training ones: briefing_step sets them up itself and goes
// straight to the mission, while 33 and below pass through the deployment.
constexpr std::int32_t kLastSimulatorProgram = 33;
constexpr std::int32_t kProgramListStart = 2;  // briefing start state: the program list
constexpr std::uint32_t kStoryStageType = 1;

// These values are stored in the boot image's campaign state halfword and read back on each step,
// so they can't be renumbered freely. briefing_step also uses the plain numbers 7 and 8 for
// kDeployment and kMission. Value 2 has no case, so it lands in the default branch, which restarts
// at kStart.
enum : std::int32_t {
    kStart = 0,
    kToTitle = 1,
    kTrainingOffer = 3,
    kTrainingFirst = 4,
    kTrainingSecond = 5,
    kBriefing = 6,
    kDeployment = 7,
    kMission = 8,
    kMissionWon = 9,
    kEndingMovie4 = 10,
    kEndingMovie5 = 11,
    kClearedPrompt = 12,
};

std::string num(std::uint32_t n) { return std::to_string(n); }

// Writes only on a change, so an unchanged kind leaves the image untouched.
void set_deployment_kind(BootImage& b, std::uint8_t kind) {
    if (b.read8(kEeDeploymentKind) != kind) b.write8(kEeDeploymentKind, kind);
}

// The index is the nibble in bits 4 to 7 of the save-data word: a word of 0x26 gives 2. The low
// bits of the same word hold the briefing flags.
std::uint32_t training_index(const BootImage& b) { return (b.read32(kEeSaveData) >> 4) & 0xF; }

// Replaces only the index nibble and leaves the flag bits around it alone. The index wraps at 16,
// so storing 14 + 2 gives 0.
void set_training_index(BootImage& b, std::uint32_t k) {
    b.write32(kEeSaveData, (b.read32(kEeSaveData) & ~0xF0u) | ((k & 0xF) << 4));
}

std::uint8_t program_stage(const BootImage& b, std::int32_t p) {
    return b.read8(kEeProgramStages + static_cast<std::uint32_t>(p));
}

// The start of a new round: the round's bytes and the mission flags cleared (the round count and
// the campaign block are the caller's).
void clear_round_bytes(BootImage& b) {
    b.write8(kEeRoundByte, 0);
    b.write8(kEeFailureCount, 0);
    // The mask drops bits 1 to 3, among them 0x2 (situation scene shown) and 0x4 (mission accepted
    // once), so both events can happen again. Bit 0 and the training index survive.
    b.write32(kEeSaveData, b.read32(kEeSaveData) & ~0xEu);
}

// Bit 1 of the campaign block once a round has been completed, bit 2 once it was a later round.
void mark_round_completed(BootImage& b, std::uint32_t round_count) {
    // Bits are only added: a count of 1 sets 0x2, a count of 2 sets 0x2 and 0x4. kMissionWon later
    // tells the first completed round from later ones by exactly this difference.
    std::uint32_t block = b.read32(kEeCampaignBlock) | 0x2;
    if (round_count > 1) block |= 0x4;
    b.write32(kEeCampaignBlock, block);
}

// The briefing's frame, the entry step included; what follows its end.
void briefing_step(Game& game, const FrontEnd& fe) {
    BootImage& b = game.boot();
    std::uint16_t choice = 0;
    std::uint16_t entry = 0;
    // Any result but 1 means the briefing is still running; choice and entry are used only after
    // it has ended.
    if (fe.briefing_screen(choice, entry) != 1) return;
    fe.release_briefing_assets();
    if (choice != 1) {  // the mission accepted
        // Mission number 0 becomes 1 before the deployment uses the number as an index into the
        // mission stage table.
        if (b.read8(kEeMissionNumber) == 0) b.write8(kEeMissionNumber, 1);
        // Bit 0x4 records that the mission has been accepted once. Winning clears it in
        // kMissionWon, so the next mission's first acceptance takes the first branch again.
        const std::uint32_t flags = b.read32(kEeSaveData);
        if ((flags & 0x4) == 0) {
            b.write32(kEeSaveData, flags | 0x4);
            game.note_once("FUN_001c80d0(1) campaign-screen flag (first mission) not evaluated");
        } else {
            game.note_once("FUN_001c80d0(0) campaign-screen flag not evaluated");
        }
        set_deployment_kind(b, kDeployStory);
        game.set_campaign_state(7);
        return;
    }
    // The program number is the low byte of the chosen entry; the upper byte is dropped.
    const std::int32_t p = entry & 0xFF;
    b.write8(kEeProgramNumber, static_cast<std::uint32_t>(p));
    const std::uint8_t stage = program_stage(b, p);
    if (p <= kLastSimulatorProgram) {
        // Bits 0x400 and 0x800 of the campaign block each mark a first visit, one for the program
        // of stage 51 and one for that of stage 53. The program is looked up by stage because the
        // program table in the image decides which number carries it.
        const std::uint32_t block = b.read32(kEeCampaignBlock);
        if (p == program_of_stage(b, 51) && (block & 0x400) == 0) {
            game.note_once("FUN_001c80d0(1) campaign-screen flag (first program visit) not evaluated");
            b.write32(kEeCampaignBlock, block | 0x400);
        } else if (p == program_of_stage(b, 53) && (block & 0x800) == 0) {
            game.note_once("FUN_001c80d0(1) campaign-screen flag (first program visit) not evaluated");
            b.write32(kEeCampaignBlock, block | 0x800);
        } else {
            game.note_once("FUN_001c80d0(0) campaign-screen flag not evaluated");
        }
        set_deployment_kind(b, kDeploySimulator);
        game.add_message("campaign: simulator program " + num(static_cast<std::uint32_t>(p)) + " (stage " +
                         num(stage) + ") chosen");
        game.set_campaign_state(7);
        return;
    }
    // A training program from the list: set up here, the deployment is skipped.
    set_deployment_kind(b, kDeployTraining);
    // The stage number has to be written here because this path never reaches
    // deployment_setup_stage, which does it for story missions.
    b.write16(kEeStageNumber, stage);
    const std::uint32_t state = kEeProgramStates + static_cast<std::uint32_t>(p);
    // A state of 0 stays 0; any other value becomes 3.
    if (b.read8(state) != 0) b.write8(state, 3);
    // The swap-in comes first so that both snapshots are taken after it, one before the stage
    // set-up and one after. Its counterpart, program_mission_restore, runs in the kMission case
    // once the mission has ended.
    game.program_mission_swap_in(stage);
    game.pre_stage_image() = b.ee_ram;
    fe.stage_setup(kDeployTraining);
    game.post_stage_image() = b.ee_ram;
    game.add_message("campaign: training program " + num(static_cast<std::uint32_t>(p)) + " (stage " +
                     num(stage) + ") chosen from the simulator list");
    // The kind byte is left at kDeployTraining on purpose: kMission reads it after the mission to
    // know that the swap must be undone and that the exit code doesn't matter.
    game.set_campaign_state(8);
}

// The deployment's entry work up to its set-up (kind K of the deployment kind byte): kind 255
// comes back from a mission and keeps the stage, both images and the last team roll.
void deployment_setup_stage(Game& game, const FrontEnd& fe, std::uint8_t kind) {
    BootImage& b = game.boot();
    // A simulator deployment, or a return with kind 255 in chapter 3, keeps the stage number
    // already in the image. Every other case takes the stage from the table entry of the current
    // mission.
    if (!(kind == kDeploySimulator || (kind == kDeployNone && chapter_of_mission(b) == 3)))
        b.write16(kEeStageNumber, b.read8(kEeMissionStages + b.read8(kEeMissionNumber)));
    game.note_once("FUN_0011da98 / FUN_0011dbc0 PAK-set loader bracket not simulated");
    // On a return from a mission the old snapshots stay, but an empty one is still filled from the
    // current memory, so neither image is left empty. The set-up must sit between the two copies,
    // or they would not show its effect.
    if (kind != kDeployNone || game.pre_stage_image().empty()) game.pre_stage_image() = b.ee_ram;
    if (kind != kDeployNone) fe.stage_setup(kind);
    if (kind != kDeployNone || game.post_stage_image().empty()) game.post_stage_image() = b.ee_ram;
    fe.deployment_setup();
    // A new deployment drops the previous supply allowance. This has to happen before the
    // randomizer's roll, which is handed the same allowance to fill.
    if (kind != kDeployNone) game.supply_allowance().active = false;
}

}  // namespace

// Searches from program 1 upwards and returns the first match, so a stage listed twice gives the
// lower number. Program 0 is never examined, which frees 0 to mean that no program has the stage.
std::int32_t program_of_stage(const BootImage& boot, std::int32_t stage) {
    for (std::int32_t p = 1; p <= kPrograms; ++p)
        if (program_stage(boot, p) == stage) return p;
    return 0;
}

// The halfword is read as signed, so 0xFFFF gives -1, which the step's default branch sends back
// to kStart.
std::int32_t Game::campaign_state() const {
    return static_cast<std::int16_t>(boot_->read16(kEeCampaignState));
}

// Also raises the entered word, so the next step does the entry work of the state, even when the
// same state is set again. A caller that wants the entry work left out must clear the word after
// this call, not before.
void Game::set_campaign_state(std::int32_t state) {
    boot_->write16(kEeCampaignState, static_cast<std::uint32_t>(state));
    boot_->write32(kEeCampaignEntered, 1);
}

std::int32_t Game::current_mission() const { return boot_->read8(kEeMissionNumber); }

void Game::build_campaign_screens() {
    const FrontEnd fe = FrontEnd::over(*boot_, this);
    fe.build_briefing_assets(current_mission());
    fe.build_campaign_objects();
}

// Returns 1 only from kToTitle, to leave for the title, and 0 otherwise. State and entered word
// are sampled once at the top, so a transition made in this step takes effect in the next one.
std::int32_t Game::campaign_step(std::int32_t continue_word) {
    BootImage& b = *boot_;
    const FrontEnd fe = FrontEnd::over(b, this);
    const std::int32_t state = campaign_state();
    const bool entered = b.read32(kEeCampaignEntered) != 0;
    const auto clear_entered = [&b] { b.write32(kEeCampaignEntered, 0); };
    const auto mission = [&b] { return static_cast<std::uint32_t>(b.read8(kEeMissionNumber)); };
    // The count starts at zero: 0 is the first round, 1 the second.
    const auto round_count = [&b] { return static_cast<std::uint32_t>(b.read8(kEeRoundNumber)); };

    // The randomizer's seed of this mission and its team roll, at the deployment of a story mission
    // of the first two rounds.
    const auto deployment_randomizer = [this, &b, &round_count, &mission](const FrontEnd& f) {
        const RandomizerSettings& r = options_.randomizer;
        if (!r.enabled || chapter_of_mission(b) >= 2 || round_count() > 1) return;
        const PremissionServices* table = f.services();
        const bool per_mission = r.seed_mode == 1;
        // With a fixed seed every deployment uses the configured value. In per-mission mode a
        // fresh one is drawn, from the service table if it offers a generator, else from the
        // built-in function.
        if (!per_mission) {
            effective_seed_ = r.seed;
        } else if (table != nullptr && table->new_random_seed) {
            effective_seed_ = table->new_random_seed();
        } else {
            effective_seed_ = new_random_seed();
        }
        // Runs before the early return below, so the settings are pushed even when no team roll
        // follows.
        push_settings();
        if (r.cheat_master || !(r.players || r.supplies || r.difficulty == 0)) return;

        // The copy carries the seed actually in use, while the player's options keep the
        // configured one.
        RandomizerSettings rolled = r;
        rolled.seed = effective_seed_;
        std::vector<std::string> lines;
        if (table != nullptr && table->roll_team_loadouts) {
            // Round and mission are passed as 0 with a fixed seed, so these two arguments don't
            // vary from one mission to the next.
            table->roll_team_loadouts(f, rolled, per_mission ? round_count() : 0, per_mission ? mission() : 0,
                                      supply_allowance_, lines);
        } else {
            note_once(hook_not_installed("roll_team_loadouts", "the team roll rolls no loadouts"));
        }
        // The title shows the round counted from one: round count 1 and mission 5 read "round 2
        // mission 5".
        const std::string title = "seed " + num(effective_seed_) + (per_mission ? " (this mission's)" : "") +
                                  ", difficulty " + difficulty_name(r.difficulty) + ", round " +
                                  num(round_count() + 1) + " mission " + num(mission()) + ": players";
        add_message("randomizer: " + title + " (" + std::to_string(lines.size()) +
                    " lines in the spoiler log)");
        if (table != nullptr && table->append_spoiler_block) {
            table->append_spoiler_block(r, title, lines);
        } else {
            note_once(hook_not_installed("append_spoiler_block", "no spoiler log is written"));
        }
    };

    switch (state) {
        case kStart:
            if (continue_word == 1) {
                // This branch builds the screens itself and starts the briefing at state 0. Were
                // the entered word left raised, the briefing's entry work would build them again
                // and choose its own start state over the 0. With any continue word other than 0
                // or 1 the machine stays in kStart.
                set_campaign_state(kBriefing);
                clear_entered();  // the briefing skips its entry work
                set_deployment_kind(b, kDeployNone);
                build_campaign_screens();
                b.write8(kEeBriefingState, 0);
                add_message("campaign: continue -> briefing of mission " + num(mission()));
            } else if (continue_word == 0) {
                const RandomizerSettings& r = options_.randomizer;
                const std::int32_t start_round = r.start_round;
                const std::int32_t start_mission = std::clamp(r.start_mission, 1, kMissionsPerRound);
                // Any other start round leaves the mission select off, whatever start mission is
                // set.
                if (start_round == 1 || start_round == 2) {
                    if (start_round == 2) {
                        // Starting at round 2 imitates a completed first round: a count of 0
                        // becomes 1, which sets only bit 0x2 of the campaign block, and the round
                        // bytes are cleared as after a real win.
                        const std::uint32_t count = std::min(round_count() + 1, kMaxRoundCount);
                        b.write8(kEeRoundNumber, count);
                        mark_round_completed(b, count);
                        clear_round_bytes(b);
                        for (std::uint32_t i = 0; i < kRoundClearSize; ++i)
                            b.write8(kEeRoundClearBytes + i, 0);
                    }
                    if (start_mission > 1)
                        b.write8(kEeMissionNumber, static_cast<std::uint32_t>(start_mission));
                    add_message("MISSION SELECT: new game at round " + std::to_string(start_round) +
                                ", mission " + std::to_string(start_mission) + " (cycle byte " +
                                num(round_count()) + ")");
                }
                set_campaign_state(kTrainingOffer);
                add_message("campaign: new game");
            }
            return 0;

        case kToTitle:
            clear_entered();
            set_campaign_state(kStart);
            return 1;

        case kTrainingOffer:
            if (entered) {
                clear_entered();
                const std::uint32_t m = mission();
                // The offer appears only in the first round before missions 1 to 3. Otherwise the
                // machine moves on to the briefing without calling training_offer at all.
                if (round_count() == 0 && m >= 1 && m <= 3 && !story_scenes_skipped()) {
                    fe.fades_reset();
                    fe.build_briefing_assets(1);
                    fe.screen_fade(-1, 0);
                    b.write32(scene_ee::kTrainingOfferPhase, 0);
                    add_message("campaign: training offer for mission " + num(m) + " (FUN_00123538)");
                } else {
                    set_campaign_state(kBriefing);
                }
                return 0;
            }
            // 0 means no answer yet, so the state is polled again next frame; anything but 0 and 1
            // counts as declined.
            switch (const std::int32_t answer = fe.training_offer(); answer) {
                case 0:
                    break;
                case 1:
                    add_message("campaign: training accepted: stage " +
                                num(kFirstTrainingStage + training_index(b)) + " (state 4)");
                    set_campaign_state(kTrainingFirst);
                    break;
                default:
                    add_message("campaign: training declined: the program index + 2, the briefing");
                    set_campaign_state(kBriefing);
                    // Training programs come in pairs, so declining passes over a whole pair:
                    // index 2 becomes 4.
                    set_training_index(b, training_index(b) + 2);
                    break;
            }
            return 0;

        case kTrainingFirst:
        case kTrainingSecond: {
            if (entered) {
                clear_entered();
                // Same order as for a training program from the list: swap in, snapshot, set up,
                // snapshot, boot. The later steps wait until the mission is gone.
                program_mission_swap_in(kFirstTrainingStage + static_cast<std::int32_t>(training_index(b)));
                pre_stage_image() = b.ee_ram;
                fe.stage_setup(0);
                post_stage_image() = b.ee_ram;
                mission_boot(0);
                return 0;
            }
            if (mission_) return 0;
            // Taking the exit code also resets it to 0, so a later mission can't be judged by this
            // one. The restore runs before the index is read, so the advance below works on what
            // the restore leaves behind.
            const std::int32_t e = std::exchange(ended_exit_code_, 0);
            program_mission_restore();
            const std::uint32_t k = training_index(b);
            if (e == 1) {
                // An even index skips two and an odd one skips one: both 2 and 3 lead to 4.
                set_training_index(b, (k & 1) == 0 ? k + 2 : k + 1);  // the first stage of the next pair
            } else if (e == 4) {
                // A cleared first program moves to the odd index and starts the second at once,
                // for example 2 to 3. A cleared second one moves 3 to 4 and falls through to the
                // briefing.
                set_training_index(b, k + 1);
                if (state == kTrainingFirst) {
                    add_message("campaign: program cleared, the next program (state 5)");
                    set_campaign_state(kTrainingSecond);
                    return 0;
                }
            } else {
                note_once("program mission exit " + std::to_string(e) +
                          " (the original waits in FUN_00122af8 case 4 / 5): back to the briefing");
            }
            add_message("campaign: program mission over (exit " + std::to_string(e) +
                        "), back to the briefing");
            set_campaign_state(kBriefing);
            return 0;
        }

        case kBriefing:
            if (entered) {
                clear_entered();
                set_deployment_kind(b, kDeployNone);
                build_campaign_screens();
                const std::uint32_t flags = b.read32(kEeSaveData);
                std::uint32_t start = 0;
                // The order of the tests matters. From chapter 2 on the program list always opens.
                // Mission 13 of the first round starts at 5 until it has been accepted once.
                // Otherwise the situation scene plays if bit 0x2 is clear, and a return to the
                // same mission starts at 0. Starting at 5 leaves bit 0x2 clear, so the situation
                // scene can still follow on a later entry.
                if (chapter_of_mission(b) >= 2) {
                    start = kProgramListStart;
                } else if (mission() == 13 && round_count() == 0 && (flags & 0x4) == 0) {
                    start = 5;
                } else if ((flags & 0x2) == 0) {
                    start = 1;  // the situation scene, once per mission
                    b.write32(kEeSaveData, flags | 0x2);
                }
                b.write8(kEeBriefingState, start);
            }
            briefing_step(*this, fe);
            return 0;

        case kDeployment:
            if (entered) {
                clear_entered();
                // The kind is read before it is reset below. After the reset, a mission that ends
                // with exit 1 or 5 comes back here with kDeployNone, which keeps the stage and the
                // snapshots and doesn't roll the team again.
                const std::uint8_t kind = b.read8(kEeDeploymentKind);
                deployment_setup_stage(*this, fe, kind);
                if (kind == kDeployStory) deployment_randomizer(fe);
                fe.build_deployment_assets();
                set_deployment_kind(b, kDeployNone);
            }
            // The menu also runs in the entry frame. Results other than 1 and 11 keep it open.
            switch (fe.deployment_menu()) {
                case 1:
                    fe.release_deployment_assets();
                    fe.release_deployment_menu_objects();
                    add_message("deployment accepted: stage " + num(b.read16(kEeStageNumber)) +
                                " for mission " + num(mission()));
                    set_campaign_state(kMission);
                    break;
                case 11:
                    fe.release_deployment_assets();
                    fe.release_deployment_menu_objects();
                    scene_teardown(0);
                    add_message("deployment menu: back to the briefing");
                    set_campaign_state(kBriefing);
                    break;
                default:
                    break;
            }
            return 0;

        case kMission: {
            if (entered) {
                clear_entered();
                // A mission that already exists is not booted a second time.
                if (!mission_) mission_boot(0);
                return 0;
            }
            if (mission_) return 0;
            const std::int32_t e = std::exchange(ended_exit_code_, 0);
            // For a training program every exit code leads back to the briefing.
            if (b.read8(kEeDeploymentKind) == kDeployTraining) {
                program_mission_restore();
                set_campaign_state(kBriefing);
                return 0;
            }
            // Exits 1 and 5 deploy the same mission again, 3 leaves for the title, 4 and 6 count
            // as a win. The rest, 0 included, go back to the briefing.
            switch (e) {
                case 1:
                case 5:
                    set_campaign_state(kDeployment);
                    break;
                case 3:
                    set_campaign_state(kToTitle);
                    break;
                case 4:
                case 6:
                    set_campaign_state(kMissionWon);
                    break;
                default:
                    set_campaign_state(kBriefing);
                    break;
            }
            return 0;
        }

        case kMissionWon: {
            // The number is kept for the message, as the byte is advanced below. The program list
            // is scanned while mission and round still are those of the mission just won.
            const std::uint32_t won = mission();
            program_list_scan();
            bool round_complete = false;
            // From chapter 2 on a win advances neither mission nor round.
            if (chapter_of_mission(b) < 2) {
                std::uint32_t next = (won + 1) & 0xFF;
                // Past the last mission the number wraps to 1 and the round count goes up, held at
                // kMaxRoundCount.
                if (next > static_cast<std::uint32_t>(kMissionsPerRound)) {
                    next = 1;
                    const std::uint32_t count = std::min((round_count() + 1) & 0xFF, kMaxRoundCount);
                    b.write8(kEeRoundNumber, count);
                    if (count != 0) mark_round_completed(b, count);
                    b.write8(kEeRoundByte, 0);
                    round_complete = true;
                }
                b.write8(kEeMissionNumber, next);
                b.write8(kEeFailureCount, 0);
                b.write32(kEeSaveData, b.read32(kEeSaveData) & ~0xEu);
            }
            add_message("campaign: mission " + num(won) + " done, next mission " + num(mission()) +
                        (round_complete ? " (campaign cycle complete)" : ""));
            if (b.read8(kEeStageType) != kStoryStageType) {
                // mission() is already the advanced number here, so 13 means that mission 12 has
                // just been won.
                set_campaign_state(kBriefing);
            } else if (mission() == 13 && round_count() == 0) {
                set_movie_skip_mode(0);
                set_campaign_state(kEndingMovie4);
            } else if (round_complete) {
                for (std::uint32_t i = 0; i < kRoundClearSize; ++i) b.write8(kEeRoundClearBytes + i, 0);
                // Bit 0x2 without 0x4 is what mark_round_completed leaves after a count of 1;
                // later rounds have both bits and keep the current skip mode.
                if ((b.read8(kEeCampaignBlock) & 0x6) == 0x2)
                    set_movie_skip_mode(0);  // the first round completed
                set_campaign_state(kEndingMovie5);
            } else {
                set_campaign_state(kTrainingOffer);
            }
            return 0;
        }

        case kEndingMovie4:
        case kEndingMovie5: {
            const int movie = state == kEndingMovie4 ? 4 : 5;
            // Movie 4 plays in the middle of the campaign and returns to the offer for the next
            // mission; movie 5 closes a round and leads to the save prompt.
            const std::int32_t next = state == kEndingMovie4 ? kTrainingOffer : kClearedPrompt;
            if (options_.movie_player) {
                // The same request-then-answer handshake as the attract movie's, on the shared step counter.
                if (!attract_movie_step(movie)) return 0;
                fe.fades_reset();
            } else {
                note_once("FUN_00123680 ending movie " + std::to_string(movie) +
                          " skipped (no movie player in this host)");
            }
            // Sets the skip mode to 1 again after kMissionWon may have set it to 0, whether or not
            // a movie was played.
            set_movie_skip_mode(1);
            set_campaign_state(next);
            return 0;
        }

        case kClearedPrompt:
            // Polled once per frame until it returns 1.
            if (cleared_save_prompt() == 1) set_campaign_state(kToTitle);
            return 0;

        default:
            set_campaign_state(kStart);
            return 0;
    }
}

}  // namespace mr
