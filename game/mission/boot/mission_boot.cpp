// The mission boot's entries on the Game: the boot driver with its heap budget levels and retries,
// the end and the in-place restart of a mission, and the restore of the front end's EE image with
// the regions carried over: what the mission changed, and what the player set after the image was
// taken and keeps for the rest of the run.
#include "game/mission/boot/mission_boot.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/text_log.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/epilogue_models.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/music_cues.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace mr {

namespace {

// The game heap a boot attempt may leave to the enemy rolls, by boot level 0..4; level 5 has none.
constexpr std::array<std::uint64_t, 5> kRollBudget = {0x1000000, 0x800000, 0x400000, 0x200000, 0};
constexpr std::int32_t kLastLevel = 5;
// Below this much free heap after an attempt the enemy rolls give up models.
constexpr std::uint32_t kEnoughHeap = 0x100000;

// The run-time block of a mission: result texts and records pages at +0xF200, the stage
// epilogue's work area from +0xF800.
constexpr std::uint32_t kRunTimeBlockSize = 0x10000;
constexpr std::uint32_t kRunTimeBlockAlignment = 64;
constexpr std::uint8_t kRunTimeBlockTag = 254;
constexpr std::int32_t kRunTimeRecordsOffset = 0xF200;
constexpr std::int32_t kRunTimeEpilogueOffset = 0xF800;

// What every image put back (a mission's end, its restart in place, the campaign's own teardown)
// carries into it, byte for byte. The images are taken before the deployment and at a mission's
// boot, so each range holds what may change after one is taken and must outlast it: the save
// header and data and the stage and record tables, which the mission and the deployment's screens
// change; and what the player sets that lives in EE memory for the rest of the run though no slot
// file holds it: the card system table (a SAVE's new slot row and the card's copy of the campaign
// block), the vibration enable byte that the OPTIONS screens set with the option word's bit 20 and
// the pad vibration goes by, and the card screens' remembered slot list scroll and cursor.
struct CarriedRange {
    std::uint32_t address;
    std::uint32_t size;
};
static_assert(kCardMenuCursor == kCardMenuScroll + 1);
constexpr std::array<CarriedRange, 5> kCarriedRanges = {{
    {kEeSaveHeader, 32100},    // 0x313CE0..0x31BA43
    {kEeMissionStages, 2769},  // 0x3331DF..0x333CAF
    {CardSystemFile::kAddress, static_cast<std::uint32_t>(CardSystemFile::kSize)},
    {ee_sound::kVibrationEnable, 1},
    {kCardMenuScroll, kCardMenuCursor + 1 - kCardMenuScroll},
}};
constexpr std::array<std::uint32_t, 9> kStateWords = {
    kEeTopMachineState,      kEeContinueWord, kEeCampaignState, kEeCampaignEntered, kEeDeploymentKind,
    stage_ee::kSetupCounter, world_ee::kRngSeed, kEeFrameCounter, kEeGameClock};
// The carry-over block: 752 bytes of the sound request queue's area, then four words.
constexpr std::uint32_t kCarryRange = ee_sound::kQueueHead;  // 0x2C5000..0x2C52EF
constexpr std::size_t kCarryRangeSize = 752;
constexpr std::array<std::uint32_t, 4> kCarryWords = {ee_sound::kAlternation, ee_sound::kEffectSerial,
                                                      ee_sound::kStreamCounter, ee_sound::kPlayCounter};
// The stage set-up type byte of the deployment kind word: type 3 never goes back to the stage's image.
constexpr std::uint8_t kSetupTypeNoStageImage = 3;

const char kTeardownNote[] =
    "mission scene teardown by image restore + carry-over (FUN_0016dc70 / FUN_00185060 / FUN_00123478 not "
    "translated)";

std::string num(std::int64_t value) { return std::to_string(value); }

// The bytes a mission's end and restart carry, as the mission sees them: a byte that the World
// keeps as a typed record (the pilot arrays inside the save data) comes from the record, which the
// mission's memory view refuses to read; every other byte through the Game's read (the mission's
// memory while one runs, else the BootImage's).
class MissionBytes {
public:
    MissionBytes(const Game& game, const World* world) : game_(game) {
        if (world != nullptr) records_ = world->record_table();
    }
    std::uint8_t at(std::uint32_t address) const {
        for (const TypedRecord& r : records_)
            if (address >= r.address && address - r.address < r.bytes.size())
                return r.bytes[address - r.address];
        return game_.read8(address);
    }
    std::uint32_t word(std::uint32_t address) const {
        return at(address) | at(address + 1) << 8 | at(address + 2) << 16 |
               static_cast<std::uint32_t>(at(address + 3)) << 24;
    }

private:
    const Game& game_;
    std::vector<TypedRecord> records_;
};

// The bytes of the carried ranges, one vector a range in the table's order.
using CarriedRegions = std::array<std::vector<std::uint8_t>, kCarriedRanges.size()>;

CarriedRegions read_regions(const MissionBytes& bytes) {
    CarriedRegions r;
    for (std::size_t k = 0; k < kCarriedRanges.size(); ++k) {
        const CarriedRange& range = kCarriedRanges[k];
        r[k].resize(range.size);
        for (std::uint32_t i = 0; i < range.size; ++i) r[k][i] = bytes.at(range.address + i);
    }
    return r;
}

void write_regions(BootImage& boot, const CarriedRegions& r) {
    for (std::size_t k = 0; k < kCarriedRanges.size(); ++k)
        for (std::uint32_t i = 0; i < r[k].size(); ++i) boot.write8(kCarriedRanges[k].address + i, r[k][i]);
}

std::array<std::uint32_t, 9> read_state_words(const MissionBytes& bytes) {
    std::array<std::uint32_t, 9> words{};
    for (std::size_t i = 0; i < kStateWords.size(); ++i) words[i] = bytes.word(kStateWords[i]);
    return words;
}

void write_state_words(BootImage& boot, const std::array<std::uint32_t, 9>& words) {
    for (std::size_t i = 0; i < kStateWords.size(); ++i) boot.write32(kStateWords[i], words[i]);
}

// Puts an image back in place: the EE RAM keeps its buffer, which the heap and the translated code
// point into. The pad work areas (both pads' two areas, one block) are the pad driver's live state,
// written every tick, and keep what the last pad step wrote: put back from the image, a button held
// across a mission's end would look newly pressed to the screen after it.
void restore_image(BootImage& boot, const std::vector<std::uint8_t>& image) {
    static_assert(kPadWorkAreaFirst + 2 * kPadWorkAreaSize == kPadWorkAreaSecond);
    constexpr std::size_t kPadsFrom = kPadWorkAreaFirst;
    constexpr std::size_t kPadsTo = kPadWorkAreaSecond + 2 * kPadWorkAreaSize;
    if (image.size() < kPadsTo) {
        std::copy(image.begin(), image.end(), boot.ee_ram.begin());
        return;
    }
    const auto pads_from = static_cast<std::ptrdiff_t>(kPadsFrom);
    const auto pads_to = static_cast<std::ptrdiff_t>(kPadsTo);
    std::copy(image.begin(), image.begin() + pads_from, boot.ee_ram.begin());
    std::copy(image.begin() + pads_to, image.end(), boot.ee_ram.begin() + pads_to);
}

}  // namespace

