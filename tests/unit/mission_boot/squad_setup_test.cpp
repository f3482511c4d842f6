// The squad set-up at boot: route choice, placement on route points and formation cells with the
// start headings, wait, preferred sensor, parameters, parking and the voice variant.
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "tests/unit/mission_boot/ai_boot_rig.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

// Named: the unity build joins the test files of this folder.
namespace squad_setup_test {

using mr::test::AiBoot;
using mr::test::RoutePointSpec;
using mr::test::StageRouteFileBuilder;
using mr::test::straight_route;

// kSquads, kCommands and kRouteIndex are words that hold an array's address and must be read
// first; the other three are the addresses of the data itself.
constexpr std::uint32_t kSquads = 0x3A84C8;
constexpr std::uint32_t kCommands = 0x3A897C;
constexpr std::uint32_t kRouteIndex = 0x3A8690;
constexpr std::uint32_t kWaitTable = 0x308870;
constexpr std::uint32_t kFormation = 0x30BAF0;
constexpr std::uint32_t kCurrentRoutePoint = 0x30BED0;

// Machine reads are unsigned, so fields that can hold -1 or a negative direction are narrowed to
// their signed width first: 0xFFFF becomes -1, not 65535.
std::int32_t s16(const mr::BootImage& b, std::uint32_t a) { return static_cast<std::int16_t>(b.read16(a)); }
std::int32_t s8(const mr::BootImage& b, std::uint32_t a) { return static_cast<std::int8_t>(b.read8(a)); }

// A squad record is 2916 bytes: three members of 720 bytes (2160 in all), then a tail. Offsets
// below 0x2D0 taken from the record itself therefore fall in member 0, the leader, and those from
// 0xB44 up fall in the tail.
std::uint32_t record(const mr::BootImage& b, std::uint32_t g) { return b.read32(kSquads) + 2916 * g; }
std::uint32_t member(const mr::BootImage& b, std::uint32_t g, std::uint32_t m) { return record(b, g) + 720 * m; }
// Commands are indexed by unit number across the squads, three to a squad: member 1 of group 4 is
// unit 13.
std::uint32_t command(const mr::BootImage& b, std::uint32_t unit) { return b.read32(kCommands) + 32 * unit; }

// The start cell of member m of group g and the same cell as the other fields hold it.
std::pair<std::int32_t, std::int32_t> cell(const mr::BootImage& b, std::uint32_t g, std::uint32_t m) {
    // The checks run inside this helper, so each call also proves that the copies agree. Member
    // positions are cell centres at 10 units to a cell, and the commands hold 16 times that: cell
    // 30 gives 305 and 4880, and the unplaced cell -1 gives -5 and -80.
    const std::uint32_t at = member(b, g, m);
    const std::int32_t x = s16(b, at + 0x160), z = s16(b, at + 0x162);
    EXPECT_EQ(s16(b, at + 0x250), x);
    EXPECT_EQ(s16(b, at + 0x252), z);
    for (std::uint32_t f : {0x000u, 0x22Cu}) EXPECT_EQ(static_cast<std::int32_t>(b.read32(at + f)), x * 10 + 5);
    for (std::uint32_t f : {0x004u, 0x230u}) EXPECT_EQ(static_cast<std::int32_t>(b.read32(at + f)), z * 10 + 5);
    const std::uint32_t c = command(b, 3 * g + m);
    EXPECT_EQ(static_cast<std::int32_t>(b.read32(c + 0x18)), x * 160 + 80);
    EXPECT_EQ(static_cast<std::int32_t>(b.read32(c + 0x1C)), z * 160 + 80);
    return {x, z};
}
using Cell = std::pair<std::int32_t, std::int32_t>;

void set_point(mr::BootImage& b, std::uint32_t at, const RoutePointSpec& p) {
    const auto bytes = p.bytes();
    mr::test::put_bytes(b, at, bytes);
}

// Four stage routes of three points, route i from (20 + 10 i, 30 + i).
StageRouteFileBuilder four_routes() {
    StageRouteFileBuilder f;
    // No two routes share a first point, so the leader's cell tells which route was taken: route 3
    // starts at (50, 33).
    for (int i = 0; i < 4; ++i) f.add_route(straight_route(static_cast<std::int16_t>(20 + 10 * i), static_cast<std::int16_t>(30 + i), 3));
    return f;
}

TEST(SquadSetup, RowWithOneRouteGivesItWhateverTheDraw) {
    AiBoot a(four_routes());
    a.route_descriptor.routes = {0, 1, 2, 3};
    // Stored minus 1: row 0 is (3, -1, -1, -1); row 1 has four negative choices.
    a.ai.route_choices = {{4, 0, 0, 0, 0}, {0xFE, 0xFD, 0xFC, 0xFB, 0}};
    a.groups(2);
    a.map(20, 14);
    // ai_setup already runs the squad set-up once and leaves the arrays in place. The loop then
    // repeats squad_setup alone, each time from a known generator state.
    mr::ai_setup(a.b);
    for (std::int16_t seed = 0; seed < 8; ++seed) {
        a.set_rng(static_cast<std::int16_t>(1000 + 37 * seed), static_cast<std::int16_t>(2000 - 11 * seed), 3000, 
                  static_cast<std::uint8_t>(seed * 29), static_cast<std::uint8_t>(seed * 13));
        a.b.write32(0x3A85FA + 2, static_cast<std::uint32_t>(seed & 3));
        // The draws are rehearsed first: the groups draw in order, so the second draw belongs to
        // group 1. Restoring the saved state makes squad_setup draw the same numbers.
        const AiBoot::RngState before = a.save_rng();
        mr::ai_random7(a.b);
        const std::int32_t second = mr::ai_random7(a.b) & 3;
        a.restore_rng(before);
        mr::squad_setup(a.b);
        EXPECT_EQ(s8(a.b, a.b.read32(kRouteIndex)), 3) << seed;
        EXPECT_EQ(cell(a.b, 0, 0), Cell(50, 33)) << seed;
        // A row of four negative choices gives the first one tried.
        EXPECT_EQ(s8(a.b, a.b.read32(kRouteIndex) + 1), -2 - second) << seed;
        EXPECT_EQ(s8(a.b, a.b.read32(kRouteIndex) + 2), -1);  // past the rows
    }
}

// A drawn choice that is empty passes to the next choice of the row (3 comes round to 0).
TEST(SquadSetup, AnEmptyDrawnChoiceTakesTheNextOne) {
    // Choices 1 and 3 are the empty ones, so only an odd draw exercises the step to the next
    // choice. The flag makes the test fail if no seed gives one.
    bool odd = false;
    for (std::int16_t seed = 0; seed < 8; ++seed) {
        AiBoot a(four_routes());
        a.route_descriptor.routes = {0, 1, 2, 3};
        // Stored minus 1: (1, -1, 2, -1).
        a.ai.route_choices = {{2, 0, 3, 0, 0}};
        a.groups(1);
        a.map(20, 14);
        mr::ai_setup(a.b);
        a.set_rng(static_cast<std::int16_t>(500 + 91 * seed), static_cast<std::int16_t>(700 + 13 * seed), 900,
                  static_cast<std::uint8_t>(seed * 37), static_cast<std::uint8_t>(seed * 11));
        a.b.write32(0x3A85FA + 2, static_cast<std::uint32_t>(seed & 3));
        const AiBoot::RngState before = a.save_rng();
        const std::int32_t first = mr::ai_random7(a.b) & 3;
        a.restore_rng(before);
        mr::squad_setup(a.b);
        odd = odd || (first & 1) != 0;
        const std::int32_t expected[4] = {1, 2, 2, 1};  // 0: 1; 1: empty, on to 2; 2: 2; 3: empty, round to 1
        EXPECT_EQ(s8(a.b, a.b.read32(kRouteIndex)), expected[first]) << seed << " drew " << first;
    }
    EXPECT_TRUE(odd) << "no draw fell on an empty choice";
}

TEST(SquadSetup, GroupWithoutRouteStartsAtTheDefaultPoint) {
    AiBoot a;
    a.groups(4);
    a.map(20, 14);
    // The fields in order are x, z, direction, wait index, two further values, mode and a last
    // value. All eight differ, so a field copied to the wrong place is noticed.
    set_point(a.b, mr::stage_route_ee::kDefaultPoint, {30, 40, 3, 0, 7, 8, 2, 4});
    // Formation row of direction 3: both members' first candidates are free cells.
    const std::uint32_t row = kFormation + 32 * 11;
    a.b.write8(row, 1);        // member 1: (+1, 0)
    a.b.write8(row + 16 + 1, 1);  // member 2: (0, +1)
    // Neither 0x02 nor 0x40 blocks a cell, so both members must still be placed here.
    a.set_layer_byte(31, 40, 0x02);
    a.set_layer_byte(30, 41, 0x40);
    mr::ai_setup(a.b);
    EXPECT_EQ(s8(a.b, a.b.read32(kRouteIndex) + 3), -1);
    EXPECT_EQ(cell(a.b, 3, 0), Cell(30, 40));
    EXPECT_EQ(cell(a.b, 3, 1), Cell(31, 40));
    EXPECT_EQ(cell(a.b, 3, 2), Cell(30, 41));
    for (std::uint32_t m = 0; m < 3; ++m) {
        EXPECT_EQ(a.b.read8(member(a.b, 3, m) + 0x1B2), 3u);
        EXPECT_EQ(a.b.read8(member(a.b, 3, m) + 0x1B3), 3u);
        EXPECT_EQ(s16(a.b, command(a.b, 9 + m) + 0x14), 67);  // 3 * 180 / 8
        EXPECT_EQ(s16(a.b, command(a.b, 9 + m) + 0x12), 1);
    }
    const std::uint32_t rec = record(a.b, 3);
    EXPECT_EQ(s16(a.b, rec + 0x2A8), 67);
    EXPECT_EQ(a.b.read8(rec + 0xB4F), 7u);
    EXPECT_EQ(a.b.read8(rec + 0xB4E), 8u);
    EXPECT_EQ(a.b.read8(rec + 0xB4B), 2u);
    // The point's last value is kept with 6 added: 4 gives 10 here, and 1 gives 7 in the spread
    // test.
    EXPECT_EQ(a.b.read8(rec + 0xB5D), 10u);
    // Mode 2 is not 5: the leader keeps the route cell and direction.
    EXPECT_EQ(s16(a.b, rec + 0x278), 30);
    EXPECT_EQ(s16(a.b, rec + 0x27A), 40);
    EXPECT_EQ(a.b.read8(rec + 0x280), 3u);
    EXPECT_EQ(a.b.read8(rec + 0xB4A), 0u);
    // There is one halfword per group, so +6 is group 3.
    EXPECT_EQ(s16(a.b, kCurrentRoutePoint + 6), 1);
}

TEST(SquadSetup, DefaultPointWithoutPositionGivesCell999AndARandomHeading) {
    for (std::uint8_t rotation = 0; rotation < 5; ++rotation) {
        AiBoot a;
        a.groups(4);
        a.map(20, 14);
        mr::ai_setup(a.b);
        // The point is changed after ai_setup, so only the repeated squad_setup sees it.
        set_point(a.b, mr::stage_route_ee::kDefaultPoint, {-1, -1, -6, 0, 0, 0, 5, 0});
        a.set_rng(4321, 1234, 2222, 0x35, 0x9A);
        a.b.write8(0x3A85FA, rotation);
        const AiBoot::RngState before = a.save_rng();
        std::vector<std::int32_t> o;
        // Each group without a position draws one sum, in group order, and taking 7 off makes it a
        // direction.
        for (int g = 0; g < 4; ++g) o.push_back(mr::ai_random_sum(a.b) - 7);
        a.restore_rng(before);
        mr::squad_setup(a.b);
        for (std::uint32_t g = 0; g < 4; ++g) {
            EXPECT_EQ(cell(a.b, g, 0), Cell(999, 999)) << int{rotation} << " " << g;
            // Outside the inner grid: no formation cells.
            EXPECT_EQ(cell(a.b, g, 1), Cell(-1, -1));
            EXPECT_EQ(cell(a.b, g, 2), Cell(-1, -1));
            for (std::uint32_t m = 0; m < 3; ++m) {
                EXPECT_EQ(s8(a.b, member(a.b, g, m) + 0x1B2), o[g]) << int{rotation} << " " << g;
                // The division drops the fraction toward zero: direction -7 gives -1260 / 8 =
                // -157.
                EXPECT_EQ(s16(a.b, command(a.b, 3 * g + m) + 0x14), o[g] * 180 / 8);
            }
            // The record keeps the angle of the point's direction, -6 * 180 / 8 = -135, while the
            // members and commands use the drawn one.
            EXPECT_EQ(s16(a.b, record(a.b, g) + 0x2A8), -135);  // the point's own direction, truncated
        }
        // A rotation outside 0..3 gives -7 and steps on.
        if (rotation == 4) {
            EXPECT_EQ(o[0], -7);
        }
        // Four groups step the rotation four times within 0..3, so a start of 1 comes back to 1
        // and the outside start 4 ends at 0.
        EXPECT_EQ(a.b.read8(0x3A85FA), static_cast<std::uint32_t>((rotation + 4) & 3));
    }
}

// A first point of mode 5 spreads the squad: member m takes point m of the route instead of a
// formation cell. This route has only two points, so member 2 falls to the default point.
TEST(SquadSetup, SpreadModeWalksTheRouteAndRunsOntoTheDefaultPoint) {
    StageRouteFileBuilder f;
    f.add_route({{40, 50, 1, 0, 0, 0, 5, 0}, {44, 52, 2, 0, 1, 2, 3, 9}});
    AiBoot a(f);
    // The ones in row 3 stand for route 0, while the zero rows leave groups 0 to 2 without a
    // route.
    a.ai.route_choices = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}};
    a.groups(4);
    a.map(20, 14);
    set_point(a.b, mr::stage_route_ee::kDefaultPoint, {77, 88, 5, 0, 6, 6, 4, 1});
    mr::ai_setup(a.b);
    EXPECT_EQ(cell(a.b, 3, 0), Cell(40, 50));
    EXPECT_EQ(cell(a.b, 3, 1), Cell(44, 52));
    EXPECT_EQ(cell(a.b, 3, 2), Cell(77, 88));  // point 2 lies past the route's end
    // Each member takes the direction of the point after its own; the commands the one before.
    const std::int32_t direction[] = {2, 5, 5};
    const std::int32_t heading[] = {22, 45, 112};
    for (std::uint32_t m = 0; m < 3; ++m) {
        EXPECT_EQ(s8(a.b, member(a.b, 3, m) + 0x1B2), direction[m]) << m;
        EXPECT_EQ(s16(a.b, command(a.b, 9 + m) + 0x14), heading[m]) << m;
    }
    const std::uint32_t rec = record(a.b, 3);
    EXPECT_EQ(a.b.read8(rec + 0xB4A), 1u);
    EXPECT_EQ(a.b.read8(rec + 0xB4B), 4u);  // the last point read: the default one
    // The leader's route cell follows the last point read, not the cell (40, 50) where the leader
    // stands; that point's mode 4 lets it be written.
    EXPECT_EQ(s16(a.b, rec + 0x278), 77);
    EXPECT_EQ(s16(a.b, rec + 0x27A), 88);
    EXPECT_EQ(a.b.read8(rec + 0xB5D), 7u);
    // The record's angle still comes from the first point, direction 1.
    EXPECT_EQ(s16(a.b, rec + 0x2A8), 22);
}

