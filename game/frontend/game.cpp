/*
 * Runs the program one tick at a time, either stepping a running mission or driving the front end
 * over the boot image's EE memory. The tick feeds the pads, steps the mission if there is one, and
 * goes on to the top machine, sound, vibration and fades only when no mission is running or the
 * mission has just ended. Memory reads follow the same split: the mission answers while it exists,
 * the boot image otherwise. Sound requests and messages pile up in lists on the object, and the
 * sound list is emptied at the start of each tick. Randomizer settings are held in the options and
 * copied into the boot image whenever they change.
 */
#include "game/frontend/game.hpp"

#include "common/le_bytes.hpp"
#include "common/text.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/title.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace mr {

namespace {

// The highest EE addresses whose word, and whose four words, lie inside the image.
constexpr std::uint32_t kFrontEndHighWord = 0x1FFFFFC;
constexpr std::uint32_t kFrontEndHighVec4 = 0x1FFFFF0;

}  // namespace

// The boot image is handed a raw pointer to the log, so boot_log_ has to be declared ahead of
// boot_: members are initialised in declaration order, whatever order this list has.
Game::Game(const std::filesystem::path& data_folder, GameOptions options)
    : boot_log_(std::make_unique<BootLog>()),
      boot_(std::make_unique<BootImage>(data_folder, boot_log_.get())),
      options_(std::move(options)) {
    // Mission and front-end steps are called through these two members, so what a frame does can
    // be replaced without touching frame_step or mission_step.
    simulation_frame = [](Simulation& sim) { return sim.frame(); };
    top_machine_frame = [](Game& game) { game.top_machine(); };
    pads_ = {make_neutral_pad_report(), make_neutral_pad_report()};
    // Through UTF-16 on both targets: the locale's conversion of path::wstring() refuses a
    // non-ASCII name on Linux.
    if (!options_.save_dir.empty()) save_folder_ = from_fs_path(options_.save_dir);
    FrontEnd::over(*boot_, this).set_frame_step(1);
    boot_->write16(kEeTopMachineState, 0);
    // Must come before push_settings, which copies effective_seed_, not the seed in the options,
    // into the boot image.
    effective_seed_ = options_.randomizer.seed;
    push_settings();

    const RandomizerSettings& r = options_.randomizer;
    if (r.enabled) {
        std::string line = "randomizer: on, seed " + std::to_string(r.seed);
        if (r.seed_mode != 0) line += " (a new seed every mission)";
        line += ", difficulty ";
        line += difficulty_name(r.difficulty & 3);
        if (r.players) line += ", players";
        if (r.supplies) line += ", supplies";
        if (r.enemies) line += ", enemies";
        if (r.enemy_weapons) line += ", enemy weapons";
        messages_.push_back(std::move(line));
    }
}

// The Simulation goes before the World it reads, which goes before the mission's EE RAM.
Game::~Game() {
    map_view_cache_.reset();
    mission_.reset();
    mission_world_.reset();
    mission_memory_.reset();
}

// Without a mission, an address outside the image or too close to its end for a whole word reads
// as 0 and raises no error.
std::uint32_t Game::read32(std::uint32_t address) const {
    if (mission_) return mission_->read32(address);
    if (!ee_address_inside(address) || address > kFrontEndHighWord) return 0;
    return boot_->ee().read32(address);
}