void clear_string_list(std::vector<std::string>& list) { list.clear(); }

void Game::mission_boot(std::int32_t restart) {
    if (services != nullptr && services->mission_boot) {
        services->mission_boot(FrontEnd::over(*boot_, this), restart);
        return;
    }
    BootImage& b = *boot_;
    std::vector<std::string>& log_lines = boot_log_->lines;

    // The words of the stage's files that the mission reads through its copy of EE RAM, where no
    // record of the heap's files is kept: held to their files here, before anything is built. A
    // stage with an epilogue plays the variant its scripts choose, so each variant's camera set of
    // the field file is held.
    if (!stage_epilogue_names(b)[0].empty())
        for (std::uint32_t a = 0; a < 3; ++a) stage_field_camera_set(b, stage_field::kEpilogueCameraSets + 4 * a);
    stage_music_cue_blocks(b);

    if (pre_stage_image().empty()) pre_stage_image() = b.ee_ram;
    const std::size_t log_entry = log_lines.size();
    ++boot_count_;
    boot_entry_image() = b.ee_ram;
    EpilogueModelMap models;

    const bool rolls_on = b.enemy_roll != 0;
    std::int32_t level = rolls_on ? 0 : kLastLevel;
    std::uint32_t runtime_block = 0;

    // Why the edits were dropped when it was not a full heap, for the edits log.
    std::string edits_dropped_because;
    const auto restore = [&] {
        restore_image(b, boot_entry_image());
        if (log_lines.size() > log_entry) log_lines.resize(log_entry);
        b.randomizer_lines.clear();
    };
    const auto too_tight = [&](const std::string& reason) {
        messages_.push_back("randomizer: the mission boot at level " + num(level) + " was too tight (" +
                            reason + "); again with fewer enemy models");
        restore();
        ++level;
    };

    for (;;) {
        if (level < kLastLevel) {
            b.attempt_class = level > 0 ? 1 : 0;
            b.roll_budget = kRollBudget[static_cast<std::size_t>(level)];
        } else {
            b.attempt_class = 2;
            b.roll_budget = 0;
        }
        b.mission_edit_lines.clear();
        b.mission_edits_applied = 0;

        std::uint32_t free = 0;
        try {
            if (mission_load_step) {
                mission_load_step(*this);
            } else {
                mission_load(b);
            }
            runtime_block = b.alloc(kRunTimeBlockSize, kRunTimeBlockAlignment, kRunTimeBlockTag);
            models = story_scenes_skipped() ? EpilogueModelMap{} : epilogue_models_setup();
            free = b.heap.free_bytes();
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            const bool exhausted = what.find("heap exhausted") != std::string::npos;
            // A mission edit naming a file the archive lacks fails the load as a full heap would,
            // and is rescued the same way: the edits go.
            const bool missing_file = what.find("CDA.PAK has no entry") != std::string::npos;
            const bool edits_on = b.mission_edits_enabled != 0 && b.mission_edits_applied > 0;
            if (exhausted && edits_on && (!rolls_on || level >= kLastLevel)) {
                b.mission_edits_enabled = 0;
                messages_.push_back("mission edit: the mission ran out of memory with the edits (" + what +
                                    "); loaded again without them");
                restore();
                continue;
            }
            if (missing_file && edits_on) {
                b.mission_edits_enabled = 0;
                edits_dropped_because = "an edit names a file the disc lacks (" + what + ")";
                messages_.push_back("mission edit: the mission did not load with the edits (" + what +
                                    "); loaded again without them");
                restore();
                continue;
            }
            if (exhausted && rolls_on && level < kLastLevel) {
                too_tight(what);
                continue;
            }
            throw;
        }

        const std::uint32_t kib = free >> 10;
        if (!rolls_on) break;
        if (level >= kLastLevel || free >= kEnoughHeap) {
            messages_.push_back("randomizer: mission boot at level " + num(level) + ", " + num(kib) +
                                " KB of heap left");
            break;
        }
        too_tight("only " + num(kib) + " KB of heap left");
    }

    // Accepted.
    b.attempt_class = 0;
    const bool edits_dropped = b.mission_edits_enabled == 0;
    b.mission_edits_enabled = 1;
    for (std::size_t i = log_entry; i < log_lines.size(); ++i) messages_.push_back("boot: " + log_lines[i]);

    if (!b.mission_edit_lines.empty() || edits_dropped) {
        std::vector<std::string> lines = b.mission_edit_lines;
        if (edits_dropped)
            lines.push_back((edits_dropped_because.empty() ? "the mission ran out of memory with these edits"
                                                           : edits_dropped_because) +
                            std::string(": it was loaded without them"));
        const std::filesystem::path& stats = options_.randomizer.stats_path;
        if (!stats.empty()) {
            const std::int32_t count = b.mission_edits_applied;
            const std::string title = "round " + num(b.read8(kEeRoundNumber) + 1) + " mission " +
                                      num(b.read8(kEeMissionNumber)) + ": " + num(count) + " edit" +
                                      (count == 1 ? "" : "s") + " applied";
            append_log_block(stats.parent_path() / "mission_edits_log.txt", title, lines);
        }
        clear_string_list(b.mission_edit_lines);
    }

    if (!b.randomizer_lines.empty()) {
        const RandomizerSettings& r = options_.randomizer;
        for (const std::string& line : b.randomizer_lines) messages_.push_back("randomizer: " + line);
        const std::string title = "seed " + num(effective_seed_) + ", difficulty " +
                                  difficulty_name(r.difficulty & 3) + ": enemies (mission start)";
        if (services != nullptr && services->append_spoiler_block) {
            services->append_spoiler_block(r, title, b.randomizer_lines);
        } else {
            note_once(hook_not_installed("append_spoiler_block", "no spoiler log is written"));
        }
        b.randomizer_lines.clear();
    }

    auto memory = std::make_unique<EeRam>(copy_ee_ram(b));
    auto world = std::make_unique<World>(import_world(*memory));
    world->epilogue_models = std::move(models);
    world->run_time_block.address = static_cast<std::int32_t>(runtime_block);
    world->run_time_block.records_offset = kRunTimeRecordsOffset;
    world->run_time_block.end = static_cast<std::int32_t>(runtime_block) + kRunTimeEpilogueOffset;
    auto sim = std::make_unique<Simulation>(*world, *memory);
    Simulation& mission = *sim;
    const std::int16_t units = world->unit_count;
    take_mission(std::move(memory), std::move(world), std::move(sim));
    mission.cheat_unlimited_ammo = options_.randomizer.cheat_ammo ? 1 : 0;
    mission.cheat_infinite_hp = options_.randomizer.cheat_hp ? 1 : 0;
    if (!story_scenes_skipped()) mission.archive = &b.archive;
    mission.set_stream_slots(stream_slots_);
    phase_ = kPhaseMission;
    messages_.push_back("mission started: stage " + num(b.read16(kEeStageNumber)) + ", " + num(units) +
                        " units");
}