// A wait index from 1 to 9 picks entry index - 1 of the table; 0 and 10 give no wait. An entry of
// 1 asks for a drawn wait of 10, 20, 30 or 40. The entry 65535 must come back whole, so the wait
// is unsigned.
TEST(SquadSetup, WaitFromTheWaitTable) {
    struct Case {
        std::uint8_t index;
        std::uint16_t table;  // wait table entry index - 1
        std::int32_t wait;    // -1: no wait; 0: drawn
    };
    const Case cases[] = {{0, 600, -1}, {2, 1200, 1200}, {9, 65535, 0xFFFF}, {10, 600, -1}, {4, 1, 0}};
    for (const Case& c : cases) {
        std::set<std::int32_t> drawn;
        // Only the drawn case needs several seeds; the others have one fixed answer.
        for (int seed = 0; seed < (c.wait == 0 ? 12 : 1); ++seed) {
            AiBoot a;
            a.groups(4);
            a.map(20, 14);
            mr::ai_setup(a.b);
            set_point(a.b, mr::stage_route_ee::kDefaultPoint, {30, 40, 0, c.index, 0, 0, 5, 0});
            // The entries run from 600 to 5400, all different, so a neighbour read by mistake is
            // noticed. The tested entry is then set only when the index is in range.
            for (std::uint32_t i = 0; i < 9; ++i) a.b.write16(kWaitTable + 2 * i, 600 * (i + 1));
            if (c.index >= 1 && c.index <= 9) a.b.write16(kWaitTable + 2 * (c.index - 1u), c.table);
            a.set_rng(static_cast<std::int16_t>(100 + 77 * seed), 999, static_cast<std::int16_t>(5 + seed), 3,
                      static_cast<std::uint8_t>(seed * 31));
            a.b.write32(0x3A85FA + 2, static_cast<std::uint32_t>(seed & 3));
            const AiBoot::RngState before = a.save_rng();
            std::vector<std::int32_t> expected;
            for (int g = 0; g < 4; ++g) expected.push_back(((mr::ai_random7(a.b) & 3) + 1) * 10);
            a.restore_rng(before);
            // The marker shows that a squad without a wait leaves this halfword alone instead of
            // clearing it.
            for (std::uint32_t g = 0; g < 4; ++g) a.b.write16(record(a.b, g) + 0xB44, 0x4444);
            mr::squad_setup(a.b);
            for (std::uint32_t g = 0; g < 4; ++g) {
                const std::uint32_t rec = record(a.b, g);
                EXPECT_EQ(a.b.read8(rec + 0xB4A), c.wait == -1 ? 0u : 1u) << int{c.index};
                const std::int32_t want = c.wait == -1 ? 0x4444 : c.wait == 0 ? expected[g] : c.wait;
                EXPECT_EQ(static_cast<std::int32_t>(a.b.read16(rec + 0xB44)), want) << int{c.index} << " " << g;
                if (c.wait == 0) drawn.insert(want);
            }
        }
        for (std::int32_t w : drawn) EXPECT_TRUE(w == 10 || w == 20 || w == 30 || w == 40) << w;
        if (c.wait == 0) {
            // Three of the four possible waits must turn up, so a constant result cannot pass.
            EXPECT_GE(drawn.size(), 3u);
        }
    }
}

