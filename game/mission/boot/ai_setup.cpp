// The squad AI's set-up at mission boot. The buffers are allocated while their pointer words are
// zero, so a second boot on the same heap reuses them; the grid blocks are replaced when a later
// map needs more cells than the first one had, instead of writing past them.
#include "game/mission/boot/ai_setup.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/world.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/ai_random.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace mr {

namespace {

// One heap buffer: its size, alignment, tag and the word that points at it.
struct AiBuffer {
    std::uint32_t size;
    std::uint32_t alignment;
    std::uint8_t tag;
    std::uint32_t word;
};

inline constexpr std::uint32_t kGroups = 40;

// The second group, in allocation order (the tile layers follow the route-choice rows and are
// sized by the map; they are allocated in between, see allocate_ai_buffers).
inline constexpr std::array<AiBuffer, 22> kBuffersBeforeLayers = {{
    {116640, 4, 104, world_ee::kSquadAiArray},
    {160, 16, 105, 0x3A8558},  // ai.awareness
    {80, 2, 106, squad_ee::kCommand6Table},
    {13200, 2, 107, 0x3A8540},  // ai.events
    {kGroups, 16, 109, 0x3A852C},  // ai.map_bonus
    {kGroups, 16, 109, 0x3A8518},  // ai.sensor_out
    {kGroups, 16, 109, 0x3A851C},  // ai.leader_aware
    {kGroups, 16, 109, 0x3A8520},  // ai.goal
    {kGroups, 16, 109, 0x3A8528},  // ai.timer
    {kGroups, 16, 109, 0x3A8524},  // ai.smooth
    {kGroups, 16, 109, 0x3A8534},  // ai.changed
    {kGroups, 16, 109, 0x3A8538},  // ai.last_mode
    {kGroups, 16, 110, 0x3A8530},  // ai.threshold
    {kGroups, 16, 110, squad_ee::kAlertReductionTable},
    {kGroups, 16, 110, 0x3A8544},  // ai.reduction
    {kGroups, 16, 111, world_ee::kRouteIndexTable},
    {kGroups, 16, 108, squad_ee::kPlayerProfileTable},
    {1440, 4, 112, ai_boot_ee::kSineTable},
    {1440, 4, 112, ai_boot_ee::kCosineTable},
    {160, 4, 113, 0x3A867C},
    {480, 4, 113, 0x3A868C},
    {200, 5, 111, 0x3A8694},
}};
inline constexpr std::array<std::uint32_t, 3> kTileLayerWords = {0x3A8680, 0x3A8684, 0x3A8688};
inline constexpr std::array<AiBuffer, 3> kBuffersAfterLayers = {{
    {1024, 4, 101, world_ee::kRouteTable},
    {180, 4, 114, 0x3A854C},  // ai.stats
    {1024, 16, 115, 0x3A859C},
}};

// The start values of a SquadAiRecord beside its zeros: bytes of each member block and of the
// squad tail (offsets in the record), and the side code byte.
inline constexpr std::pair<std::uint32_t, std::uint8_t> kMemberStartBytes[] = {
    {0x1BB, 0xFF}, {0x25E, 0xFF}, {0x265, 1}, {0x267, 3}, {0x287, 0xFF}, {0x289, 0xFF},
    {0x28D, 1},    {0x2C0, 0xFF}, {0x2C9, 2}, {0x2CA, 0xFF}};
inline constexpr std::pair<std::uint32_t, std::uint8_t> kTailStartBytes[] = {
    {0xB4B, 5}, {0xB50, 1}, {0xB54, 0xFF}, {0xB55, 0xFF}, {0xB58, 0xFF}};
inline constexpr std::uint32_t kSideCode = 0xB52;  // 0 player, 1 allies (3..7), 2 enemies
inline constexpr std::uint32_t kTimerWord = 0x3A8528;  // ai.timer starts at 1

std::uint8_t* rng_state(BootImage& boot) {
    // The 22 bytes lie well inside the image; the view's range check guards the slice once.
    (void)boot.ee().read8(world_ee::kAiRngState + world_ee::kAiRngStateSize - 1);
    return boot.ee_ram.data() + world_ee::kAiRngState;
}

// Data bytes of the heap block whose data starts at `data` (its header's next-block word).
std::uint32_t heap_block_size(const BootImage& boot, std::uint32_t data) {
    return boot.read32(data - 16 + 4) - data;
}

void allocate(BootImage& boot, const AiBuffer& b) { boot.write32(b.word, boot.alloc(b.size, b.alignment, b.tag)); }

// The path work grid and the passability grid: while the word is zero, or (mended) when the block
// it points at is smaller than this map's grid.
void allocate_grid(BootImage& boot, std::uint32_t word, std::uint32_t bytes, std::uint8_t tag) {
    const std::uint32_t at = boot.read32(word);
    if (at != 0 && heap_block_size(boot, at) >= bytes) return;
    boot.write32(word, boot.alloc(bytes, 8, tag));
}

void build_grid(BootImage& boot) {
    const std::uint32_t map = boot.read32(world_ee::kMap);
    const auto tx = static_cast<std::int16_t>(boot.read16(map + world_ee::kMapWidth));
    const auto tz = static_cast<std::int16_t>(boot.read16(map + world_ee::kMapDepth));
    const std::uint32_t layer = boot.read32(map + ai_boot_ee::kMapLayer2);
    const std::int32_t w = tx * 10;
    const std::int32_t h = tz * 10;
    const std::int32_t border = static_cast<std::int32_t>(ai_boot_ee::kGridBorder);
    boot.write32(world_ee::kPassGridStride, static_cast<std::uint32_t>(w));
    boot.write32(world_ee::kGridRows, static_cast<std::uint32_t>(h));
    boot.write32(ai_boot_ee::kGridTilesX, static_cast<std::uint32_t>(tx));
    boot.write32(ai_boot_ee::kGridTilesZ, static_cast<std::uint32_t>(tz));
    boot.write32(world_ee::kGridBounds, static_cast<std::uint32_t>(border));
    boot.write32(world_ee::kGridBounds + 4, static_cast<std::uint32_t>(w - border - 1));
    boot.write32(world_ee::kGridBounds + 8, static_cast<std::uint32_t>(border));
    boot.write32(world_ee::kGridBounds + 12, static_cast<std::uint32_t>(h - border - 1));

    const std::uint32_t cells = w > 0 && h > 0 ? static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h) : 0;
    const std::uint32_t bytes = cells * 2;
    if (boot.read32(world_ee::kPathWork) == 0) {
        boot.write32(world_ee::kPathWork, boot.alloc(bytes, 8, 97));
        boot.write32(world_ee::kPassGrid, boot.alloc(bytes, 8, 98));
        boot.write32(world_ee::kPathOut, boot.alloc(static_cast<std::uint32_t>(world_ee::kPathOutSize), 2, 100));
        boot.write32(world_ee::kPathJobs, boot.alloc(static_cast<std::uint32_t>(world_ee::kPathJobsSize), 2, 102));
        boot.write32(squad_ee::kSquaresTable, boot.alloc(ai_boot_ee::kSquaresWordSize, 2, 103));
    } else {
        allocate_grid(boot, world_ee::kPathWork, bytes, 97);
        allocate_grid(boot, world_ee::kPassGrid, bytes, 98);
    }
    const std::uint32_t squares = boot.read32(squad_ee::kSquaresTable);
    for (std::uint32_t k = 0; k < 256; ++k) boot.write16(squares + 2 * k, k * k);
    const std::uint32_t work = boot.read32(world_ee::kPathWork);
    const std::uint32_t grid = boot.read32(world_ee::kPassGrid);
    EeView ee = boot.ee();
    if (bytes != 0) {
        ee.fill(work, bytes, 0);
        ee.fill(grid, bytes, 0);
    }
    // The layer's row stride is tx * 10, the grid's W: the same value.
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c)
            ee.write16(grid + 2 * static_cast<std::uint32_t>(r * w + c),
                       ee.read8(layer + static_cast<std::uint32_t>(world_ee::kLayerHeaderSize) +
                                static_cast<std::uint32_t>(r * tx * 10 + c)));
    const auto mark = [&](std::int32_t r, std::int32_t c) {
        ee.write16(grid + 2 * static_cast<std::uint32_t>(r * w + c), 0xFF);
    };
    for (std::int32_t r = 0; r < border && r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) mark(r, c);
    for (std::int32_t r = border; r <= h - border - 1; ++r) {
        for (std::int32_t c = 0; c < border && c < w; ++c) mark(r, c);
        for (std::int32_t c = w - border < 0 ? 0 : w - border; c < w; ++c) mark(r, c);
    }
    for (std::int32_t r = h - border < 0 ? 0 : h - border; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) mark(r, c);
}

