// The music cues: after every mode-machine step the stage's two cue sets (eight 32-byte cues each)
// are judged against the mode, the radio request, the enemies' alert and the focused unit's place;
// the winning cue becomes a request on channel 0 (story and battle music) or channel 1 (area
// music), and each channel's request is then started, or its old track stopped first.
#include "game/mission/flow/music_cues.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/machine/game_file.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace {

using namespace flow_ee;

// The three sizes belong together: eight cues of 32 bytes make one 256-byte set, and a cue's
// address is the set's base plus 256 times the block number plus 32 times the cue's index. The
// word at offset 0, which has no name here, is the cue's type.
constexpr std::uint32_t kCueSize = 32;
constexpr std::uint32_t kCueSetSize = 256;
constexpr std::uint32_t kCuesPerSet = 8;
constexpr std::uint32_t kCueMinX = 0x04, kCueMinZ = 0x08, kCueMaxX = 0x0C, kCueMaxZ = 0x10;
constexpr std::uint32_t kCueParam = 0x14, kCueTrack = 0x16, kCueState = 0x18, kCueCooldown = 0x1A,
                        kCueStream = 0x1C;
// The blocks of each cue set's table in the game's image: set 0's table runs up to set 1's, and set
// 1's up to the effect class table at EE 0x30FAF8.
constexpr std::array<std::int32_t, 2> kCueSetBlocks = {27, 23};
// The silence count is stored in 16 bits and read back signed, so the limit has to stay below
// 32768 or a long silence would read as negative.
constexpr std::int32_t kCueSilenceLimit = 30000;
// Unit 24 is member 0 of group 8, since a group holds three units.
constexpr std::int32_t kCueFirstEnemyUnit = 24;
constexpr std::uint32_t kCueAlertFlags = 0x88;  // u64; bits 44, 45: alerted
constexpr std::uint32_t kCueUnitFlags = 0x90;  // u32; bit 9 detected, bits 0..1 the focus's state
constexpr std::uint32_t kCueBodyClass = 0x64;

// Lets the stored word 0xFFFFFFFF compare as -1, which stands for no track and no request.
std::int32_t cue_s32(std::uint32_t v) { return static_cast<std::int32_t>(v); }
// Keeps the low 16 bits and extends their sign, so 0xFFFF becomes -1 and not 65535.
std::int32_t cue_s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