// Each bound is tested on both of its sides: 9 and 10, 188 and 189 in x, 9 and 10, 128 and 129 in
// z. The map has 200 x 140 cells, so the inner grid leaves out 10 cells at the low edges and 11 at
// the high ones.
TEST(SquadSetup, FormationCellsOnlyInsideTheInnerGrid) {
    struct Case {
        std::int16_t x, z;
        bool inside;
        bool all_blocked;
    };
    // The 20 x 14 map's bounds: 10 <= x < 189, 10 <= z < 129.
    const Case cases[] = {{9, 50, false, false},  {10, 50, true, false},  {188, 50, true, false},
                          {189, 50, false, false}, {60, 9, false, false},  {60, 10, true, false},
                          {60, 128, true, false},  {60, 129, false, false}, {60, 60, true, true}};
    for (const Case& c : cases) {
        AiBoot a;
        a.groups(4);
        a.map(20, 14);
        set_point(a.b, mr::stage_route_ee::kDefaultPoint, {c.x, c.z, 0, 0, 0, 0, 5, 0});
        // Direction 0: row 8. Member 1 tries (+1, 0), (+2, 0), (0, +1); member 2 tries (+1, +1).
        const std::uint32_t row = kFormation + 32 * 8;
        // These are (x, z) steps. The first two lead to cells blocked by 0x01 and 0x20, so member
        // 1 must go on to the third. The other pairs repeat the third, so blocking that cell
        // leaves no candidate.
        const std::int8_t slot1[] = {1, 0, 2, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
        for (std::uint32_t i = 0; i < 16; ++i) a.b.write8(row + i, static_cast<std::uint8_t>(slot1[i]));
        for (std::uint32_t i = 0; i < 8; ++i) {
            a.b.write8(row + 16 + 2 * i, 1);
            a.b.write8(row + 16 + 2 * i + 1, 1);
        }
        const auto in_map = [](int cx, int cz) { return cx >= 0 && cx < 200 && cz >= 0 && cz < 140; };
        const auto mark = [&](int cx, int cz, std::uint8_t v) {
            if (in_map(cx, cz)) a.set_layer_byte(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cz), v);
        };
        mark(c.x + 1, c.z, 0x01);
        mark(c.x + 2, c.z, 0x20);
        mark(c.x, c.z + 1, c.all_blocked ? 0x21 : 0x00);
        // 0x12 is not zero but has neither of the blocking bits 0x01 and 0x20, so the cell is
        // free: the check is on bits, not on the whole byte.
        mark(c.x + 1, c.z + 1, c.all_blocked ? 0x01 : 0x12);
        mr::ai_setup(a.b);
        const std::string at = std::to_string(c.x) + "," + std::to_string(c.z);
        EXPECT_EQ(cell(a.b, 3, 0), Cell(c.x, c.z)) << at;
        // Members 1 and 2 get (-1, -1) both when the leader is outside the inner grid and when
        // their candidates are all blocked; the leader keeps the point's cell regardless.
        const bool placed = c.inside && !c.all_blocked;
        EXPECT_EQ(cell(a.b, 3, 1), placed ? Cell(c.x, c.z + 1) : Cell(-1, -1)) << at;
        EXPECT_EQ(cell(a.b, 3, 2), placed ? Cell(c.x + 1, c.z + 1) : Cell(-1, -1)) << at;
    }
}