void reset_clock(BootImage& boot) {
    boot.write8(msgee::kClockStopped, 1);
    boot.write32(msgee::kClockLimit, static_cast<std::uint32_t>(ai_boot_ee::kNoTimeLimit));
    boot.write32(ai_boot_ee::kClockSeconds, 0);
    boot.write8(msgee::kClockRunning, 0);
    boot.write8(msgee::kClockEnabled, 0);
    boot.write8(msgee::kClockStarted, 0);
    boot.write32(ai_boot_ee::kClockCarry, 0);
    boot.write32(msgee::kClockFrames, static_cast<std::uint32_t>(ai_boot_ee::kNoTimeLimit / 100 * 60));
}

void seed_ai_random(BootImage& boot) {
    const std::uint32_t state = world_ee::kAiRngState;
    boot.write8(state + ai_rng::kMultiplyFlag, 1);
    const std::uint32_t v = boot.read32(ai_boot_ee::kCampaignSeed);
    boot.write16(state + ai_rng::kSeedMultiplier, v & 0x1F);
    boot.write16(state + ai_rng::kByteMultiplier0, (v >> 7) & 0xFFFF);
    boot.write16(state + ai_rng::kByteMultiplier1, (v - 7 * ((v / 7) & 0xFFFF)) & 0xFFFF);
    ai_wichmann_hill(boot);
    ai_byte_random_a(boot);
    ai_byte_random_b(boot);
    boot.random(0xFFFF);
    boot.write8(state + ai_rng::kMultiplyFlag, 0);
}

