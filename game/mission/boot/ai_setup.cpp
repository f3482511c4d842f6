// The squad AI's set-up at mission boot. The buffers are allocated while their pointer words are
// zero, so a second boot on the same heap reuses them; the grid blocks are replaced when a later
// map needs more cells than the first one had, instead of writing past them.
#include "game/mission/boot/ai_setup.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/world.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/ai_random.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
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

// Capacity of the per-group tables, whatever number of groups the map has. The sizes written as
// plain numbers below follow from it: 80 is a halfword for each of 40 groups, 160 four bytes, 480
// twelve bytes, and 200 is 40 route-choice rows of five bytes.
inline constexpr std::uint32_t kGroups = 40;
// Entries of the objective target list, two bytes each: group, then member.
inline constexpr std::int32_t kTargets = 8;
// Both the supply list of a pilot set and the item list of a squad have ten places; a squad's list
// takes 40 bytes, as its entries are four bytes wide.
inline constexpr std::uint32_t kItemsPerSquad = 10;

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
    {160, 4, 113, ai_boot_ee::kGroupParams},
    {480, 4, 113, ai_boot_ee::kMemberParams},
    {200, 5, 111, 0x3A8694},
}};
// Pointer words of three buffers with one byte per tile. ai_route_tables fills them in this order
// from the file sections at 0x04, 0x08 and 0x20, so the order here must match.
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
// These offsets count from the start of the whole record, while the member offsets above count
// from the start of a member block.
inline constexpr std::pair<std::uint32_t, std::uint8_t> kTailStartBytes[] = {
    {0xB4B, 5}, {0xB50, 1}, {0xB54, 0xFF}, {0xB55, 0xFF}, {0xB58, 0xFF}};
inline constexpr std::uint32_t kSideCode = 0xB52;  // 0 player, 1 allies (3..7), 2 enemies
inline constexpr std::uint32_t kTimerWord = 0x3A8528;  // ai.timer starts at 1

// The raw pointer goes straight to the step functions, which change the generator bytes in place.
// It holds only while ee_ram keeps its storage, so it is fetched anew for each draw.
std::uint8_t* rng_state(BootImage& boot) {
    // The 22 bytes lie well inside the image; the view's range check guards the slice once.
    (void)boot.ee().read8(world_ee::kAiRngState + world_ee::kAiRngStateSize - 1);
    return boot.ee_ram.data() + world_ee::kAiRngState;
}

// Data bytes of the heap block whose data starts at `data` (its header's next-block word).
std::uint32_t heap_block_size(const BootImage& boot, std::uint32_t data) {
    // The block header lies 16 bytes before the data, and its word at 4 is the address of the next
    // block. Data at 0x1010 with a next block at 0x1410 gives 0x400 bytes. The address must be the
    // start of a block's data; inside a block the words read would not be a header.
    return boot.read32(data - 16 + 4) - data;
}

// Overwrites the pointer word without looking at it, so the test for zero is the caller's task;
// ai_setup makes it once for the whole group of AI buffers.
void allocate(BootImage& boot, const AiBuffer& b) { boot.write32(b.word, boot.alloc(b.size, b.alignment, b.tag)); }

// The path work grid and the passability grid: while the word is zero, or (mended) when the block
// it points at is smaller than this map's grid.
void allocate_grid(BootImage& boot, std::uint32_t word, std::uint32_t bytes, std::uint8_t tag) {
    const std::uint32_t at = boot.read32(word);
    // A first map of 8 by 8 tiles needs 80 * 80 * 2 = 12800 bytes. A later one of 12 by 8 needs
    // 19200 and gets a new block, while a smaller one keeps the old block. Contents are not
    // carried over, as build_grid fills the grid again.
    if (at != 0 && heap_block_size(boot, at) >= bytes) return;
    boot.write32(word, boot.alloc(bytes, 8, tag));
}

