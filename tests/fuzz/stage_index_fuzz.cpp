// The mission flow's reads of the stage's index file (the stage epilogue's names located by its word
// +4, the music cues' two block numbers by its word +8) over a damaged index file, as the game runs
// them: the mission boot's hold on the BootImage (stage_epilogue_names, stage_music_cue_blocks),
// then, for a file it takes, the mission made from that image (the World imported, the Simulation
// made) and its reads: one frame of the music cues in mode 4, the end variant, the mode machine's
// step from mode 29 and the epilogue's start for each variant.
//
// Input: an edit of the index file (ArchiveEntryRig::next_edit: u8 the file, of one room, the index
// file of StageIndexFiles (stage_fixtures.hpp); u16 where the bytes go, u16 the size afterwards,
// the bytes). The file is loaded into the heap as the stage set-up loads it. Every block of cue set
// 0 holds a kind-1 cue of a track of its own (1 + block), every block of set 1 a kind-7 cue (40 +
// block).
//
// What must hold: the hold takes the file exactly when the file's own bytes hold what the mission
// reads (its +4 word locating a byte inside it; when that byte is not 0, three names, each up to
// its NUL or 64 bytes, inside it; its +8 word locating four bytes inside it, whose two s16 lie inside
// their tables of 27 and 23 blocks), read here from the file's bytes alone, and refuses it otherwise
// with a GameFileError naming the file; the heap still walks and no EE byte outside the heap changed
// but the stage's index word. For a file it takes, the mission reads what those bytes say: the cues
// start the tracks of the blocks they name, the end variant is 1 with an epilogue name and 0
// without, mode 29 goes on to the epilogue (31) or not (30) alike, and each variant's start plays
// the name those bytes give it (the scene holding all three names) or reports it missing from the
// disc.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a file taken, its mission's reads run.
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/epilogue_models.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/epilogue.hpp"
#include "game/mission/flow/epilogue_services.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/music_cues.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/stage_fixtures.hpp"
#include "tests/support/mission_flow_builder.hpp"

