// The stage route files: the route index block, the fixed route areas with the player rows, the
// route table, the route point reader and the row copy; counts and entries held to their tables
// and to the file.
#include "game/mission/boot/stage_routes.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_route_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

// Named: the unity build joins the test files of this folder.
namespace stage_routes_test {

using mr::test::RouteDescriptorBuilder;
using mr::test::RoutePointSpec;
using mr::test::StageRouteFileBuilder;
using mr::test::straight_route;

constexpr std::uint32_t kRouteTableWord = 0x3A935C;
constexpr std::uint32_t kRouteIndexWord = 0x3A8690;
constexpr std::uint32_t kStageByte = 0x3A84D3;
constexpr std::uint32_t kOptionSlots = 0x377B80;
constexpr std::uint32_t kOptionRows = 0x37EC00;
constexpr std::uint32_t kPlayerRows = 0x377B50;
constexpr std::uint32_t kPlayerPoints = 0x3755D0;
constexpr std::uint32_t kLastStage = 0x3A91E8;
constexpr const char* kName = "stages/routes/stg05.dat";
constexpr std::uint32_t kStage = 5;

// A route file of `routes` with their descriptor, loaded by a machine whose route table and route
// index table are allocated, the stage byte set and the default point marked.
struct RouteRig {
    std::unique_ptr<mr::test::FrontEndMachine> machine;
    mr::BootLog log;
    mr::BootImage* b = nullptr;
    StageRouteFileBuilder file;
    RouteDescriptorBuilder descriptor;
    std::uint32_t size_add = 0;  // added to entry 1's size in the file's table

    // Routes i = 0..n-1 of `lengths[i]` points starting at (10 * (i + 1), 20 + i).
    explicit RouteRig(const std::vector<int>& lengths) {
        for (std::size_t i = 0; i < lengths.size(); ++i)
            descriptor.routes.push_back(file.add_route(
                straight_route(static_cast<std::int16_t>(10 * (i + 1)), static_cast<std::int16_t>(20 + i), lengths[i])));
    }
    mr::BootImage& boot() {
        if (!machine) {
            std::vector<std::uint8_t> bytes = file.bytes();
            if (size_add != 0) bytes[12] = static_cast<std::uint8_t>(bytes[12] + size_add);
            machine = std::make_unique<mr::test::FrontEndMachine>(
                mr::test::FrontEndData(), mr::test::CdaArchiveBuilder().add(kName, bytes));
            b = machine->boot.get();
            b->log_sink = &log;
            b->write32(kRouteTableWord, b->alloc_zeroed(1024, 16, 101));
            b->write32(kRouteIndexWord, b->alloc_zeroed(40, 16, 111));
            b->ee().fill(b->read32(kRouteIndexWord), 40, 0xFF);
            b->write8(kStageByte, kStage);
            b->write8(kLastStage, 0xFF);
            b->write16(mr::stage_route_ee::kDefaultPoint, 0x7777);
            b->write16(mr::stage_route_ee::kDefaultPoint + 2, 0x6666);
            mr::test::put_stage_routes(*b, kStage, kName, descriptor);
        }
        return *b;
    }
    std::uint32_t row(std::uint32_t i) { return boot().read32(kRouteTableWord) + 16 * i; }
    void set_route(std::int32_t group, std::int8_t route) {
        boot().write8(boot().read32(kRouteIndexWord) + static_cast<std::uint32_t>(group), static_cast<std::uint8_t>(route));
    }
    // The x, z of point n of group g as group_route_point gives it.
    std::pair<std::int16_t, std::int16_t> point(std::int32_t g, std::int32_t n) {
        const std::uint32_t dest = 0x4C3800;
        mr::group_route_point(boot(), dest, g, n);
        return {static_cast<std::int16_t>(boot().read16(dest)), static_cast<std::int16_t>(boot().read16(dest + 2))};
    }
    bool noted(const std::string& text) const { return std::count(log.notes.begin(), log.notes.end(), text) > 0; }
};

TEST(StageRoutes, IndexBlockRowsPointIntoTheLoadedFile) {
    RouteRig r({3, 1, 5});
    mr::BootImage& b = r.boot();
    const std::uint32_t block = mr::stage_unit_index_load(b, kStage);
    EXPECT_EQ(mr::test::heap_tag(b, block), 74);
    EXPECT_GE(mr::test::heap_size(b, block), 1288u);
    EXPECT_EQ(b.read16(block), 3u);
    const std::uint32_t file = b.read32(block + 0x504);
    ASSERT_NE(file, 0u);
    const int lengths[] = {3, 1, 5};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t a = b.read32(block + 4 + 4 * i);
        EXPECT_EQ(a, file + b.read32(file + 8 * i)) << i;
        EXPECT_EQ(b.read32(block + 0x104 + 16 * i), a);
        EXPECT_EQ(b.read16(block + 0x104 + 16 * i + 4), static_cast<std::uint32_t>(lengths[i]));
        EXPECT_EQ(b.read16(block + 0x104 + 16 * i + 8), static_cast<std::uint32_t>(lengths[i]));
        EXPECT_EQ(b.read16(a), 10 * (i + 1));  // its first point
    }
    EXPECT_EQ(b.read32(block + 4 + 4 * 3), 0u);
}