// Derives the cell grid from the map header, gets the path buffers, then writes the passability
// grid in two passes: the map layer's bytes first, the blocked border over them second. The sizes
// are stored in EE memory, where ai_setup and ai_route_tables read them back.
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
    // Both ends of the bounds are inclusive: first and last column, then first and last row. With
    // w = 120 and a border of 5, say, the columns run from 5 to 114.
    boot.write32(world_ee::kGridBounds, static_cast<std::uint32_t>(border));
    boot.write32(world_ee::kGridBounds + 4, static_cast<std::uint32_t>(w - border - 1));
    boot.write32(world_ee::kGridBounds + 8, static_cast<std::uint32_t>(border));
    boot.write32(world_ee::kGridBounds + 12, static_cast<std::uint32_t>(h - border - 1));

    // The signs are tested before the cast, since a negative tile count would otherwise become a
    // huge unsigned one. Such a map gets a grid of zero bytes.
    const std::uint32_t cells = w > 0 && h > 0 ? static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h) : 0;
    const std::uint32_t bytes = cells * 2;
    // The work grid's pointer stands for all five buffers, which are allocated together. On a
    // later boot only the two grids can need more room; the other three have fixed sizes and are
    // kept.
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
    // Table of k * k as halfwords; the last entry, 255 * 255 = 65025, still fits into 16 bits.
    for (std::uint32_t k = 0; k < 256; ++k) boot.write16(squares + 2 * k, k * k);
    const std::uint32_t work = boot.read32(world_ee::kPathWork);
    const std::uint32_t grid = boot.read32(world_ee::kPassGrid);
    EeView ee = boot.ee();
    if (bytes != 0) {
        // A reused block still holds the values of the former map. The work grid gets no other
        // write in this function, so this clears it for the new one.
        ee.fill(work, bytes, 0);
        ee.fill(grid, bytes, 0);
    }
    // The layer's row stride is tx * 10, the grid's W: the same value.
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c)
            ee.write16(grid + 2 * static_cast<std::uint32_t>(r * w + c),
                       ee.read8(layer + static_cast<std::uint32_t>(world_ee::kLayerHeaderSize) +
                                static_cast<std::uint32_t>(r * tx * 10 + c)));
    // Has to be used after the layer has been copied, because the border replaces what the layer
    // says there.
    const auto mark = [&](std::int32_t r, std::int32_t c) {
        ee.write16(grid + 2 * static_cast<std::uint32_t>(r * w + c), 0xFF);
    };
    // The extra tests against h and w in these loops keep the marking inside the grid when the map
    // is narrower than the border.
    for (std::int32_t r = 0; r < border && r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) mark(r, c);
    // The rows between the top and bottom strips, where only the cells at both ends are marked.
    // With w = 120 and a border of 5, columns 0 to 4 and 115 to 119 are blocked, which leaves just
    // the columns inside the stored bounds.
    for (std::int32_t r = border; r <= h - border - 1; ++r) {
        for (std::int32_t c = 0; c < border && c < w; ++c) mark(r, c);
        for (std::int32_t c = w - border < 0 ? 0 : w - border; c < w; ++c) mark(r, c);
    }
    for (std::int32_t r = h - border < 0 ? 0 : h - border; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) mark(r, c);
}

// Puts the clock into its state without a time limit. mission_rules_setup switches it on later if
// the stage has a limit, so this reset must run before it.
void reset_clock(BootImage& boot) {
    boot.write8(msgee::kClockStopped, 1);
    boot.write32(msgee::kClockLimit, static_cast<std::uint32_t>(ai_boot_ee::kNoTimeLimit));
    boot.write32(ai_boot_ee::kClockSeconds, 0);
    boot.write8(msgee::kClockRunning, 0);
    boot.write8(msgee::kClockEnabled, 0);
    boot.write8(msgee::kClockStarted, 0);
    boot.write32(ai_boot_ee::kClockCarry, 0);
    // The limit is in hundredths of a second and the frame count in sixtieths. The division comes
    // first, which drops any part of a second.
    boot.write32(msgee::kClockFrames, static_cast<std::uint32_t>(ai_boot_ee::kNoTimeLimit / 100 * 60));
}

// Sets the multipliers from the campaign seed and draws once from each generator while the
// multiply flag is up. The same campaign seed gives the same multipliers.
void seed_ai_random(BootImage& boot) {
    const std::uint32_t state = world_ee::kAiRngState;
    boot.write8(state + ai_rng::kMultiplyFlag, 1);
    const std::uint32_t v = boot.read32(ai_boot_ee::kCampaignSeed);
    boot.write16(state + ai_rng::kSeedMultiplier, v & 0x1F);
    boot.write16(state + ai_rng::kByteMultiplier0, (v >> 7) & 0xFFFF);
    // This is v modulo 7. Cutting the quotient to 16 bits does no harm, since the part lost is a
    // multiple of 7 * 65536 and the last mask removes it again. For v = 1000 the three multipliers
    // are 8, 7 and 6.
    boot.write16(state + ai_rng::kByteMultiplier1, (v - 7 * ((v / 7) & 0xFFFF)) & 0xFFFF);
    ai_wichmann_hill(boot);
    ai_byte_random_a(boot);
    ai_byte_random_b(boot);
    // The results of all four draws are dropped; the calls are made for the generators' state, so
    // leaving one out would change the numbers that follow.
    boot.random(0xFFFF);
    // Lowered again so that the draws after the seeding run without the multiply flag.
    boot.write8(state + ai_rng::kMultiplyFlag, 0);
}