TEST(SquadSetup, SensorRangeByKind) {
    struct Case {
        std::int32_t kind;
        std::int16_t range;
        std::int32_t expected;
    };
    // Tile (0, 0): layer 0 holds 20, layer 1 holds 200; offsets -8 (kind 2), 10 (kind 5), 4 (kind 3);
    // member strength 32 after the set-up.
    const Case cases[] = {
        {2, 300, 271},   // f = 128 - (20 - 8) = 116; 300 * 116 / 128
        {2, -300, -271}, // toward zero
        {5, 300, 0},     // f = 128 - 210 < 1
        {3, 256, 216},   // f = 128 - 16 - 4 = 108
        {1, 77, 77},     {4, -5, -5},  {0, 9, 9},
    };
    for (const Case& c : cases) {
        AiBoot a;
        a.ai.layers[0] = {20};
        a.ai.layers[1] = {200};
        // 0xF8 counts as the signed value -8, which lowers kind 2's loss from 20 to 12.
        a.ai.condition = {0xF8, 10, 4, 0, 0};
        // A group's row holds six ranges, kinds 0 to 5, so group 5 starts at index 30.
        a.ai.sensor_ranges[6 * 5 + static_cast<std::size_t>(c.kind)] = c.range;
        a.groups(6);
        a.map(20, 14);
        mr::ai_setup(a.b);
        // Kinds 0, 1 and 4 return the stored range unchanged, even a negative one. Kinds 2, 3 and
        // 5 are scaled by f / 128 with the fraction dropped: 300 * 116 / 128 is 271.875 and gives
        // 271.
        EXPECT_EQ(mr::ai_sensor_range(a.b, 5, 0, c.kind), c.expected) << c.kind << " " << c.range;
    }
}