TEST(StageRoutes, NoRoutesGivesTheDefaultPointToEveryGroup) {
    RouteRig r({4});
    r.descriptor.count = 0;
    mr::BootImage& b = r.boot();
    r.set_route(0, 0);
    r.set_route(1, 2);
    mr::stage_routes_fill(b);
    const std::uint32_t block = b.read32(0x3A9358);
    EXPECT_EQ(b.read16(block), 0u);
    // Player squads with a route take their player row; the others keep the zeros.
    for (std::uint32_t i = 3; i < 64; ++i) ASSERT_EQ(b.read32(r.row(i)), 0u) << i;
    for (std::int32_t g : {3, 10, 39}) {
        for (std::int32_t n : {0, 1, 7}) EXPECT_EQ(r.point(g, n), std::make_pair(std::int16_t{0x7777}, std::int16_t{0x6666}));
    }
}

TEST(StageRoutes, RouteTableTakesTheStageRoutesAndThePlayerRows) {
    RouteRig r({3, 4, 2, 6});
    r.descriptor.options = {1, -1, -1, -1, 2, -1, -1, -1, 3};
    mr::BootImage& b = r.boot();
    r.set_route(0, 0);   // player squad 0: its player row
    r.set_route(1, -1);  // player squad 1 without route: the stage's row stays
    r.set_route(2, 2);
    r.set_route(5, 3);
    mr::stage_routes_fill(b);
    // Row 0 is player squad 0's: its buffer, area 0 slot 0's route (route 1, 4 points).
    EXPECT_EQ(b.read32(r.row(0)), kPlayerPoints);
    EXPECT_EQ(b.read16(r.row(0) + 4), 4u);
    EXPECT_EQ(b.read16(r.row(0) + 8), 200u);
    const std::uint32_t block = b.read32(0x3A9358);
    EXPECT_EQ(b.read32(r.row(1)), b.read32(block + 0x104 + 16));
    EXPECT_EQ(b.read16(r.row(1) + 4), 4u);
    EXPECT_EQ(b.read16(r.row(1) + 8), 0u);  // the capacity is not copied for stage rows
    EXPECT_EQ(b.read32(r.row(2)), kPlayerPoints + 2 * 0xC80);
    EXPECT_EQ(b.read16(r.row(2) + 4), 6u);  // area 2 slot 2: route 3
    EXPECT_EQ(b.read32(r.row(3)), b.read32(block + 0x104 + 48));
    EXPECT_EQ(b.read16(r.row(3) + 4), 6u);
    EXPECT_EQ(r.point(0, 3), std::make_pair(std::int16_t{23}, std::int16_t{21}));
    EXPECT_EQ(r.point(5, 5), std::make_pair(std::int16_t{45}, std::int16_t{23}));
    EXPECT_EQ(r.point(5, 6), std::make_pair(std::int16_t{0x7777}, std::int16_t{0x6666}));  // n == count
    EXPECT_EQ(r.point(1, 0), std::make_pair(std::int16_t{0x7777}, std::int16_t{0x6666}));  // no route
}