void reset_stage_state(BootImage& boot) {
    boot.write8(flow_ee::kStage, boot.read16(kEeStageNumber) & 0xFF);
    boot.write8(flow_ee::kStageVariant, boot.read8(kEeRoundNumber));
    // Values 0 to 3 survive the reset; only a larger one is put back to 0.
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

// The stage AI data file: its address and the bytes it holds (its heap block's data size). A
// section whose offset and size leave the file is refused.
struct StageAiFile {
    std::uint32_t at;
    std::uint32_t size;
    // Turns the offset stored at `entry` into an EE address after checking that `bytes` bytes fit
    // behind it. `entry` is itself a byte position in the file's head, so 0x0C names the fourth
    // offset.
    std::uint32_t section(const BootImage& boot, std::uint32_t entry, std::uint32_t bytes) const {
        const std::uint32_t offset = boot.read32(at + entry);
        // The first test keeps the subtraction in the second from wrapping. With a size of 1000
        // and an offset of 900, 100 bytes pass and 101 are refused; adding offset and bytes
        // instead could overflow for large offsets.
        if (offset > size || bytes > size - offset) refuse(boot, entry);
        return at + offset;
    }
    // Reads a word by its EE address and not by its offset, for the tagged lists whose length is
    // known only while walking them. A failure is reported under entry 0x1C, the section those
    // lists start in.
    std::uint32_t word(const BootImage& boot, std::uint32_t address) const {
        if (address < at || address - at > size || size - (address - at) < 4) refuse(boot, 0x1C);
        return boot.read32(address);
    }
    [[noreturn]] void refuse(const BootImage& boot, std::uint32_t entry) const {
        throw std::runtime_error("stage AI data " + boot.read_string(stage_ee::kAiDataName, 32) + ": entry " +
                                 std::to_string(entry / 4) + " leaves the file's " + std::to_string(size) + " bytes");
    }
};

// The length comes from the heap header, so the file must be the data of a heap block of its own.
// Nine offsets of four bytes need 36 bytes, which lets section() read any entry up to 0x20 without
// a further test.
StageAiFile stage_ai_file(const BootImage& boot) {
    const std::uint32_t at = boot.read32(stage_ee::kAiDataFile);
    const std::uint32_t size = heap_block_size(boot, at);
    if (size < 36) throw std::runtime_error("stage AI data " + boot.read_string(stage_ee::kAiDataName, 32) +
                                            ": shorter than its nine section offsets");
    return {at, size};
}

// The item lists of the three player squads from their item sets, class 1 and 2 items only; each
// squad's current item is its first entry.
void squad_items_setup(BootImage& boot) {
    // Empties the ids of all three lists first, so that a squad without a set, or with fewer than
    // ten usable items, ends in 0xFFFF entries.
    for (std::uint32_t s = 0; s < 3; ++s)
        for (std::uint32_t e = 0; e < kItemsPerSquad; ++e) boot.write16(item_ee::kSquadItems + 40 * s + 4 * e, 0xFFFF);
    for (std::uint32_t s = 0; s < 3; ++s) {
        const std::uint32_t set = boot.read8(msgee::kSortiePilot + s);
        std::uint32_t e = 0;
        if (set != 0xFF)
            for (std::uint32_t k = 0; k < kItemsPerSquad; ++k) {
                const std::int32_t x = boot.read8(roster_ee::kSupplyLists + 10 * set + k);
                const std::int32_t cls = item_class(x);
                if (cls != 1 && cls != 2) continue;
                // `e` moves only for accepted items, which packs them at the front: supplies of
                // class 1, 5 and 2 fill entries 0 and 1. An entry is the item id, a byte from the
                // item table and a byte set to 1.
                const std::uint32_t entry = item_ee::kSquadItems + 40 * s + 4 * e++;
                boot.write16(entry, static_cast<std::uint32_t>(x));
                boot.write8(entry + 2, boot.read8(item_entry_address(x) + 1));
                boot.write8(entry + 3, 1);
            }
        // With an empty list the current item's id becomes 0xFFFF, copied from the emptied first
        // entry.
        const std::uint32_t first = item_ee::kSquadItems + 40 * s;
        const std::uint32_t current = item_ee::kSquadCurrentItem + 4 * s;
        boot.write16(current, boot.read16(first));
        boot.write8(current + 2, boot.read8(first + 2));
        boot.write8(current + 3, 1);
    }
}

// Player squad j: its current item id, its sensor ranges from its suit, its member parameters
// from its pilot, then its equipment's effects.
void squad_equipment_setup(BootImage& boot, std::uint32_t j) {
    // Runs after squad_items_setup, whose current item it reads, and after ai_route_tables has
    // copied the file's ranges and parameters, since it replaces the rows of the player squads in
    // those tables.
    EeView ee = boot.ee();
    ee.write16(ee.read32(squad_ee::kCommand6Table) + 2 * j, ee.read16(item_ee::kSquadCurrentItem + 4 * j));
    const std::uint32_t ranges = ai_boot_ee::kSensorRanges + 12 * j;
    const std::uint32_t suit = ee.read8(pilot_ee::kSortieSuits + j);
    // Word 0 of the six-word row keeps the value from the stage file; words 1 to 5 come from the
    // suit's row, or are zero for a suit number of 33 and up.
    for (std::uint32_t k = 1; k <= 5; ++k)
        ee.write16(ranges + 2 * k, suit >= 33 ? 0 : ee.read16(ai_boot_ee::kSuitRanges + 12 * suit + 2 * k));
    const std::uint32_t params = ee.read32(ai_boot_ee::kMemberParams) + 12 * j;
    const auto pilot = static_cast<std::int8_t>(ee.read8(pilot_ee::kSortiePilots + j));
    // Read as signed, so 0xFF is -1 and means no pilot; then all twelve parameters are zero.
    if (pilot < 0 || pilot >= 30) {
        ee.fill(params, 12, 0);
    } else {
        const auto q = static_cast<std::uint32_t>(pilot);
        // Capped at 15 because the wear table has 16 bytes for each pilot, and a larger index
        // would land in the next pilot's row.
        const std::uint32_t skill = std::min<std::uint32_t>(ee.read8(roster_ee::kStatistic + q), 15);
        const auto wear = static_cast<std::int8_t>(ee.read8(ai_boot_ee::kPilotWear + 16 * q + skill));
        // Member 0 takes the leader's four values and members 1 and 2 share the other set. The
        // wear is subtracted with a floor of 0: with a wear of 2, a value of 5 becomes 3 and a
        // value of 1 becomes 0.
        for (std::uint32_t m = 0; m < 3; ++m)
            for (std::uint32_t l = 0; l < 4; ++l) {
                const std::uint32_t src = (m == 0 ? ai_boot_ee::kPilotLeaderParams : ai_boot_ee::kPilotMemberParams) + 8 * q + l;
                const std::int32_t v = static_cast<std::int8_t>(ee.read8(src)) - wear;
                ee.write8(params + 4 * m + l, static_cast<std::uint32_t>(std::max(v, 0)));
            }
    }
    const std::uint32_t set = ee.read8(msgee::kSortiePilot + j);
    if (set == 0xFF) return;
    for (std::uint32_t k = 0; k < kItemsPerSquad; ++k) {
        const std::uint32_t x = ee.read8(roster_ee::kSupplyLists + 10 * set + k);
        if (x == 0xFF) continue;
        // A row is four bytes: a byte that must be 0 for the row to count here, the kind of
        // effect, and a signed halfword with its value.
        const std::uint32_t row = ai_boot_ee::kEquipmentEffects + 4 * x;
        if (ee.read8(row) != 0) continue;
        const std::uint32_t kind = ee.read8(row + 1);
        const auto value = static_cast<std::int16_t>(ee.read16(row + 2));
        // Scales one range word by (100 + value) / 100 in the game's single-precision arithmetic.
        // A value of 20 turns 300 into 360. The word is read afresh each time, so items add up by
        // multiplication: a second one of 20 gives 432.
        const auto percent = [&](std::uint32_t word) {
            const std::uint32_t at = ranges + 2 * word;
            EeFpuScope fpu;
            const float scaled = eefp::mulss(ee_add(eefp::cvtsi2ss(value), 100.0f),
                                             eefp::cvtsi2ss(static_cast<std::int16_t>(ee.read16(at))));
            ee.write16(at, static_cast<std::uint32_t>(f2i_sat(ee_div(scaled, 100.0f))) & 0xFFFF);
        };
        switch (kind) {
            case 0: percent(2); break;
            case 1: percent(3); break;
            case 2: {
                // Needs the stage condition word, which ai_route_tables stores before it calls
                // this function. Outside conditions 7 to 16 the value replaces range word 4
                // instead of scaling it.
                const std::uint32_t condition = ee.read8(stage_ee::kAiWord + 3) & 0x1F;
                if (condition < 7 || condition > 16) ee.write16(ranges + 8, static_cast<std::uint16_t>(value));
                break;
            }
            case 3: percent(5); break;
            // Kinds 4 to 6 store the value's low byte for the squad, so with several items of one
            // kind the last in the list wins, unlike the percentages above.
            case 4: ee.write8(ee.read32(squad_ee::kAlertReductionTable) + j, value & 0xFF); break;
            case 5: ee.write8(ee.read32(0x3A8544) + j, value & 0xFF); break;
            case 6: ee.write8(ee.read32(world_ee::kSquadAiArray) + SquadAiRecord::kSize * j + 0xB60, value & 0xFF); break;
            default: break;
        }
    }
}

// Called only while the squad AI array's pointer is zero. The three lists are walked in heap
// order, so moving an entry changes which block is requested when.
void allocate_ai_buffers(BootImage& boot, std::int32_t tx, std::int32_t tz) {
    for (const AiBuffer& b : kBuffersBeforeLayers) allocate(boot, b);
    // One byte per tile and not per cell: a map of 12 by 8 tiles needs 96 bytes for each layer. A
    // size that is not positive gives 0.
    const std::uint32_t layer_bytes =
        tx > 0 && tz > 0 ? static_cast<std::uint32_t>(tx) * static_cast<std::uint32_t>(tz) : 0;
    for (std::uint32_t word : kTileLayerWords) allocate(boot, {layer_bytes, 16, 99, word});
    for (const AiBuffer& b : kBuffersAfterLayers) allocate(boot, b);
}

}  // namespace