namespace {

using namespace mr::flow_ee;
using Files = mr::fuzz::StageIndexFiles;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHeapCapacity = 0x800000;  // below the mission image's blocks at 16 MiB
constexpr std::uint32_t kBlock = 0x1C2F800;         // the epilogue block
constexpr std::uint32_t kField = 0x1C50000;         // a field file whose three sets start at +0x20
constexpr std::array<std::int32_t, 2> kBlocks = {27, 23};
constexpr std::array<std::int32_t, 2> kFirstTrack = {1, 40};
constexpr std::uint32_t kTracks = 64;
constexpr mr::fuzz::EeRange kIndexWord = {kStageIndex, kStageIndex + 4};

// The mission image: the flow's data (mission 5), 30 units with unit 0 focused, music tracks, a
// field file and the two cue tables.
mr::test::MissionImageBuilder mission_image() {
    mr::test::MissionImageBuilder image;
    image.unit_count(30).focused_unit(0).frame_delta(2);
    mr::test::prepare_mission_flow(image);
    mr::test::music_tracks(image, kTracks);
    image.put32(mr::map_ee::kFieldFile, kField);
    for (std::uint32_t a = 0; a < 3; ++a) image.put32(kField + 12 + 4 * a, 0x20);
    for (std::uint32_t set = 0; set < 2; ++set)
        for (std::int32_t k = 0; k < kBlocks[set]; ++k) {
            const std::uint32_t cue = (set == 0 ? kCueSet0 : kCueSet1) + 256 * static_cast<std::uint32_t>(k);
            image.put32(cue, set == 0 ? 1 : 7).put16(cue + 0x16, static_cast<std::uint16_t>(kFirstTrack[set] + k));
        }
    return image;
}

struct Rig {
    Files f;
    mr::fuzz::ArchiveEntryRig files{mr::test::FrontEndData(), {}, f.archive, f.rooms};
    Rig() {
        mr::BootImage& b = files.g.boot();
        const mr::EeRam ram = mission_image().ram();
        std::copy(ram.data(), ram.data() + b.ee_ram.size(), b.ee_ram.begin());
        b.heap.init(kHeapCapacity, 0);
        files.start = b.ee_ram;
    }
};

// What the mission reads of the file, from its bytes alone; nothing when a read leaves the file.
struct Reading {
    std::array<std::string, 3> names;  // all empty without an epilogue
    std::array<std::int16_t, 2> blocks{};
};
std::optional<std::uint32_t> word_at(const Bytes& file, std::uint64_t at) {
    if (at + 4 > file.size()) return std::nullopt;
    return mr::test::get_le32(file, at);
}
std::optional<Reading> reading(const Bytes& file) {
    Reading r;
    const std::optional<std::uint32_t> names = word_at(file, mr::stage_index::kEpilogueNames);
    if (!names || *names >= file.size()) return std::nullopt;
    if (file[*names] != 0) {
        for (std::uint64_t j = 0; j < 3; ++j) {
            // Name j starts j (L + 1) bytes on, L the first name's length.
            const std::uint64_t at = *names + j * (r.names[0].size() + 1);
            for (std::uint64_t k = 0; k < 64; ++k) {
                if (at + k >= file.size()) return std::nullopt;
                if (file[at + k] == 0) break;
                r.names[j].push_back(static_cast<char>(file[at + k]));
            }
        }
    }
    const std::optional<std::uint32_t> cues = word_at(file, mr::stage_index::kMusicCues);
    if (!cues || std::uint64_t{*cues} + 4 > file.size()) return std::nullopt;
    for (std::size_t set = 0; set < 2; ++set) {
        r.blocks[set] = static_cast<std::int16_t>(file[*cues + 2 * set] | file[*cues + 2 * set + 1] << 8);
        if (r.blocks[set] < 0 || r.blocks[set] >= kBlocks[set]) return std::nullopt;
    }
    return r;
}

std::int32_t word(mr::SimMemory& m, std::uint32_t at) { return static_cast<std::int32_t>(m.read32(at)); }

// The mission's reads over the booted image, against what the file's bytes say.
void mission_reads(mr::BootImage& b, const Reading& expected, const std::string& label) {
    // The booted image itself (the mission writes only into its World's pages).
    const mr::EeRam ram = mr::EeRam::view(b.ee_ram);
    mr::World world = mr::import_world(ram);
    world.run_time_block.end = static_cast<std::int32_t>(kBlock);
    mr::Simulation sim(world, ram);
    sim.archive = &b.archive;
    mr::SimMemory m = sim.memory();
    mr::stream_queue_setup(m);
    mr::MissionSystems ms(sim);

    // The cues as mode 0 leaves them, then a frame in mode 4: each set's block fires its cue (set
    // 1's kind 7 may already have in mode 0's own frame of the cues).
    m.write16(kRadioRequest, 0xFFFF);
    m.write8(kWindowState, 0);
    sim.set_mission_mode(0);
    mr::mode_machine(ms);
    sim.set_mission_mode(4);
    mr::mission_music_cues(ms);
    for (std::size_t c = 0; c < 2; ++c)
        FUZZ_CHECK(word(m, kBgmTrack + 4 * static_cast<std::uint32_t>(c)) == kFirstTrack[c] + expected.blocks[c],
                   label + ": channel " + std::to_string(c) + " plays track " +
                       std::to_string(word(m, kBgmTrack + 4 * static_cast<std::uint32_t>(c))) + " for block " +
                       std::to_string(expected.blocks[c]));

    const bool epilogue = !expected.names[0].empty();
    FUZZ_CHECK(sim.end_variant() == (epilogue ? 1 : 0), label + ": end variant " + std::to_string(sim.end_variant()));
    m.write8(kExitRequest, 4);
    sim.set_mission_mode(29);
    mr::mode_machine(ms);
    FUZZ_CHECK(sim.mission_mode == (epilogue ? 31 : 30), label + ": mode 29 led to " + std::to_string(sim.mission_mode));

    for (std::int32_t a = 0; a < 3; ++a) {
        const std::string name = epilogue ? expected.names[static_cast<std::size_t>(a)] : "dat/tmd/s01ep1";
        const std::string missing = "FUN_0015fc38 stage epilogue script " + name + ".bin not on the disc (taken as finished)";
        const auto reports = [&] {
            const auto it = sim.not_ported_by_text().find(missing);
            return it == sim.not_ported_by_text().end() ? std::uint64_t{0} : it->second;
        };
        const std::uint64_t before = reports();
        const bool started = mr::epilogue_start(sim, a) == 1;
        if (b.archive.find(name + ".bin") != nullptr) {
            const mr::EpilogueScene& scene = mr::epilogue_scene(sim);
            FUZZ_CHECK(started && scene.name == name && scene.names == expected.names,
                       label + ": variant " + std::to_string(a) + " played " + scene.name + " for " + name);
        } else {
            FUZZ_CHECK(!started && reports() == before + 1, label + ": variant " + std::to_string(a) + ": " + name +
                                                                 " not reported missing");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    rig.files.next_edit(data, size);
    mr::BootImage& b = rig.files.g.boot();
    const mr::CdaEntry* entry = b.archive.find(Files::kIndexFile);
    FUZZ_CHECK(entry != nullptr);
    const std::uint32_t index = b.loader.load(Files::kIndexFile);
    b.write32(kStageIndex, index);
    const Bytes file(b.ee_ram.begin() + index, b.ee_ram.begin() + index + entry->size);
    const std::string label = mr::archive_file_label(Files::kIndexFile);
    const std::optional<Reading> expected = reading(file);

    bool taken = true;
    try {
        const std::array<std::string, 3> names = mr::stage_epilogue_names(b);
        const std::array<std::int16_t, 2> blocks = mr::stage_music_cue_blocks(b);
        FUZZ_CHECK(expected.has_value(), label + ": taken, though the mission would read outside it");
        FUZZ_CHECK(names == expected->names && blocks == expected->blocks, label + ": the hold read other words");
    } catch (const std::exception& e) {
        const auto* refusal = dynamic_cast<const mr::GameFileError*>(&e);
        FUZZ_CHECK(mr::fuzz::outside_its_file(e) && refusal->file() == label, e.what());
        FUZZ_CHECK(!expected.has_value(), label + ": refused, though what the mission reads lies inside it: " + e.what());
        taken = false;
    }
    mr::fuzz::check_heap_walk(b, label);
    mr::fuzz::check_ee_writes(rig.files.start, b, {kIndexWord}, label);
    if (!taken) return 0;

    mission_reads(b, *expected, label);
    mr::fuzz::reached();
    return 0;
}