TEST(StageRoutes, OptionChoicesAreClampedIntoTheRoutesAndCounted) {
    RouteRig r({2, 3, 4});
    // Area 0: a choice past the last route, none, route 1; area 1: none at all; area 2: 0, 2, -5.
    r.descriptor.options = {9, -1, 1, -1, -1, -1, 0, 2, -5};
    mr::BootImage& b = r.boot();
    mr::stage_unit_data_load(b, kStage);
    struct Slot {
        std::uint32_t slot;
        std::uint32_t points;
        std::int16_t x0;
    };
    const Slot slots[] = {{0, 4, 30}, {1, 2, 10}, {2, 3, 20}, {3, 2, 10}, {6, 2, 10}, {7, 4, 30}, {8, 2, 10}};
    for (const Slot& s : slots) {
        const std::uint32_t row = kOptionRows + 16 * s.slot;
        EXPECT_EQ(b.read32(row), kOptionSlots + 3200 * s.slot) << s.slot;
        EXPECT_EQ(b.read16(row + 4), s.points) << s.slot;
        EXPECT_EQ(b.read16(row + 8), s.points) << s.slot;
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(kOptionSlots + 3200 * s.slot)), s.x0) << s.slot;
    }
    // -1 does not count; other negative choices do.
    EXPECT_EQ(b.read8(0x3A91F0), 2u);
    EXPECT_EQ(b.read8(0x3A91F1), 0u);
    EXPECT_EQ(b.read8(0x3A91F2), 3u);
}

TEST(StageRoutes, SecondLoadOfTheSameStageKeepsThePlayerRows) {
    RouteRig r({3, 5, 2});
    r.descriptor.options = {1, -1, -1, -1, 2, -1, -1, -1, 0};
    mr::BootImage& b = r.boot();
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    mr::stage_unit_data_load(b, kStage);
    EXPECT_EQ(mr::test::heap_in_use(b), in_use);  // the file's copy is freed
    EXPECT_EQ(b.read8(kLastStage), kStage);
    EXPECT_EQ(b.read16(kPlayerRows + 4), 5u);
    EXPECT_EQ(b.read16(kPlayerRows + 16 + 4), 2u);
    EXPECT_EQ(b.read16(kPlayerRows + 32 + 4), 3u);
    EXPECT_EQ(b.read16(kPlayerPoints), 20u);
    // ROUTE SETUP changes player row 0.
    b.write16(kPlayerRows + 4, 1);
    b.write16(kPlayerPoints, 99);
    mr::stage_unit_data_load(b, kStage);
    EXPECT_EQ(b.read16(kPlayerRows + 4), 1u);
    EXPECT_EQ(b.read16(kPlayerPoints), 99u);
    // Another stage sets them up again.
    mr::test::put_stage_routes(b, 6, kName, r.descriptor);
    mr::stage_unit_data_load(b, 6);
    EXPECT_EQ(b.read8(kLastStage), 6u);
    EXPECT_EQ(b.read16(kPlayerRows + 4), 5u);
    EXPECT_EQ(b.read16(kPlayerPoints), 20u);
}