std::uint16_t ai_wichmann_hill(BootImage& boot) { return ai_wichmann_hill_step(rng_state(boot)); }
// The last argument picks one of the two byte generators, which live in the same state block.
std::int8_t ai_byte_random_a(BootImage& boot) { return ai_byte_generator_step(rng_state(boot), 0); }
std::int8_t ai_byte_random_b(BootImage& boot) { return ai_byte_generator_step(rng_state(boot), 1); }
// The step gets the boot's own generator as a callback, so a draw here can also advance the
// sequence used outside the AI.
std::int32_t ai_random7(BootImage& boot) {
    return ai_random7_step(rng_state(boot), [&boot] { return boot.random(0xFFFF); });
}
std::int32_t ai_random_sum(BootImage& boot) {
    return ai_random_sum_step(rng_state(boot), [&boot] { return boot.random(0xFFFF); });
}

// Gives the AI buffers their start values on each boot that has a command array, whether the
// buffers are new or reused. It follows their pointer words without testing them, so they must
// have been allocated. Most blocks are cleared first and then get their few values other than
// zero, an order that must stay.
void ai_state_reset(BootImage& boot) {
    EeView ee = boot.ee();
    // Sine and cosine of j * a for j = -179..180, in 16.16 fixed point, through the game's own
    // single-precision routines so that both targets build the same tables. The boot runs in the
    // host's rounding (to nearest), not the EE's: rounded toward zero, j * a falls one float short
    // for some j and their entries come out one off.
    {
        const float a = ee.read_float(ai_boot_ee::kDegree);
        const std::uint32_t sine = ee.read32(ai_boot_ee::kSineTable);
        const std::uint32_t cosine = ee.read32(ai_boot_ee::kCosineTable);
        for (std::int32_t j = -179; j <= 180; ++j) {
            const float x = eefp::mulss(eefp::cvtsi2ss(j), a);
            // Angle j is stored at index j + 179: -179 is entry 0, 0 is entry 179 and 180 is entry
            // 359, which fills the 1440 bytes of each table.
            const auto at = static_cast<std::uint32_t>(j + 179) * 4;
            ee.write32(sine + at, static_cast<std::uint32_t>(f2i_sat(eefp::mulss(ee_sinf(x), 65536.0f))));
            ee.write32(cosine + at, static_cast<std::uint32_t>(f2i_sat(eefp::mulss(ee_cosf(x), 65536.0f))));
        }
    }
    ee.fill(ai_boot_ee::kGroupFlags, kGroups, 1);
    ee.write8(flow_ee::kEpilogueArgument, 0);
    ee.write8(squad_ee::kMissionStart, 1);

    const std::uint32_t jobs = ee.read32(world_ee::kPathJobs);
    // A path job takes 16 bytes, and only its byte 12 is set here; the other bytes keep what they
    // held.
    for (std::uint32_t j = 0; j < world_ee::kPathJobsSize / 16; ++j) ee.write8(jobs + 16 * j + 12, 0xFF);
    ee.fill(world_ee::kPathGlobals, world_ee::kPathGlobalsSize, 0);

    const std::uint32_t events = ee.read32(0x3A8540);
    ee.fill(events, kGroups * world_ee::kAiEventsBytesPerGroup, 0);
    const std::uint32_t items = ee.read32(squad_ee::kCommand6Table);
    for (std::uint32_t g = 0; g < kGroups; ++g) {
        // All 40 groups start without a current item. squad_equipment_setup later fills in the
        // three player squads when the route tables are loaded.
        ee.write16(items + 2 * g, 0xFFFF);
        const std::uint32_t row = events + g * static_cast<std::uint32_t>(world_ee::kAiEventsBytesPerGroup);
        // These two halfwords of the group's event row start at 0xFFFF and so must be written
        // after the fill above.
        ee.write16(row + 320, 0xFFFF);
        ee.write16(row + 322, 0xFFFF);
        // Walks the region list instead of naming each table, so a region marked PerGroup there is
        // reset here as well. The timer starts at 1 and the others at 0.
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
        // Byte 4 of the report lies between the cleared word and the 14 cleared bytes and keeps
        // its value.
        ee.write32(report, 0);
        ee.fill(report + 5, 14, 0);
    }

    const std::uint32_t squads = ee.read32(world_ee::kSquadAiArray);
    // Clears all 40 records at once, so the loops below have to write only the start values that
    // differ from zero.
    ee.fill(squads, kGroups * SquadAiRecord::kSize, 0);
    for (std::uint32_t c = 0; c < kGroups; ++c) {
        const std::uint32_t rec = squads + c * static_cast<std::uint32_t>(SquadAiRecord::kSize);
        for (std::uint32_t m = 0; m < SquadAiRecord::kMembers; ++m) {
            const std::uint32_t b = rec + m * static_cast<std::uint32_t>(SquadAiRecord::kMemberSize);
            for (std::uint32_t f : {0x2A4u, 0x2A6u, 0x220u, 0x222u}) ee.write16(b + f, 0xFFFF);
            ee.write16(b + 0x270, 3);
            for (const auto& [f, v] : kMemberStartBytes) ee.write8(b + f, v);
            // The 160 halfwords run from 0x008 up to 0x148 within the member block and so end
            // before the first field set above, at 0x1BB.
            for (std::uint32_t i = 0; i < 160; ++i) ee.write16(b + 0x008 + 2 * i, 9999);
        }
        const std::uint32_t tail = rec + SquadAiRecord::kTail;
        // This word is addressed from the tail, while the bytes after it use offsets from the
        // record's start.
        ee.write32(tail, 0x2000);
        for (const auto& [f, v] : kTailStartBytes) ee.write8(rec + f, v);
        ee.write8(rec + kSideCode, c < 3 ? 0 : c < 8 ? 1 : 2);
    }
    ee.fill(squad_ee::kReleaseBytes, 6, 0);
    // Only the bytes of the three player squads are cleared, not the whole buffer of 40.
    ee.fill(ee.read32(squad_ee::kPlayerProfileTable), 3, 0);
    ee.fill(ee.read32(0x3A8558), 160, 0);  // ai.awareness
    const std::uint32_t stats = ee.read32(0x3A854C);
    ee.fill(stats, 180, 0);
    // Written after the fill, which would otherwise set it back to zero.
    ee.write16(stats + 8, 2000);
}
// Loads the stage file's sections into the tables, then lets the player squads' pilots, suits and
// items replace their rows, and last adjusts the enemies' parameters. Later steps read what
// earlier ones stored, so the order matters. Each section is checked against the file's size
// before it is copied.
void ai_route_tables(BootImage& boot) {
    EeView ee = boot.ee();
    const StageAiFile f = stage_ai_file(boot);
    const std::uint32_t tx = ee.read32(ai_boot_ee::kGridTilesX), tz = ee.read32(ai_boot_ee::kGridTilesZ);
    // The sign is tested on the signed values, so a map with no tiles copies zero bytes from each
    // of the three layer sections.
    const std::uint32_t layer = static_cast<std::int32_t>(tx) > 0 && static_cast<std::int32_t>(tz) > 0 ? tx * tz : 0;

    ee.copy_bytes(ai_boot_ee::kSensorRanges, f.section(boot, 0x0C, kGroups * 12), kGroups * 12);
    ee.copy_bytes(ee.read32(ai_boot_ee::kGroupParams), f.section(boot, 0x10, kGroups * 4), kGroups * 4);
    ee.copy_bytes(ee.read32(ai_boot_ee::kMemberParams), f.section(boot, 0x14, kGroups * 12), kGroups * 12);
    // Has to be stored before squad_equipment_setup runs, which takes the stage condition from
    // this word.
    ee.write32(stage_ee::kAiWord, stage_condition_word(boot, f.section(boot, 0x00, 5)));
    ee.copy_bytes(ee.read32(kTileLayerWords[0]), f.section(boot, 0x04, layer), layer);
    ee.copy_bytes(ee.read32(kTileLayerWords[1]), f.section(boot, 0x08, layer), layer);
    ee.copy_bytes(ee.read32(kTileLayerWords[2]), f.section(boot, 0x20, layer), layer);

    // Route choices: a stored choice is the file's minus 1 (file 0: no route).
    const std::uint32_t choices = f.section(boot, 0x18, 4);
    std::int32_t rows = static_cast<std::int16_t>(ee.read16(choices));
    if (rows > static_cast<std::int32_t>(kGroups)) {
        boot_log_note(boot, "AI set-up: " + std::to_string(rows) +
                                " route-choice rows in the stage AI data; the route-choice table holds 40");
        // Cut before the count is stored, so that the count never promises more rows than the
        // table of 200 bytes holds.
        rows = kGroups;
    }
    ee.write16(ai_boot_ee::kRouteChoiceCount, static_cast<std::uint32_t>(rows));
    const std::uint32_t table = ee.read32(ai_boot_ee::kRouteChoices);
    if (rows > 0) {
        const std::uint32_t from = f.section(boot, 0x18, 4 + 5 * static_cast<std::uint32_t>(rows)) + 4;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(rows); ++i) {
            for (std::uint32_t c = 0; c < 4; ++c) {
                // A file value of 3 is stored as 2 and 0 as -1, while a value that is already
                // negative stays as it is. The fifth byte of the row is copied unchanged.
                const auto v = static_cast<std::int8_t>(ee.read8(from + 5 * i + c));
                ee.write8(table + 5 * i + c, static_cast<std::uint8_t>(v >= 0 ? v - 1 : v));
            }
            ee.write8(table + 5 * i + 4, ee.read8(from + 5 * i + 4));
        }
    }
    // Must come after the clock reset in ai_setup, because it may enable the clock. The end
    // position it returns is not needed here.
    mission_rules_setup(boot, f.section(boot, 0x1C, 4));
    squad_items_setup(boot);
    for (std::uint32_t j = 0; j < 3; ++j) squad_equipment_setup(boot, j);

    // Row 7 of the sensor ranges is cleared, whatever the file put there.
    ee.fill(ai_boot_ee::kSensorRanges + 12 * 7, 12, 0);
    const std::uint32_t params = ee.read32(ai_boot_ee::kMemberParams);
    // Limited to 40, the number of rows in the parameter table, even if the map has more groups.
    const std::int32_t groups = std::min<std::int32_t>(static_cast<std::int16_t>(ee.read16(world_ee::kGroupCount)), kGroups);
    for (std::int32_t g = 8; g < groups; ++g)
        for (std::uint32_t m = 0; m < 3; ++m)
            for (std::uint32_t l = 0; l < 4; ++l) {
                const std::uint32_t at = params + 12 * static_cast<std::uint32_t>(g) + 4 * m + l;
                // Adds one signed adjustment for each of the four parameters, the same for all
                // members of the groups from 8 on, and keeps the sum within 0 to 7: 6 + 3 becomes
                // 7 and 2 - 4 becomes 0.
                const std::int32_t v = static_cast<std::int8_t>(ee.read8(at)) +
                                       static_cast<std::int8_t>(ee.read8(ai_boot_ee::kEnemyParamBytes + l));
                ee.write8(at, static_cast<std::uint32_t>(std::clamp(v, 0, 7)));
            }
    ee.write16(ai_boot_ee::kChapterTwo, chapter_of_mission(boot) == 2 ? 1 : 0);
}