void Game::carry_over_collect(std::vector<std::uint8_t>& block) {
    Simulation& sim = *mission_;
    sim.sound_stop_all();
    sound_stream_stop_all(sim, 1);
    sound_requests_.insert(sound_requests_.end(), sim.sound_requests.begin(), sim.sound_requests.end());
    sim.sound_requests.clear();
    stream_slots_ = sim.stream_slots;

    block.assign(kCarryOverSize, 0);
    const MissionBytes bytes(*this, mission_world_.get());
    for (std::size_t i = 0; i < kCarryRangeSize; ++i)
        block[i] = bytes.at(kCarryRange + static_cast<std::uint32_t>(i));
    std::size_t at = kCarryRangeSize;
    for (const std::uint32_t word : kCarryWords)
        for (std::uint32_t k = 0; k < 4; ++k) block[at++] = bytes.at(word + k);
}

void Game::carry_over_restore(const std::vector<std::uint8_t>& block) {
    if (block.size() != kCarryOverSize)
        throw std::logic_error("carry-over block must hold 768 bytes, got " +
                               num(static_cast<std::int64_t>(block.size())));
    BootImage& b = *boot_;
    for (std::size_t i = 0; i < kCarryRangeSize; ++i)
        b.write8(kCarryRange + static_cast<std::uint32_t>(i), block[i]);
    std::size_t at = kCarryRangeSize;
    for (const std::uint32_t word : kCarryWords)
        for (std::uint32_t k = 0; k < 4; ++k) b.write8(word + k, block[at++]);
}