TEST(StageRoutes, RowCopyOnlyWhenTheRouteFits) {
    struct Case {
        std::int16_t count, capacity;
        bool copied;
    };
    const Case cases[] = {{200, 200, true}, {201, 200, false}, {3, 4, true}, {5, 4, false}, {0, 0, true},
                          {1, -1, false}};
    for (const Case& c : cases) {
        RouteRig r({1});
        mr::BootImage& b = r.boot();
        const std::uint32_t src = 0x4C3400, dst = 0x4C3420, from = 0x4C4000, to = 0x4CA000;
        b.write32(src, from);
        b.write16(src + 4, static_cast<std::uint16_t>(c.count));
        b.write16(src + 6, 0x1111);
        b.write16(src + 8, 999);
        b.write16(src + 0xA, 0x2222);
        b.write32(src + 0xC, 0x33334444);
        b.ee().fill(from, 16 * 210, 0xAB);
        b.write32(dst, to);
        b.write16(dst + 4, 7);
        b.write16(dst + 8, static_cast<std::uint16_t>(c.capacity));
        b.ee().fill(to, 16 * 210, 0);
        mr::route_row_copy(b, dst, src);
        const auto last = static_cast<std::uint32_t>(std::max<int>(c.count, 1) * 16 - 1);
        EXPECT_EQ(b.read16(dst + 4), c.copied ? static_cast<std::uint16_t>(c.count) : 7u) << c.count;
        EXPECT_EQ(b.read32(dst + 0xC), c.copied ? 0x33334444u : 0u) << c.count;
        EXPECT_EQ(b.read16(dst + 6), c.copied ? 0x1111u : 0u);
        EXPECT_EQ(b.read16(dst + 0xA), c.copied ? 0x2222u : 0u);
        EXPECT_EQ(b.read8(to + last), c.copied && c.count > 0 ? 0xABu : 0u) << c.count;
        EXPECT_EQ(b.read8(to + 16 * std::max<int>(c.count, 0)), 0u);  // nothing past the route
        EXPECT_EQ(b.read32(dst), to);  // the row keeps its points and capacity
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(dst + 8)), c.capacity);
    }
}

TEST(StageRoutes, ExtraSlotsAndTheExtraBlock) {
    RouteRig r({2, 3});
    const std::int16_t extra = r.file.add({1, 2, 3, 4, 5, 6, 7});
    r.descriptor.extra_count = 2;
    r.descriptor.extra_choices = {1, 7, 0};
    r.descriptor.extra_entry = extra;
    mr::BootImage& b = r.boot();
    b.write16(0x37EC90 + 2 * 3200, 0x5151);
    mr::stage_unit_data_load(b, kStage);
    EXPECT_EQ(b.read16(0x3A91F4), 2u);
    EXPECT_EQ(b.read32(0x381210), 0x37EC90u);
    EXPECT_EQ(b.read16(0x381210 + 4), 3u);
    EXPECT_EQ(b.read32(0x381220), 0x37EC90u + 3200);
    EXPECT_EQ(b.read16(0x381220 + 4), 3u);  // 7 clamps to the last route
    EXPECT_EQ(b.read16(0x37EC90 + 2 * 3200), 0x5151u);
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(b.read8(0x381240 + i), i + 1);
}

// The extra block goes into the map's unit table (32 units of 8 bytes at EE 0x381240): a larger
// entry fills the table and no more, with a note naming the file; the EE bytes after it stay.
TEST(StageRoutes, AnExtraBlockFillsTheUnitTableAndNoMore) {
    RouteRig r({2, 3});
    std::vector<std::uint8_t> block(300);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 1);
    r.descriptor.extra_entry = r.file.add(block);
    mr::BootImage& b = r.boot();
    b.ee().fill(0x381240, 512, 0xEE);
    mr::stage_unit_data_load(b, kStage);
    EXPECT_EQ(mr::test::ee_bytes(b, 0x381240, 256), std::vector<std::uint8_t>(block.begin(), block.begin() + 256));
    EXPECT_EQ(mr::test::ee_bytes(b, 0x381340, 256), std::vector<std::uint8_t>(256, 0xEE));
    EXPECT_TRUE(r.noted("route file stages/routes/stg05.dat: entry 2 holds 300 bytes; its place holds 256"));
}