// A unit counts as live while the first halfword of its 60-byte aux record is positive as a signed
// value. Units are numbered three to a group, so member 1 of group 8 is unit 25.
static bool unit_live(const BootImage& boot, std::int32_t group, std::int32_t member) {
    const std::uint32_t aux = boot.read32(world_ee::kAuxArray);
    return static_cast<std::int16_t>(boot.read16(aux + 60 * static_cast<std::uint32_t>(3 * group + member))) > 0;
}

// Covers groups from `first` up to but not including `end`. It adds to the active count instead of
// starting anew, so the caller clears that first; the required count follows each step and stays
// untouched when no unit is live.
void count_live_units(BootImage& boot, std::int32_t first, std::int32_t end) {
    for (std::int32_t g = first; g < end; ++g)
        for (std::int32_t m = 0; m < 3; ++m)
            if (unit_live(boot, g, m)) {
                boot.write16(flow_ee::kMembersActive, boot.read16(flow_ee::kMembersActive) + 1u);
                boot.write16(flow_ee::kMembersRequired, boot.read16(flow_ee::kMembersActive));
            }
}

// Walks a list of tagged words and returns the address behind the last one read. Tag 1 is followed
// by the time limit and tag 2 by the objective type: the words 1, 300, 2, 5 give a limit of 300
// and type 5, and move p by 16 bytes. With another tag only that word is skipped and the value in
// memory stays.
std::uint32_t mission_rules_setup(BootImage& boot, std::uint32_t p) {
    const StageAiFile f = stage_ai_file(boot);
    if (f.word(boot, p) == 1) {
        boot.write32(flow_ee::kTimeLimit, f.word(boot, p + 4));
        p += 8;
    } else {
        p += 4;
    }
    if (f.word(boot, p) == 2) {
        boot.write16(flow_ee::kObjectiveType, f.word(boot, p + 4) & 0xFFFF);
        p += 8;
    } else {
        p += 4;
    }
    // Read back from memory, so a limit set earlier applies when the file gives none.
    const auto limit = static_cast<std::int32_t>(boot.read32(flow_ee::kTimeLimit));
    std::uint32_t hud = boot.read32(msgee::kHudFlags);
    if (limit < 1) {
        boot.write8(msgee::kClockEnabled, 0);
        hud &= ~(3u << 22);
    } else {
        // The limit is in seconds here: 300 becomes 30000 hundredths for the clock and 18000
        // frames, the same units as in reset_clock.
        boot.write32(msgee::kClockLimit, static_cast<std::uint32_t>(limit) * 100);
        boot.write8(msgee::kClockEnabled, 1);
        boot.write32(msgee::kClockFrames, static_cast<std::uint32_t>(limit) * 60);
        hud = (hud | 1u << 22) & ~(1u << 23);
    }
    boot.write32(msgee::kHudFlags, hud);
    // The counters must be cleared before the loops below, which build them up by reading and
    // adding 1.
    for (std::uint32_t w : {flow_ee::kMembersRequired, flow_ee::kObjectiveCount, flow_ee::kTargetMessage,
                            ai_boot_ee::kEnemyCountCopy})
        boot.write16(w, 0);
    const std::int32_t groups = static_cast<std::int16_t>(boot.read16(world_ee::kGroupCount));
    // Counts the live units of all groups from 8 on. all_enemies hands this number on, so the loop
    // has to run before the switch.
    for (std::int32_t g = 8; g < groups; ++g)
        for (std::int32_t m = 0; m < 3; ++m)
            if (unit_live(boot, g, m)) {
                boot.write16(flow_ee::kObjectiveCount, boot.read16(flow_ee::kObjectiveCount) + 1u);
                boot.write16(ai_boot_ee::kEnemyCountCopy, boot.read16(flow_ee::kObjectiveCount));
            }
    boot.write16(flow_ee::kTargetsActive, 0);
    boot.write16(flow_ee::kMembersActive, 0);
    const auto all_enemies = [&boot] {
        boot.write16(flow_ee::kTargetMessage, boot.read16(flow_ee::kObjectiveCount));
        boot.write16(flow_ee::kTargetsActive, boot.read16(flow_ee::kObjectiveCount));
    };
    // The type decides which units are counted: groups 3 to 6 for 3, 4 and 8, groups 0 to 6 for 5,
    // groups 0 to 2 for 9. Types 2, 6 and 7 go on reading the list at p to get named targets.
    switch (boot.read16(flow_ee::kObjectiveType)) {
        case 0:
        case 1:
            all_enemies();
            break;
        case 2:
        case 6:
        case 7:
            p = objective_targets_load(boot, p);
            break;
        case 3:
        case 4:
            count_live_units(boot, 3, 7);
            break;
        case 5:
            count_live_units(boot, 0, 7);
            break;
        case 8:
            count_live_units(boot, 3, 7);
            all_enemies();
            break;
        case 9:
            boot.write16(flow_ee::kMembersRequired, 0);
            count_live_units(boot, 0, 3);
            break;
        default:
            break;
    }
    return p;
}