TEST(SquadSetup, PreferredSensorIsTheFirstLargest) {
    struct Case {
        std::array<std::int16_t, 4> ranges;  // kinds 2..5
        std::uint8_t kind;
    };
    // Kind 2 is the answer unless a later kind has a larger range above 0, which is why (-5, 0,
    // -1, 0) still gives 2. The scaled values are compared: kind 3's 100 counts as 87, so it loses
    // to 90 at kind 5 but wins the tie with 87 by coming first.
    const Case cases[] = {{{0, 0, 0, 0}, 2},     {{-5, 0, -1, 0}, 2},   {{100, 0, 0, 100}, 2}, {{0, 0, 100, 100}, 4},
                          {{0, 100, 101, 0}, 4}, {{0, 100, 0, 90}, 5}, {{0, 100, 0, 87}, 3},  {{0, 0, 0, 80}, 5}};
    for (const Case& c : cases) {
        AiBoot a;
        // f = 128 for kinds 2 and 5, 128 - 32 / 2 = 112 for kind 3 (100 gives 87).
        for (std::size_t k = 0; k < 4; ++k) a.ai.sensor_ranges[6 * 4 + 2 + k] = c.ranges[k];
        a.groups(5);
        a.map(20, 14);
        mr::ai_setup(a.b);
        EXPECT_EQ(a.b.read8(record(a.b, 4) + 0xB4D), c.kind) << c.ranges[0] << c.ranges[1] << c.ranges[2] << c.ranges[3];
    }
}