TEST(StageRoutes, ANegativeExtraCountFillsNoExtraSlot) {
    RouteRig r({2, 3});
    r.descriptor.extra_count = -3;
    r.descriptor.extra_choices = {1, 1, 1};
    mr::BootImage& b = r.boot();
    b.write32(0x381210, 0x12345678);
    mr::stage_unit_data_load(b, kStage);
    // Stored as the descriptor has it: the route map and the map window read it as signed.
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(0x3A91F4)), -3);
    EXPECT_EQ(b.read32(0x381210), 0x12345678u) << "an extra slot was filled";
}

TEST(StageRoutes, OverlongCountsAreClampedWithANote) {
    // 65 routes: only 64 are indexed.
    {
        std::vector<int> lengths(65, 1);
        RouteRig r(lengths);
        mr::BootImage& b = r.boot();
        const std::uint32_t block = mr::stage_unit_index_load(b, kStage);
        EXPECT_EQ(b.read16(block), 64u);
        EXPECT_EQ(b.read32(block + 0x104 + 16 * 63 + 4) & 0xFFFF, 1u);
        EXPECT_TRUE(r.noted("route file stages/routes/stg05.dat: 65 routes in its descriptor; the route table holds 64"));
    }
    // A 4,000-byte option route fills its 200-point slot and no more.
    {
        RouteRig r({250, 3});
        r.descriptor.options = {0, 1, -1, -1, -1, -1, -1, -1, -1};
        r.descriptor.extra_count = 4;
        r.descriptor.extra_choices = {1, 1, 1};
        mr::BootImage& b = r.boot();
        mr::stage_unit_data_load(b, kStage);
        EXPECT_EQ(b.read16(kOptionRows + 4), 200u);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(kOptionSlots + 3200 * 1)), 20);  // slot 1's own route
        EXPECT_EQ(b.read16(kOptionSlots + 16 * 199), 10u + 199);
        EXPECT_TRUE(r.noted("route file stages/routes/stg05.dat: entry 0 holds 250 points; a route slot holds 200"));
        EXPECT_EQ(b.read16(0x3A91F4), 3u);
        // A fourth slot's points would land on the extra rows.
        EXPECT_EQ(b.read32(0x381210), 0x37EC90u);
        EXPECT_EQ(b.read16(0x381210 + 4), 3u);
        EXPECT_EQ(b.read32(0x381210 + 32), 0x37EC90u + 2 * 3200);
        EXPECT_TRUE(r.noted(
            "route file stages/routes/stg05.dat: 4 extra route slots in its descriptor; the extra slots hold 3"));
    }
}

TEST(StageRoutes, EntryLeavingTheFileIsRefused) {
    struct Case {
        const char* what;
        std::int16_t entry;      // route 1's entry number
        std::uint32_t size_add;  // added to entry 1's size in the file's table
        std::string refusal;
    };
    const Case cases[] = {{"entry past the table", 5, 0, "member 5 at offset "},
                          {"negative entry", -1, 0, "table row 4294967295 at offset "},
                          {"size past the end", 1, 1, "member 1 at offset "}};
    for (const Case& c : cases) {
        RouteRig r({2, 3});
        r.descriptor.routes[1] = c.entry;
        r.size_add = c.size_add;
        try {
            mr::stage_unit_index_load(r.boot(), kStage);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const mr::GameFileError& e) {
            EXPECT_EQ(e.file(), mr::archive_file_label(kName)) << c.what;
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << c.what << ": " << e.what();
        }
    }
    // The same file with the sizes as they are loads.
    RouteRig r({2, 3});
    EXPECT_EQ(r.boot().read16(mr::stage_unit_index_load(r.boot(), kStage)), 2u);
}

}  // namespace stage_routes_test