void reset_stage_state(BootImage& boot) {
    boot.write8(flow_ee::kStage, boot.read16(kEeStageNumber) & 0xFF);
    boot.write8(flow_ee::kStageVariant, boot.read8(kEeRoundNumber));
    if (boot.read8(flow_ee::kClosingLine) > 3) boot.write8(flow_ee::kClosingLine, 0);
    boot.write8(squad_ee::kCommand5Byte, 0);
    boot.write8(squad_ee::kAiPresent, 1);
    boot.write8(squad_ee::kStartWait, 1);
    boot.write16(flow_ee::kScriptPhase, 0);
    boot.write16(flow_ee::kSubStep, 0);
    boot.write32(flow_ee::kPlayTime, 0);  // read as a u32 by the mission clock: all 32 bits
    boot.write8(flow_ee::kOutcomeDecided, 0);
    boot.write8(flow_ee::kObjectiveDone, 0);
    boot.write8(flow_ee::kGroupsLost, 0);
    boot.write8(ai_boot_ee::kTargetFlags, 0);
    boot.write16(ai_boot_ee::kObjectiveWordA, 0);
    boot.write16(ai_boot_ee::kObjectiveWordB, 0);
    for (std::uint32_t i = 0; i < 2; ++i) {
        boot.write8(flow_ee::kResultUnit1 + i, 0xFF);
        boot.write8(flow_ee::kResultUnit2 + i, 0xFF);
    }
}