TEST(SquadSetup, ParametersAndStartValues) {
    AiBoot a;
    a.groups(5);
    // Group 4's member 1 (unit 13): parameter bytes; its second byte 3 with tail byte 0xB60 = 0.
    const std::uint8_t params[] = {6, 3, 1, 2};
    // There are four bytes to a unit and unit 13 is 3 * 4 + 1; the squad's own four bytes are
    // indexed by group.
    for (std::uint32_t i = 0; i < 4; ++i) a.ai.member_params[4 * 13 + i] = params[i];
    const std::uint8_t group[] = {1, 9, 4, 5};
    for (std::uint32_t i = 0; i < 4; ++i) a.ai.group_params[4 * 4 + i] = group[i];
    a.map(20, 14);
    set_point(a.b, mr::stage_route_ee::kDefaultPoint, {30, 40, 0, 0, 0, 0, 5, 0});
    // Byte offset 6 is entry 3 of each word table: the member's second parameter 3 gives 2 * 3,
    // and the zero tail byte adds nothing.
    a.b.write16(0x30BAB0 + 6, 0x1234);
    a.b.write16(0x30BA70 + 6, 0x5678);
    mr::ai_setup(a.b);
    const std::uint32_t m = member(a.b, 4, 1);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a.b.read8(m + 0x2C5 + i), params[i]);
    EXPECT_EQ(a.b.read16(m + 0x17E), 0x1234u);
    EXPECT_EQ(a.b.read16(m + 0x17C), 0x5678u);
    EXPECT_EQ(a.b.read16(m + 0x270), 3u);
    for (std::uint32_t f : {0x1B7u, 0x1B8u, 0x1B9u}) EXPECT_EQ(a.b.read8(m + f), 32u);
    const std::uint32_t rec = record(a.b, 4);
    // The four squad bytes do not lie side by side in the tail, so each needs its own offset.
    const std::uint32_t tail[] = {0xB51, 0xB54, 0xB5E, 0xB5F};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a.b.read8(rec + tail[i]), group[i]);
    // The default point's mode 5: the leader's route cell stays as the reset left it.
    EXPECT_EQ(a.b.read16(rec + 0x278), 0u);
    EXPECT_EQ(a.b.read8(rec + 0xB4B), 5u);
}