void Game::read_words(std::uint32_t address, std::uint32_t* destination, std::size_t count) const {
    if (mission_) {
        mission_->read_words(address, destination, count);
        return;
    }
    // Word by word as read32 reads: 0 outside the game's part of the image. A run wholly inside
    // it (the usual case: DMA chains and GIF packets) is one copy.
    const std::uint64_t last = std::uint64_t{address} + 4 * (std::uint64_t{count} - 1);
    // For example, 4 words from 0x1FFFFF0 end at 0x1FFFFFC and are copied at once, while 5 words
    // end at 0x2000000 and take the loop, which still delivers the first four and sets the fifth
    // to 0. The 64-bit sum keeps a long run from wrapping back into range, and the count test
    // discards the meaningless end computed for an empty run.
    if (count != 0 && ee_address_inside(address) && last <= kFrontEndHighWord) {
        std::memcpy(destination, boot_->ee().data() + address, 4 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        destination[i] = Game::read32(address + static_cast<std::uint32_t>(4 * i));
    }
}

std::uint8_t Game::read8(std::uint32_t address) const {
    if (!mission_) return boot_->ee().read8(address);
    return mission_->memory().read8(address);
}

// On false the destination is left untouched in both branches, since the mission's bytes go
// through a local buffer first.
bool Game::read_vec4(std::uint32_t address, std::uint32_t destination[4]) const {
    if (mission_) {
        std::uint8_t bytes[16];
        if (!mission_->read_vec4(address, bytes)) return false;
        for (int i = 0; i < 4; ++i) destination[i] = load_le32(bytes + 4 * i);
        return true;
    }
    if (!ee_address_inside(address) || address > kFrontEndHighVec4) return false;
    const EeConstView ee = boot_->ee();
    for (std::uint32_t i = 0; i < 4; ++i) destination[i] = ee.read32(address + 4 * i);
    return true;
}

bool Game::tick() {
    sound_requests_.clear();
    // An error that ends a step in which the game loaded files is, most likely, one in the last of
    // them (a parse of damaged data: a read past EE RAM, a size the heap cannot hold): it goes on
    // naming that file. The errors of the readers themselves name their files already.
    const std::uint64_t loads = boot_->loader.loads();
    bool exit = false;
    try {
        exit = frame_step();
    } catch (const GameFileError&) {
        throw;
    } catch (const std::exception& e) {
        // An unchanged load count means no file was read in this step, so the error passes on as
        // it is and is not blamed on a file from an earlier tick.
        if (boot_->loader.loads() == loads) throw;
        const std::string file = archive_file_label(boot_->loader.last_loaded());
        throw GameFileError(while_reading_text(e.what(), file), file);
    }
    // Mouse input is used up by one tick: it is cleared only after the step has had its chance to
    // read it, and would otherwise act again on the next tick.
    mouse_.clicks = 0;
    mouse_.wheel = 0;
    mouse_.moved = 0;

    const std::uint8_t paused = read8(ee_sound::kEffectsPaused);
    // Only a change of the byte queues a request, behind those of the frame itself. Going from 0
    // to 1 sends param 1 once, and later ticks with the byte still at 1 send nothing.
    if (paused != effects_pause_) {
        SoundRequest request;
        request.kind = 4;
        request.param = paused != 0 ? 1 : 0;
        sound_requests_.push_back(request);
        effects_pause_ = paused;
    }
    return exit;
}

// Returns true only when the phase after a front-end pass is the exit phase. In the tick where a
// mission ends, control falls through, so the front end gets its first pass without waiting a
// tick.
bool Game::frame_step() {
    ++frame_counter_;
    // Cleared before the mission step because a tick with a running mission returns early and
    // would otherwise keep the last front-end transitions and map on show.
    transitions_ = {};
    map_scene_.shown = 0;
    // The front end's pad areas follow the pads while a mission runs too, as one pad driver fed
    // both: the screen after the mission sees a button held through its end as held, not pressed.
    write_pads();
    if (mission_ && !mission_step()) return false;

    FrontEnd fe = FrontEnd::over(*boot_, this);
    BootImage& b = *boot_;

    // Uses the counter before it is advanced below: counter 0 gives parity 1, counter 1 gives
    // parity 0.
    b.write32(kEeFrameParity, (b.read32(kEeFrameCounter) & 1) == 0 ? 1 : 0);
    fe.draw_queue_clear();
    top_machine_frame(*this);

    if (b.read8(ee_sound::kSoundReady) != 0) {
        FeSoundSystems sound(*this);
        // The countdown is in sixtieths of a second: a rate of 60 takes off 1 a frame, a rate of
        // 30 takes off 2. The rate is asked for after the top machine, which may have changed it.
        sound.slot_countdown(60 / std::max(1, tick_rate()));
        sound.update();
    }
    vibration_frame(static_cast<std::int32_t>(b.read32(kEeFrameStep)));

    for (int c = 0; c < 2; ++c) {
        fe.fade_step(c);
        transitions_[c] = fe.transition_step(c);
    }

    b.write32(kEeFrameCounter, b.read32(kEeFrameCounter) + 1);
    b.write32(kEeGameClock, b.read32(kEeGameClock) + 2);
    return phase_ == kPhaseExit;
}

// Returns true only when the mission has ended and been put away. Code 0 means it goes on, code 2
// restarts it and also keeps the front end waiting, and any other code ends it.
bool Game::mission_step() {
    Simulation& sim = *mission_;
    sim.pads = pads_;
    sim.pad_connected = {1, 1};
    const auto code = static_cast<std::int32_t>(simulation_frame(sim));

    // The simulation's requests are moved over before any restart or end, and its list is emptied
    // so the same sounds are not sent again next frame.
    sound_requests_.insert(sound_requests_.end(), sim.sound_requests.begin(), sim.sound_requests.end());
    sim.sound_requests.clear();
    // The exchange leaves the simulation's list empty, so each named bank is handled once.
    upload_epilogue_banks(std::exchange(sim.epilogue_texture_banks, {}));

    if (code == 0) return false;
    if (code == 2) {
        messages_.push_back("mission restart at game frame " + std::to_string(frame_counter_) +
                            " (FUN_0016dc78(1) / FUN_0016d158(1))");
        record_mission_stats(2);
        mission_restart();
        return false;
    }
    last_exit_code_ = code;
    messages_.push_back("mission exit " + std::to_string(code) + " at game frame " +
                        std::to_string(frame_counter_));
    const bool story = sim.story_progress != 0;  // read before the mission goes
    record_mission_stats(code);
    mission_end();
    if (story) story_progress();
    // Set only after mission_end and the story step have finished, unlike last_exit_code_, which
    // is already set while they run.
    ended_exit_code_ = code;
    return true;
}

// A bank that cannot be read, parsed or uploaded is reported and the others still go up.
void Game::upload_epilogue_banks(std::vector<std::string> names) {
    for (const std::string& name : names) {
        const std::string what = "stage epilogue: texture bank " + name;
        // The try sits inside the loop, so one failing bank costs only its own message.
        try {
            const TextureBank bank(boot_->archive.read_asset(name));
            bank.upload(boot_->gs_memory, 0, 0);
            if (texture_bank_uploaded) texture_bank_uploaded(bank);
            messages_.push_back(what + " uploaded");
        } catch (const std::exception& e) {
            messages_.push_back(what + " not uploaded (" + e.what() + ")");
        }
    }
}

// Takes ownership of all three parts. The old simulation is destroyed first, then the old world,
// then the old memory, because each reads from the next. The serial goes up on every call, even
// when the new mission is null.
void Game::take_mission(std::unique_ptr<EeRam> memory, std::unique_ptr<World> world,
                        std::unique_ptr<Simulation> mission) {
    mission_.reset();
    mission_world_ = std::move(world);
    mission_memory_ = std::move(memory);
    mission_ = std::move(mission);
    if (mission_ && card_clock) mission_->local_clock = card_clock;
    ++mission_serial_;
}

void Game::set_pad(int port, const PadReport& report) {
    if (port == 0 || port == 1) pads_[static_cast<std::size_t>(port)] = report;
}

// Step 1 gives 60 and step 2 gives 30. A step of 61 would divide to 0 and is raised to 1, and a
// zero or negative step counts as 60 before any division.
int Game::tick_rate() const {
    if (mission_) return 30;
    const auto step = static_cast<std::int32_t>(boot_->read32(kEeFrameStep));
    if (step <= 0) return 60;
    // A step above 60 would give 0 ticks a second, and the main loop divides by the rate.
    return std::max(1, 60 / step);
}

void FrontEnd::message(std::string text) const {
    if (game != nullptr) game->add_message(std::move(text));
}

void FrontEnd::note_once(const std::string& text) const {
    if (game != nullptr) game->note_once(text);
}

// Compares whole texts, so notes differing in a single number are both kept, in the order they
// first came.
void Game::note_once(const std::string& text) {
    if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) notes_.push_back(text);
}