// The mission's not-ported reports become notes, in text order.
static void note_unsupported(std::vector<std::string>& notes, const Simulation& sim) {
    for (const auto& [text, count] : sim.not_ported_by_text())
        notes.push_back("mission unsupported: " + text + " x" + std::to_string(count));
}

void Game::mission_end() {
    note_unsupported(notes_, *mission_);
    std::vector<std::uint8_t> carried;
    carry_over_collect(carried);
    const bool stage_image =
        (last_exit_code_ == 1 || last_exit_code_ == 5) &&
        MissionBytes(*this, mission_world_.get()).at(kEeDeploymentKind) != kSetupTypeNoStageImage;
    scene_teardown(stage_image ? 1 : 0);
    carry_over_restore(carried);
    mission_.reset();
    mission_world_.reset();
    mission_memory_.reset();
    phase_ = kPhaseCampaign;
    if (boot_->read32(roster_ee::kRosterWord) != 0) FrontEnd::over(*boot_, this).store_pilot_tables();
}

void Game::mission_restart() {
    const CarriedRegions regions = read_regions(MissionBytes(*this, mission_world_.get()));
    note_unsupported(notes_, *mission_);
    std::vector<std::uint8_t> carried;
    carry_over_collect(carried);
    mission_.reset();
    mission_world_.reset();
    mission_memory_.reset();

    BootImage& b = *boot_;
    if (!boot_entry_image().empty()) {
        const std::array<std::uint32_t, 9> words =
            read_state_words(MissionBytes(*this, nullptr));  // the BootImage's
        restore_image(b, boot_entry_image());
        write_state_words(b, words);
        write_regions(b, regions);
    }
    carry_over_restore(carried);
    ++restart_count_;
    mission_boot(1);
    messages_.push_back("mission restarted in place (" + num(restart_count_) + "): retry count " +
                        num(b.read8(kEeFailureCount)));
}

void Game::scene_teardown(std::int32_t flag) {
    if (services != nullptr && services->scene_teardown) {
        services->scene_teardown(FrontEnd::over(*boot_, this), flag);
        return;
    }
    if (pre_stage_image().empty()) return;
    const bool stage_image = flag != 0 && !post_stage_image().empty();
    const std::vector<std::uint8_t> base = stage_image ? post_stage_image() : pre_stage_image();

    const MissionBytes bytes(*this, mission_world_.get());
    const CarriedRegions regions = read_regions(bytes);
    const std::array<std::uint32_t, 9> words = read_state_words(bytes);
    BootImage& b = *boot_;
    restore_image(b, base);
    write_state_words(b, words);
    b.write8(stage_ee::kSetupCounter, base[stage_ee::kSetupCounter]);
    write_regions(b, regions);

    if (!stage_image) {
        std::vector<std::uint8_t>().swap(pre_stage_image());
        std::vector<std::uint8_t>().swap(post_stage_image());
    }
    note_once(kTeardownNote);
}

}  // namespace mr