// The squad record's tail byte +0xB60 (set by equipment of kind 6) moves a member's start words
// 8 table entries on: row 2 * (member byte +0x2C6) + 16 * (tail byte +0xB60) of each word table.
TEST(SquadSetup, TheTailByteOfKindSixEquipmentPicksTheStartWordsRow) {
    AiBoot a;
    a.groups(2);
    // The player squads' member bytes come from their pilots' rows (pilot 0 here): +0x2C6 is 2.
    a.b.write8(0x30ABAC + 1, 2);
    a.b.write8(0x316CDB, 2);  // squad 0 uses item set 2, one item of kind 6, value 1
    // An item set is 10 bytes, so set 2 starts at 20. Filling it with 0xFF first leaves item 71 as
    // its only entry.
    a.b.ee().fill(0x316DB0 + 20, 10, 0xFF);
    a.b.write8(0x316DB0 + 20, 71);
    a.b.write8(0x30A6B0 + 4 * 71 + 1, 6);
    a.b.write16(0x30A6B0 + 4 * 71 + 2, 1);
    a.map(20, 14);
    for (std::uint32_t i = 0; i < 32; ++i) {
        // An entry holds its own index on top of the table's base value, so the word read back
        // names the entry that was picked.
        a.b.write16(0x30BAB0 + 2 * i, static_cast<std::uint16_t>(0x100 + i));
        a.b.write16(0x30BA70 + 2 * i, static_cast<std::uint16_t>(0x200 + i));
    }
    mr::ai_setup(a.b);
    const std::uint32_t m = member(a.b, 0, 1);
    // 2 * 2 + 16 * 1 = 20 bytes is entry 10, so the words are 0x10A and 0x20A; squad 1 stays on
    // entry 2.
    EXPECT_EQ(a.b.read16(m + 0x17E), 0x100u + 2 + 8);
    EXPECT_EQ(a.b.read16(m + 0x17C), 0x200u + 2 + 8);
    const std::uint32_t other = member(a.b, 1, 1);  // squad 1 has no such item
    EXPECT_EQ(a.b.read8(other + 0x2C6), 2u);
    EXPECT_EQ(a.b.read16(other + 0x17E), 0x100u + 2);
}

// An empty member is passed over alone, but a squad whose first unit is empty is not placed at
// all, even though its other two members still get status 2.
TEST(SquadSetup, EmptySlotsAreSkipped) {
    AiBoot a;
    a.groups(5, {10, 12});  // group 3 member 1; group 4 member 0
    a.map(20, 14);
    // The marker tells a route point word that was left alone from one set to 1.
    a.b.write16(kCurrentRoutePoint + 8, 0x55);
    mr::ai_setup(a.b);
    const std::uint8_t status[2][3] = {{2, 0, 2}, {0, 2, 2}};
    for (std::uint32_t g = 3; g < 5; ++g)
        for (std::uint32_t m = 0; m < 3; ++m) EXPECT_EQ(a.b.read8(member(a.b, g, m) + 0x2BE), status[g - 3][m]) << g << m;
    EXPECT_EQ(a.b.read16(command(a.b, 10) + 0x12), 0u);
    EXPECT_EQ(a.b.read16(command(a.b, 11) + 0x12), 1u);
    // Group 4 without its first unit: no positions, no commands, its route point word kept.
    for (std::uint32_t u = 12; u < 15; ++u) EXPECT_EQ(a.b.read16(command(a.b, u) + 0x12), 0u);
    EXPECT_EQ(a.b.read16(member(a.b, 4, 1) + 0x160), 0u);
    EXPECT_EQ(a.b.read16(kCurrentRoutePoint + 8), 0x55u);
    EXPECT_EQ(a.b.read16(kCurrentRoutePoint + 6), 1u);
}

// The array has room for 40 squads. With fewer, the record after the last one is parked; with 40
// there is no such record, and parking one would overwrite the next heap block.
TEST(SquadSetup, SpareUnitsAreParkedWithoutWritingPastTheArray) {
    for (const std::int16_t groups : {std::int16_t{0}, std::int16_t{7}, std::int16_t{39}, std::int16_t{40}}) {
        AiBoot a;
        a.groups(groups);
        a.map(20, 14);
        set_point(a.b, mr::stage_route_ee::kDefaultPoint, {30, 40, -3, 0, 0, 0, 5, 0});
        mr::ai_setup(a.b);
        // The heap block after the squad array (ai.awareness) keeps its header and its bytes.
        const std::uint32_t next = a.b.read32(kSquads) + 40 * 2916 + 16;
        ASSERT_EQ(a.b.read32(0x3A8558), next);
        EXPECT_EQ(mr::test::heap_tag(a.b, next), 105) << groups;
        EXPECT_EQ(mr::test::heap_size(a.b, next), 160u) << groups;
        EXPECT_EQ(mr::test::ee_bytes(a.b, next, 160), std::vector<std::uint8_t>(160, 0)) << groups;
        for (std::uint32_t j = 0; j < 3; ++j) {
            const std::uint32_t c = command(a.b, 21 + j);
            // Commands 21 to 23 are parked at each tested count. Both parked positions are cell
            // 9999: 9999 * 160 + 80 = 1599920 here and 9999 * 10 + 5 = 99995 in the member record.
            EXPECT_EQ(a.b.read32(c + 0x18), 1599920u);
            EXPECT_EQ(a.b.read32(c + 0x1C), 1599920u);
            EXPECT_EQ(a.b.read16(c + 0x12), 1u);
            if (groups == 40) continue;
            const std::uint32_t m = member(a.b, static_cast<std::uint32_t>(groups), j);
            for (std::uint32_t f : {0x000u, 0x22Cu, 0x004u, 0x230u}) EXPECT_EQ(a.b.read32(m + f), 99995u) << groups;
            // Parked members show the default point's direction -3 when there was a group to set
            // up, and 0 when there was none.
            EXPECT_EQ(s8(a.b, m + 0x1B2), groups == 0 ? 0 : -3) << groups;
            EXPECT_EQ(s8(a.b, m + 0x1B3), groups == 0 ? 0 : -3) << groups;
        }
    }
}