std::string Game::state_text() const {
    switch (phase_) {
        case kPhaseBoot:
            return "boot";
        case kPhaseLogos:
            return "logos";
        case kPhaseTitle:
            return "title state " + std::to_string(static_cast<std::int16_t>(boot_->read16(titleee::kState)));
        case kPhaseCampaign:
            return "campaign state " + std::to_string(campaign_state()) + " mission " +
                   std::to_string(static_cast<int>(boot_->read8(kEeMissionNumber)));
        case kPhaseMission: {
            // The phase alone does not promise a simulation, so the pointer is checked before its
            // status is asked for.
            if (!mission_) return "mission";
            const MissionStatus status = mission_->mission_status();
            return "mission mode " + std::to_string(status.mode) + " phase " + std::to_string(status.phase);
        }
        case kPhaseExit:
            return "exit";
        default:
            return {};
    }
}

SessionPosition Game::session_position() const {
    SessionPosition p;
    p.mission_running = mission_ != nullptr;
    // The stage is two bytes, low byte first: 0x02 then 0x01 gives 0x0102, or 258. Going through
    // read8 takes these values from the mission's memory while one runs.
    p.stage = read8(kEeStageNumber) | read8(kEeStageNumber + 1) << 8;
    p.program = read8(kEeProgramNumber);
    p.round = read8(kEeRoundNumber);
    p.mission = read8(kEeMissionNumber);
    p.phase = phase_;
    return p;
}