void allocate_ai_buffers(BootImage& boot, std::int32_t tx, std::int32_t tz) {
    for (const AiBuffer& b : kBuffersBeforeLayers) allocate(boot, b);
    const std::uint32_t layer_bytes =
        tx > 0 && tz > 0 ? static_cast<std::uint32_t>(tx) * static_cast<std::uint32_t>(tz) : 0;
    for (std::uint32_t word : kTileLayerWords) allocate(boot, {layer_bytes, 16, 99, word});
    for (const AiBuffer& b : kBuffersAfterLayers) allocate(boot, b);
}

}  // namespace

std::uint16_t ai_wichmann_hill(BootImage& boot) { return ai_wichmann_hill_step(rng_state(boot)); }
std::int8_t ai_byte_random_a(BootImage& boot) { return ai_byte_generator_step(rng_state(boot), 0); }
std::int8_t ai_byte_random_b(BootImage& boot) { return ai_byte_generator_step(rng_state(boot), 1); }
std::int32_t ai_random7(BootImage& boot) {
    return ai_random7_step(rng_state(boot), [&boot] { return boot.random(0xFFFF); });
}

void ai_state_reset(BootImage& boot) {
    EeView ee = boot.ee();
    // Sine and cosine of j * a for j = -179..180, in 16.16 fixed point, through the game's own
    // single-precision routines so that both targets build the same tables.
    {
        EeFpuScope fpu;
        const float a = ee.read_float(ai_boot_ee::kDegree);
        const std::uint32_t sine = ee.read32(ai_boot_ee::kSineTable);
        const std::uint32_t cosine = ee.read32(ai_boot_ee::kCosineTable);
        for (std::int32_t j = -179; j <= 180; ++j) {
            const float x = eefp::mulss(eefp::cvtsi2ss(j), a);
            const auto at = static_cast<std::uint32_t>(j + 179) * 4;
            ee.write32(sine + at, static_cast<std::uint32_t>(f2i_sat(eefp::mulss(ee_sinf(x), 65536.0f))));
            ee.write32(cosine + at, static_cast<std::uint32_t>(f2i_sat(eefp::mulss(ee_cosf(x), 65536.0f))));
        }
    }
    ee.fill(ai_boot_ee::kGroupFlags, kGroups, 1);
    ee.write8(flow_ee::kEpilogueArgument, 0);
    ee.write8(squad_ee::kMissionStart, 1);

    const std::uint32_t jobs = ee.read32(world_ee::kPathJobs);
    for (std::uint32_t j = 0; j < world_ee::kPathJobsSize / 16; ++j) ee.write8(jobs + 16 * j + 12, 0xFF);
    ee.fill(world_ee::kPathGlobals, world_ee::kPathGlobalsSize, 0);

    const std::uint32_t events = ee.read32(0x3A8540);
    ee.fill(events, kGroups * world_ee::kAiEventsBytesPerGroup, 0);
    const std::uint32_t items = ee.read32(squad_ee::kCommand6Table);
    for (std::uint32_t g = 0; g < kGroups; ++g) {
        ee.write16(items + 2 * g, 0xFFFF);
        const std::uint32_t row = events + g * static_cast<std::uint32_t>(world_ee::kAiEventsBytesPerGroup);
        ee.write16(row + 320, 0xFFFF);
        ee.write16(row + 322, 0xFFFF);
        for (const world_ee::AiRegionSpec& r : world_ee::kAiRegions)
            if (r.size == world_ee::AiRegionSize::PerGroup)
                ee.write8(ee.read32(r.pointer_word) + g, r.pointer_word == kTimerWord ? 1 : 0);
        ee.write8(ee.read32(squad_ee::kAlertReductionTable) + g, 0);
    }
    // The live trigger flags from their saved copy.
    for (std::uint32_t i = 0; i < ai_boot_ee::kSavedTriggerFlagsSize; ++i)
        ee.write8(flow_ee::kTriggers + i, ee.read8(ai_boot_ee::kSavedTriggerFlags + i));
    for (std::uint32_t k = 0; k < 7; ++k) {
        const std::uint32_t report = squad_ee::kSquadReports + squad_ee::kSquadReportSize * k;
        ee.write32(report, 0);
        ee.fill(report + 5, 14, 0);
    }

    const std::uint32_t squads = ee.read32(world_ee::kSquadAiArray);
    ee.fill(squads, kGroups * SquadAiRecord::kSize, 0);
    for (std::uint32_t c = 0; c < kGroups; ++c) {
        const std::uint32_t rec = squads + c * static_cast<std::uint32_t>(SquadAiRecord::kSize);
        for (std::uint32_t m = 0; m < SquadAiRecord::kMembers; ++m) {
            const std::uint32_t b = rec + m * static_cast<std::uint32_t>(SquadAiRecord::kMemberSize);
            for (std::uint32_t f : {0x2A4u, 0x2A6u, 0x220u, 0x222u}) ee.write16(b + f, 0xFFFF);
            ee.write16(b + 0x270, 3);
            for (const auto& [f, v] : kMemberStartBytes) ee.write8(b + f, v);
            for (std::uint32_t i = 0; i < 160; ++i) ee.write16(b + 0x008 + 2 * i, 9999);
        }
        const std::uint32_t tail = rec + SquadAiRecord::kTail;
        ee.write32(tail, 0x2000);
        for (const auto& [f, v] : kTailStartBytes) ee.write8(rec + f, v);
        ee.write8(rec + kSideCode, c < 3 ? 0 : c < 8 ? 1 : 2);
    }
    ee.fill(squad_ee::kReleaseBytes, 6, 0);
    ee.fill(ee.read32(squad_ee::kPlayerProfileTable), 3, 0);
    ee.fill(ee.read32(0x3A8558), 160, 0);  // ai.awareness
    const std::uint32_t stats = ee.read32(0x3A854C);
    ee.fill(stats, 180, 0);
    ee.write16(stats + 8, 2000);
}
void ai_route_tables(BootImage& boot) {
    boot_log_note_once(boot, "not ported: ai_route_tables (the stage AI tables of FUN_0014a6d8)");
}
void squad_setup(BootImage& boot) {
    boot_log_note_once(boot, "not ported: squad_setup (the squad set-up of FUN_0014a6d8)");
}