TEST(SquadSetup, ConditionBytesAndVoiceVariant) {
    struct Case {
        std::array<std::uint8_t, 3> pilots;
        std::uint16_t stage;
        std::uint32_t variant;
    };
    // A pilot 3 in second or third place gives variant 1, and so does stage 21 without one; stage
    // 20 does not.
    const Case cases[] = {{{0, 1, 2}, 4, 0}, {{0, 3, 2}, 4, 1}, {{0, 1, 3}, 4, 1}, {{0, 1, 2}, 21, 1}, {{4, 4, 4}, 20, 0}};
    for (const Case& c : cases) {
        AiBoot a;
        a.ai.condition = {0x12, 0x34, 0x56, 0xFF, 0xFF};
        a.b.write16(0x313E54, c.stage);
        a.groups(0);
        a.map(20, 14);
        // Starting from all ones shows that the whole word is written, not just its low part.
        a.b.write32(0x3A85DC, 0xFFFFFFFF);
        mr::ai_setup(a.b);
        // The pilots are written between the two calls, so the second squad_setup takes the
        // variant from them.
        for (std::uint32_t i = 0; i < 3; ++i) a.b.write8(0x3A8508 + i, c.pilots[i]);
        mr::squad_setup(a.b);
        EXPECT_EQ(a.b.read32(0x3A85DC), c.variant) << c.stage;  // all 32 bits
        // The last two bytes go in as 0xFF and keep five and three one bits; the first three pass
        // through whole.
        const std::uint8_t unpacked[] = {0x12, 0x34, 0x56, 0x1F, 7};
        for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(a.b.read8(0x3A84E4 + i), unpacked[i]) << i;
    }
}

TEST(SquadSetup, RouteEditsRunOnTheFilledRoutes) {
    AiBoot a(four_routes());
    a.route_descriptor.routes = {0, 1, 2, 3};
    // The value 3 stands for route 2, the one edited below.
    a.ai.route_choices = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {3, 3, 3, 3, 0}};
    a.groups(4);
    a.map(20, 14);
    std::vector<std::uint32_t> seen;
    mr::squad_setup_pc_routines().apply_route_edits = [&seen](mr::BootImage& b) {
        // Route 2's first point moves to (61, 62).
        const std::uint32_t row = b.read32(0x3A935C) + 32;
        seen.push_back(b.read16(row + 4));
        b.write16(b.read32(row), 61);
        b.write16(b.read32(row) + 2, 62);
    };
    mr::ai_setup(a.b);
    // The lambda refers to a local vector, so the shared routine entry is cleared before that
    // vector goes away.
    mr::squad_setup_pc_routines().apply_route_edits = nullptr;
    // A single entry of 3 means that the routine ran once and found the route already filled.
    EXPECT_EQ(seen, std::vector<std::uint32_t>{3});
    // Unedited, route 2 starts at (40, 32), so this cell shows that the edits come before
    // placement.
    EXPECT_EQ(cell(a.b, 3, 0), Cell(61, 62));
    EXPECT_FALSE(a.noted("apply_route_edits not installed: no route edits are applied"));

    AiBoot without;
    without.groups(1);
    without.map(20, 14);
    mr::ai_setup(without.b);
    // The second run must not repeat the note, which is expected once for the two set-ups.
    mr::ai_setup(without.b);
    EXPECT_EQ(std::count(without.log.notes.begin(), without.log.notes.end(),
                         "apply_route_edits not installed: no route edits are applied"),
              1);
}

}  // namespace squad_setup_test