void Game::push_settings() {
    const RandomizerSettings& r = options_.randomizer;
    BootImage& b = *boot_;
    b.randomizer_on = r.enabled ? 1 : 0;
    b.enemy_roll = r.enabled && r.enemies ? 1 : 0;
    b.enemy_weapons = r.enemy_weapons ? 1 : 0;
    b.seed = effective_seed_;
    // Difficulty 2 becomes class 1 and 3 becomes class 2. Other values, or the randomizer being
    // off, give class 0, while the raw difficulty is passed on unchanged below.
    b.difficulty_class = !r.enabled ? 0 : r.difficulty == 2 ? 1 : r.difficulty == 3 ? 2 : 0;
    b.difficulty = static_cast<std::uint32_t>(r.difficulty);
    b.mission_edits_file = r.edits_path;
    b.mission_dump_folder =
        r.mission_info && !r.stats_path.empty() ? r.stats_path.parent_path() : std::filesystem::path{};
}

void Game::apply_randomizer_settings(const RandomizerSettings& s) {
    RandomizerSettings& r = options_.randomizer;
    // Compared before the copy, since afterwards both sides would be equal. With a nonzero seed
    // mode the effective seed is left alone here.
    const bool changed = r.seed != s.seed || r.seed_mode != s.seed_mode;
    if (&s != &r) r = s;
    if (changed && s.seed_mode == 0) effective_seed_ = s.seed;
    push_settings();
    if (mission_) {
        // The cheats are written straight into the running simulation, so they act at once, unlike
        // the settings that wait for the next deployment.
        mission_->cheat_unlimited_ammo = r.cheat_ammo ? 1 : 0;
        mission_->cheat_infinite_hp = r.cheat_hp ? 1 : 0;
    }
    std::string line = "randomizer: settings changed: ";
    line += r.enabled ? "on" : "off";
    line += ", seed " + std::to_string(r.seed);
    if (r.seed_mode != 0) line += " (new every mission)";
    line += ", difficulty ";
    line += difficulty_name(r.difficulty & 3);
    line += " (from the next mission's deployment)";
    messages_.push_back(std::move(line));
}

void Game::write_pads() {
    const EeView ee = boot_->ee();
    const PadReport& pad0 = pads_[0];
    // Only the high four bits count: 0x73 passes as analog, while 0x41 does not and leaves the
    // first pad's slots neutral.
    const bool analog = (pad0.bytes[1] & 0xF0) == 0x70;
    for (const std::uint32_t area : {kPadWorkAreaFirst, kPadWorkAreaSecond}) {
        if (analog)
            write_pad_work_area(ee, area, pad0);
        else
            make_pad_work_area_neutral(ee, area);
    }
    // The slot after the first pad's in each area is kept neutral, so the second pad's report
    // never reaches the front end from here.
    for (const std::uint32_t area : {kPadWorkAreaFirst, kPadWorkAreaSecond})
        make_pad_work_area_neutral(ee, area + kPadWorkAreaSize);
}

}  // namespace mr