// Continues the tagged list where mission_rules_setup stopped: two words with tag 10 for the
// counts, then one entry with tag 11 for each target. The list is filled completely first and the
// active targets are counted in a second pass.
std::uint32_t objective_targets_load(BootImage& boot, std::uint32_t p) {
    const StageAiFile f = stage_ai_file(boot);
    for (std::uint32_t w : {flow_ee::kTargetCount, flow_ee::kTargetsRequired}) {
        if (f.word(boot, p) == 10) {
            boot.write16(w, f.word(boot, p + 4) & 0xFFFF);
            p += 8;
        } else {
            p += 4;
        }
    }
    std::int32_t count = static_cast<std::int16_t>(boot.read16(flow_ee::kTargetCount));
    if (count > kTargets) {
        boot_log_note(boot, "AI set-up: " + std::to_string(count) +
                                " objective targets in the stage AI data; the target list holds 8");
        count = kTargets;
        // The stored count is cut as well, so that it agrees with the eight entries of the list.
        boot.write16(flow_ee::kTargetCount, kTargets);
    }
    for (std::int32_t t = 0; t < count; ++t) {
        if (f.word(boot, p) == 11) {
            const std::uint32_t at = flow_ee::kTargetList + 2 * static_cast<std::uint32_t>(t);
            // Group and member are words in the file but single bytes in the list, so 0xFFFFFFFF
            // becomes 0xFF.
            boot.write8(at, f.word(boot, p + 4) & 0xFF);
            boot.write8(at + 1, f.word(boot, p + 8) & 0xFF);
            p += 12;
        } else {
            p += 4;
        }
    }
    // Unused entries read as group -1. The max keeps a negative count from starting the loop
    // before the list.
    for (std::int32_t t = std::max(count, 0); t < kTargets; ++t)
        boot.write16(flow_ee::kTargetList + 2 * static_cast<std::uint32_t>(t), 0xFFFF);
    for (std::int32_t t = 0; t < count; ++t) {
        const std::uint32_t at = flow_ee::kTargetList + 2 * static_cast<std::uint32_t>(t);
        const auto group = static_cast<std::int8_t>(boot.read8(at));
        // A negative group ends the counting, so later targets are not looked at; the targets
        // counted up to then stay, while both member counts go to zero.
        if (group < 0) {
            boot.write16(flow_ee::kMembersRequired, 0);
            boot.write16(flow_ee::kMembersActive, 0);
            break;
        }
        const std::uint32_t a = boot.read16(flow_ee::kTargetsActive);
        // Member 0xFF names the whole group, of which only live units count: with 2 targets active
        // so far and three live members, the count becomes 5. A single named member adds 1 without
        // a look at whether the unit is live.
        if (boot.read8(at + 1) == 0xFF) {
            std::uint32_t live = 0;
            for (std::int32_t m = 0; m < 3; ++m)
                if (unit_live(boot, group, m)) boot.write16(flow_ee::kTargetMessage, a + ++live);
            boot.write16(flow_ee::kTargetsActive, a + live);
        } else {
            boot.write16(flow_ee::kTargetMessage, a + 1);
            boot.write16(flow_ee::kTargetsActive, a + 1);
        }
    }
    return p;
}