// Modes in which both channels fade out and no story music may be requested.
bool cue_silent_mode(std::uint8_t mode) {
    switch (mode) {
        case 6: case 7: case 8: case 15: case 16: case 17: case 23: case 24: case 26: case 27:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::array<std::int16_t, 2> stage_music_cue_blocks(const BootImage& boot) {
    std::array<std::int16_t, 2> blocks{};
    const std::uint32_t index = boot.read32(kStageIndex);
    if (index == 0) return blocks;
    const GameFile file(boot, index);
    const std::uint32_t numbers = file.located(stage_index::kMusicCues, 4, "music cue block numbers");
    for (std::uint32_t set = 0; set < 2; ++set) {
        const auto block = static_cast<std::int16_t>(boot.read16(numbers + 2 * set));
        // The number is read signed, so 0xFFFF is refused as -1. Set 0 takes 0 to 26 and set 1
        // takes 0 to 22.
        if (block < 0 || block >= kCueSetBlocks[set])
            throw GameFileError("music cue set " + std::to_string(set) + " block number " + std::to_string(block) +
                                    " at offset " + std::to_string(numbers + 2 * set - file.address()) + " of " +
                                    file.label() + " lies outside the set's table (" +
                                    std::to_string(kCueSetBlocks[set]) + " blocks)",
                                file.label());
        blocks[set] = block;
    }
    return blocks;
}

// Works in a fixed order: gather the inputs, judge both sets, drop requests the mode forbids,
// serve the two channels, then age the counters and save this step's values. Cue types 3 and 4
// depend on that order, because they compare against the track and radio request saved at the end
// of the previous step.
void mission_music_cues(MissionSystems& ms) {
    SimMemory& mem = ms.mem;
    Simulation& sim = *ms.sim;
    World& w = *ms.world;
    const std::uint8_t window = mem.read8(kWindowState);
    // These two window states freeze everything below, including the cooldown, the silence count
    // and the saved previous values.
    if (window == 1 || window == 2) return;

    // The top bit of the 16-bit index is masked off, and a number outside the unit list throws.
    const UnitRecord& focus = w.units.at(w.focused_unit & 0x7FFFu);
    const float x = focus.f32(0x00), z = focus.f32(0x08);
    const std::uint32_t q = focus.u32(kCueUnitFlags) & 3;
    const std::int32_t r = cue_s16(mem.read16(kRadioRequest));

    // A weighted sum over enemies that are both detected and alerted: classes 1 and 7 add 2,
    // classes 2, 3 and 5 add 1, others nothing. Two units of class 1 and one of class 2 give 5,
    // which satisfies a type 5 cue whose parameter is 5 or less.
    std::int32_t alert = 0;
    for (std::size_t u = kCueFirstEnemyUnit; u < w.units.size() && u < static_cast<std::size_t>(w.unit_count); ++u) {
        const UnitRecord& unit = w.units[u];
        const std::uint64_t flags = unit.get<std::uint64_t>(kCueAlertFlags);
        if ((unit.u32(kCueUnitFlags) & (1u << 9)) == 0 || (flags & (3ull << 44)) == 0) continue;
        const auto type = static_cast<std::uint32_t>(unit.s16(sim_ee::kUnitType));
        const std::uint32_t body = mem.read32(sim.start_tables[0] + 4 + type * sim_ee::kUnitTypeSize);
        const std::uint32_t cls = mem.read32(body + kCueBodyClass);
        if (cls == 1 || cls == 7)
            alert += 2;
        else if (cls == 2 || cls == 3 || cls == 5)
            alert += 1;
    }

    const std::uint8_t mode = sim.mission_mode;
    // The pair and the two block numbers were held to the index file and to their tables at the
    // mission boot (stage_music_cue_blocks).
    const std::uint32_t block = mem.read32(kStageIndex);
    // The stored value is an offset from the start of the index file, so the file's address is
    // added to reach the pair.
    const std::uint32_t numbers = block + mem.read32(block + stage_index::kMusicCues);
    // Declared outside the set loop, so an area matched in set 0 also shuts out the area cues of
    // set 1.
    bool area_taken = false;
    for (std::uint32_t set = 0; set < 2; ++set) {
        const std::uint32_t base = (set == 0 ? kCueSet0 : kCueSet1) +
                                   kCueSetSize * static_cast<std::uint32_t>(cue_s16(mem.read16(numbers + 2 * set)));
        // One bit per cue. Only channel 0 cues set theirs, so those are skipped once fired while
        // the bit stays set; area cues are judged again on later steps.
        std::uint32_t fired = mem.read32(kCueFired + 4 * set);
        for (std::uint32_t f = 0; f < kCuesPerSet; ++f) {
            if (fired & (1u << f)) continue;
            const std::uint32_t cue = base + kCueSize * f;
            const std::int32_t p = cue_s16(mem.read16(cue + kCueParam));
            const std::int32_t track = cue_s16(mem.read16(cue + kCueTrack));
            const std::int32_t cooldown = cue_s32(mem.read32(kBgmCooldown));
            bool fire = false;
            bool channel1 = false;
            // Types 1 to 6 set fire and write channel 0, types 7 to 9 set channel1. If several
            // cues fire in one step, the last one's channel 0 request stands.
            switch (mem.read32(cue)) {
                case 1:
                    fire = mode == 4;
                    break;
                case 2:
                    fire = mode == 5 && p == r;
                    break;
                case 3:
                    // Matches on the step where radio request p has just ended: it was saved last
                    // step and the current request is negative.
                    fire = mode == 5 && r < 0 && p == cue_s32(mem.read32(kCuePrevRequest));
                    break;
                case 4:
                    // Matches when track p was on channel 0 at the end of the last step and its
                    // stream now reports 0.
                    fire = mode == 5 && p == cue_s32(mem.read32(kCuePrevTrack)) && sound_stream_status(sim, p) == 0;
                    break;
                case 5:
                    fire = mode == 5 && cooldown < 1 && p <= alert && q != 0;
                    break;
                case 6:
                    // The request is read afresh here, so a cue that fired earlier in this same
                    // pass already blocks this one.
                    fire = mode == 5 && cooldown < 1 && cue_s32(mem.read32(kBgmRequest)) == -1 &&
                           p <= cue_s16(mem.read16(kCueSilence)) && q == 0;
                    break;
                case 7:
                    // Leaves area_taken unset, so this type acts as a default that does not keep a
                    // later type 8 or 9 cue from matching.
                    channel1 = mode < 6 && !area_taken;
                    break;
                case 8:
                    // The rectangle includes its edges and is tested in x and z only; height plays
                    // no part.
                    if (mode < 6 && !area_taken && mem.read_float(cue + kCueMinX) <= x &&
                        x <= mem.read_float(cue + kCueMaxX) && mem.read_float(cue + kCueMinZ) <= z &&
                        z <= mem.read_float(cue + kCueMaxZ)) {
                        area_taken = true;
                        channel1 = true;
                    }
                    break;
                case 9:
                    if (mode < 6 && !area_taken && p < cue_s16(mem.read16(kCueLimit9))) {
                        area_taken = true;
                        channel1 = true;
                    }
                    break;
                default:
                    break;
            }
            const std::uint32_t stream = cue_s16(mem.read16(cue + kCueStream)) != 0 ? 1 : 0;
            const auto state = static_cast<std::uint32_t>(cue_s16(mem.read16(cue + kCueState)));
            if (fire) {
                mem.write32(kBgmRequest, static_cast<std::uint32_t>(track));
                mem.write32(kBgmRequestStream, stream);
                mem.write32(kBgmRequestState, state);
                mem.write32(kBgmRequestCooldown, static_cast<std::uint32_t>(cue_s16(mem.read16(cue + kCueCooldown))));
                fired |= 1u << f;
            } else if (channel1 && track != cue_s32(mem.read32(kBgmTrack + 4))) {
                mem.write32(kBgmRequest + 4, static_cast<std::uint32_t>(track));
                mem.write32(kBgmRequestStream + 4, stream);
                mem.write32(kBgmRequestState + 4, state);
                mem.write32(kBgmRequestCooldown + 4, 0);
            }
        }
        mem.write32(kCueFired + 4 * set, fired);
    }

    // Types 1 to 6 fire only in modes 4 and 5, so what is dropped here is an older channel 0
    // request still waiting for its turn. Outside the silent modes the playing track is left
    // alone.
    if (!(mode >= 3 && mode <= 5)) {
        if (cue_silent_mode(mode)) {
            ms.bgm_stop(0, 1);
            ms.bgm_stop(1, 1);
        }
        mem.write32(kBgmRequest, 0xFFFFFFFFu);
    }

    // Going from track 12 to 15 takes more than one step: while 12 still streams it is asked to
    // stop and the request is kept; once the stop succeeds the channel reads -1, and the next step
    // starts 15.
    for (std::uint32_t c = 0; c < 2; ++c) {
        const std::int32_t t = cue_s32(mem.read32(kBgmRequest + 4 * c));
        if (t == -1) continue;
        const std::int32_t current = cue_s32(mem.read32(kBgmTrack + 4 * c));
        if (t == current) {
            // The wanted track is already on the channel, so the request is dropped without a
            // restart.
            mem.write32(kBgmRequest + 4 * c, 0xFFFFFFFFu);
        } else if (current != -1 && sound_stream_status(sim, current) != 0) {
            if (sound_stream_stop(sim, current, 0)) mem.write32(kBgmTrack + 4 * c, 0xFFFFFFFFu);
        } else {
            ms.bgm_start(static_cast<std::int32_t>(c), t, cue_s32(mem.read32(kBgmRequestStream + 4 * c)),
                         cue_s32(mem.read32(kBgmRequestState + 4 * c)), cue_s32(mem.read32(kBgmRequestCooldown + 4 * c)));
            // Cleared only after the start, as the request is what carries the change across the
            // steps spent stopping the old track.
            mem.write32(kBgmRequest + 4 * c, 0xFFFFFFFFu);
        }
    }

    const auto delta = static_cast<std::int32_t>(w.frame_delta);
    // A held tick pauses the silence count only; the cooldown below still runs down.
    if (!holds_tick(window)) {
        // Any track on channel 0 resets the count, so it measures unbroken silence. At 29990 with
        // a delta of 20 it stops at 30000.
        const std::int32_t silence = cue_s32(mem.read32(kBgmTrack)) != -1 ? 0 : cue_s16(mem.read16(kCueSilence)) + delta;
        mem.write16(kCueSilence, static_cast<std::uint32_t>(std::clamp(silence, 0, kCueSilenceLimit)));
    }
    mem.write32(kBgmCooldown, static_cast<std::uint32_t>(std::max(cue_s32(mem.read32(kBgmCooldown)) - delta, 0)));
    // Saved after the channels are served, so a track started in this step is the one type 4
    // watches in the next.
    mem.write32(kCuePrevTrack, mem.read32(kBgmTrack));
    // Stores the request as it was read at the start of the step, the same value the cues were
    // judged against.
    mem.write32(kCuePrevRequest, static_cast<std::uint32_t>(r));
}

}  // namespace mr