void ai_setup(BootImage& boot) {
    boot.ee().fill(ai_boot_ee::kSavedTriggerFlags, ai_boot_ee::kSavedTriggerFlagsSize, 0);
    build_grid(boot);
    boot.write16(ai_boot_ee::kPathStatus, 0);
    if (boot.read32(world_ee::kCommandArray) == 0) {
        boot.write8(ai_boot_ee::kBuffersNew, 0);
        return;
    }
    reset_clock(boot);
    seed_ai_random(boot);
    reset_stage_state(boot);
    if (boot.read32(world_ee::kSquadAiArray) == 0) {
        allocate_ai_buffers(boot, static_cast<std::int32_t>(boot.read32(ai_boot_ee::kGridTilesX)),
                            static_cast<std::int32_t>(boot.read32(ai_boot_ee::kGridTilesZ)));
        boot.write8(ai_boot_ee::kBuffersNew, 1);
    }
    ai_state_reset(boot);
    if (boot.read8(ai_boot_ee::kBuffersNew) != 0) ai_route_tables(boot);
    squad_setup(boot);
    boot.write8(flow_ee::kResultIndex, 0xFF);
    boot.write8(flow_ee::kResultBuffer, 0);
    boot.write8(ai_boot_ee::kBuffersNew, 0);
    char line[96];
    std::snprintf(line, sizeof line, "AI: squads 0x%08X, routes 0x%08X, grid %dx%d (FUN_0014a6d8)",
                  boot.read32(world_ee::kSquadAiArray), boot.read32(world_ee::kRouteTable),
                  static_cast<int>(boot.read32(world_ee::kPassGridStride)),
                  static_cast<int>(boot.read32(world_ee::kGridRows)));
    boot_log_line(boot, line);
}

}  // namespace mr