// Runs the whole set-up in the order its parts depend on: the grid gives the tile counts for the
// buffers, the buffers must exist before the reset, and the stage file's tables go over the reset
// values.
void ai_setup(BootImage& boot) {
    boot.ee().fill(ai_boot_ee::kSavedTriggerFlags, ai_boot_ee::kSavedTriggerFlagsSize, 0);
    build_grid(boot);
    boot.write16(ai_boot_ee::kPathStatus, 0);
    // Without a command array only the grid is built; the clock, the generators and the AI tables
    // are left as they are.
    if (boot.read32(world_ee::kCommandArray) == 0) {
        boot.write8(ai_boot_ee::kBuffersNew, 0);
        return;
    }
    reset_clock(boot);
    seed_ai_random(boot);
    reset_stage_state(boot);
    // One pointer stands for all buffers of allocate_ai_buffers, since they are made together.
    if (boot.read32(world_ee::kSquadAiArray) == 0) {
        allocate_ai_buffers(boot, static_cast<std::int32_t>(boot.read32(ai_boot_ee::kGridTilesX)),
                            static_cast<std::int32_t>(boot.read32(ai_boot_ee::kGridTilesZ)));
        boot.write8(ai_boot_ee::kBuffersNew, 1);
    }
    ai_state_reset(boot);
    // The stage tables are loaded only when the flag is set. With reused buffers they keep their
    // former contents, except for what ai_state_reset has just overwritten.
    if (boot.read8(ai_boot_ee::kBuffersNew) != 0) ai_route_tables(boot);
    squad_setup(boot);
    boot.write8(flow_ee::kResultIndex, 0xFF);
    boot.write8(flow_ee::kResultBuffer, 0);
    // Lowered only at the end, so that the next boot does not load the tables again unless it
    // allocates new buffers.
    boot.write8(ai_boot_ee::kBuffersNew, 0);
    char line[96];
    std::snprintf(line, sizeof line, "AI: squads 0x%08X, routes 0x%08X, grid %dx%d (FUN_0014a6d8)",
                  boot.read32(world_ee::kSquadAiArray), boot.read32(world_ee::kRouteTable),
                  static_cast<int>(boot.read32(world_ee::kPassGridStride)),
                  static_cast<int>(boot.read32(world_ee::kGridRows)));
    boot_log_line(boot, line);
}

}  // namespace mr
