// A route's table operations: insert at the capacity, delete at the ends, copy by capacity, clamp
// with labels, find with and without path points, the previous index, and the strip of the path
// points around an entry.
#include "game/frontend/front_end.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/route_table_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::RoutePointSpec;
using Cell = std::array<std::int16_t, 2>;

constexpr std::uint16_t kPath = 1;

// Entry i at cell (i, 100 + i), facing i, label 5, every other byte distinct per entry.
std::vector<RoutePointSpec> numbered_route(int n) {
    std::vector<RoutePointSpec> r;
    for (int i = 0; i < n; ++i)
        r.push_back({static_cast<std::int16_t>(i), static_cast<std::int16_t>(100 + i), static_cast<std::int8_t>(i % 8),
                     static_cast<std::uint8_t>(i), 1, 0, 5, 250, 0});
    return r;
}

// Placed waypoints (P) and path points (p) along a row of cells: entry i at (10 + i, 20).
std::vector<RoutePointSpec> kind_route(const char* kinds) {
    std::vector<RoutePointSpec> r;
    for (int i = 0; kinds[i] != 0; ++i) {
        RoutePointSpec p{static_cast<std::int16_t>(10 + i), 20, 0, 0, 0, 0, 5, 250};
        p.flags = kinds[i] == 'p' ? kPath : 0;
        r.push_back(p);
    }
    return r;
}

struct EntriesRig {
    test::FrontEndMachine m;
    BootImage& boot() const { return *m.boot; }
    FrontEnd fe() const { return m.fe(); }
    std::vector<std::uint8_t> table_bytes(std::uint32_t row, std::uint32_t entries) const {
        std::vector<std::uint8_t> out;
        for (std::uint32_t k = 0; k < 16 * entries; ++k) out.push_back(boot().read8(boot().read32(row) + k));
        return out;
    }
};

TEST(RouteEntries, InsertOpensAFreshEntryUntilTheTableIsFull) {
    EntriesRig r;
    const std::uint32_t row = test::heap_route_table(r.boot(), 200, numbered_route(199));
    // Slot 199 holds old bytes: the insert keeps its facing and flag bit 1, resets the rest.
    const std::uint32_t slot199 = r.boot().read32(row) + 16 * 199;
    for (std::uint32_t k = 0; k < 16; ++k) r.boot().write8(slot199 + k, 0xA0 + k);
    r.boot().write16(slot199 + 14, 0xFFFF);

    EXPECT_EQ(r.fe().route_insert_entry(row, 198), 199);
    EXPECT_EQ(test::route_count(r.boot(), row), 200);
    const std::vector<std::uint8_t> fresh = {0, 0, 0, 0, 0xA4, 0, 2, 2, 5, 250, 0, 0, 0, 0, 2, 0};
    std::vector<std::uint8_t> got;
    for (std::uint32_t k = 0; k < 16; ++k) got.push_back(r.boot().read8(slot199 + k));
    EXPECT_EQ(got, fresh);

    const std::vector<std::uint8_t> before = r.table_bytes(row, 200);
    EXPECT_EQ(r.fe().route_insert_entry(row, 100), -1);  // full
    EXPECT_EQ(test::route_count(r.boot(), row), 200);
    EXPECT_EQ(r.table_bytes(row, 200), before);
}

TEST(RouteEntries, InsertMovesTheLaterEntriesUpAndRefusesBadIndexes) {
    EntriesRig r;
    const std::uint32_t row = test::heap_route_table(r.boot(), 10, numbered_route(4));
    const std::vector<std::uint8_t> before = r.table_bytes(row, 4);
    EXPECT_EQ(r.fe().route_insert_entry(row, -1), -1);
    EXPECT_EQ(r.fe().route_insert_entry(row, 4), -1);  // after the last+1
    EXPECT_EQ(r.table_bytes(row, 4), before);
    EXPECT_EQ(test::route_count(r.boot(), row), 4);

    EXPECT_EQ(r.fe().route_insert_entry(row, 1), 2);
    EXPECT_EQ(test::route_cells(r.boot(), row), (std::vector<Cell>{{0, 100}, {1, 101}, {0, 0}, {2, 102}, {3, 103}}));
    // The moved entries keep all their bytes.
    const std::vector<std::uint8_t> after = r.table_bytes(row, 5);
    EXPECT_TRUE(std::equal(before.begin() + 32, before.end(), after.begin() + 48));
}

TEST(RouteEntries, DeleteGivesTheIndexThatNowFollows) {
    struct Case {
        int count, index, result, count_after;
    };
    const Case cases[] = {
        {4, 3, 2, 3},    // the last: the new last
        {4, 1, 1, 3},    // inside: the same index
        {1, 0, -1, 0},   // the only entry: empty
        {4, 4, -1, 4},   // past the end
        {4, -1, -1, 4},  // none
        {0, 0, -1, 0},   // empty route
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, delete " << c.index);
        EntriesRig r;
        const std::uint32_t row = test::heap_route_table(r.boot(), 10, numbered_route(c.count));
        EXPECT_EQ(r.fe().route_delete_entry(row, static_cast<std::int16_t>(c.index)), c.result);
        EXPECT_EQ(test::route_count(r.boot(), row), c.count_after);
    }
    EntriesRig r;
    const std::uint32_t row = test::heap_route_table(r.boot(), 10, numbered_route(4));
    r.fe().route_delete_entry(row, 1);
    EXPECT_EQ(test::route_cells(r.boot(), row), (std::vector<Cell>{{0, 100}, {2, 102}, {3, 103}}));
}

TEST(RouteEntries, CopyTakesEntriesAndCarriedWordsWhenTheyFit) {
    for (const std::int16_t capacity : {std::int16_t{200}, std::int16_t{30}, std::int16_t{20}}) {
        SCOPED_TRACE(capacity);
        EntriesRig r;
        const std::uint32_t source = test::heap_route_table(r.boot(), 40, numbered_route(30));
        r.boot().write16(source + 6, 0x1111);
        r.boot().write16(source + 10, 0x2222);
        r.boot().write32(source + 12, 0x33334444);
        const std::uint32_t dest = test::heap_route_table(r.boot(), capacity, {});
        const std::uint32_t dest_table = r.boot().read32(dest);
        // Marks past the 480 bytes, inside the table when it has room.
        const std::uint32_t room = 16 * static_cast<std::uint32_t>(capacity);
        for (std::uint32_t k = 480; k < room; ++k) r.boot().write8(dest_table + k, 0xEE);
        for (std::uint32_t k = 0; k < std::min<std::uint32_t>(480, room); ++k) r.boot().write8(dest_table + k, 0xDD);

        const bool fits = capacity >= 30;
        EXPECT_EQ(r.fe().route_copy(dest, source), fits ? 0 : -1);
        EXPECT_EQ(r.boot().read32(dest), dest_table);
        EXPECT_EQ(static_cast<std::int16_t>(r.boot().read16(dest + 8)), capacity);
        if (fits) {
            EXPECT_EQ(r.table_bytes(dest, 30), r.table_bytes(source, 30));
            for (std::uint32_t k = 480; k < room; ++k) ASSERT_EQ(r.boot().read8(dest_table + k), 0xEE) << k;
            EXPECT_EQ(test::route_count(r.boot(), dest), 30);
            EXPECT_EQ(r.boot().read16(dest + 6), 0x1111);
            EXPECT_EQ(r.boot().read16(dest + 10), 0x2222);
            EXPECT_EQ(r.boot().read32(dest + 12), 0x33334444u);
        } else {
            EXPECT_EQ(test::route_count(r.boot(), dest), 0);
            for (std::uint32_t k = 0; k < room; ++k) ASSERT_EQ(r.boot().read8(dest_table + k), 0xDD) << k;
            EXPECT_EQ(r.boot().read32(dest + 12), 0u);
        }
    }
}

TEST(RouteEntries, ClampMovesCellsInsideAndKeepsEachLabelOnItsLastHolder) {
    EntriesRig r;
    std::vector<RoutePointSpec> p = {
        {3, 200, 0, 0, 0, 0, 1, 250},    // label 1, later taken by entry 3
        {20, 20, 0, 0, 0, 0, 0, 250},    // label 0, the only one
        {150, 10, 0, 0, 0, 0, 5, 250},   // no label
        {50, 60, 0, 0, 0, 0, 1, 250},    // label 1, the last holder
        {144, 15, 0, 0, 0, 0, 9, 250},   // not a label: left as it is
        {16, 16, 0, 0, 0, 0, 4, 250},    // label 4
        {17, 17, 0, 0, 0, 0, 4, 250},    // label 4 again
    };
    p[0].flags = 0xFFFF;
    const std::uint32_t row = test::heap_route_table(r.boot(), 10, p);
    const std::uint32_t t = r.boot().read32(row);
    for (std::uint32_t i = 0; i < p.size(); ++i) r.boot().write32(t + 16 * i + 10, 0xCAFEBABE);
    // A map deeper than wide: x stops at 144, z at 184.
    r.fe().route_clamp_waypoints(row, 15, 15, 144, 184);
    EXPECT_EQ(test::route_cells(r.boot(), row),
              (std::vector<Cell>{{15, 184}, {20, 20}, {144, 15}, {50, 60}, {144, 15}, {16, 16}, {17, 17}}));
    std::vector<int> labels;
    for (std::uint32_t i = 0; i < p.size(); ++i) {
        labels.push_back(r.boot().read8(t + 16 * i + 8));
        EXPECT_EQ(r.boot().read32(t + 16 * i + 10), 0u) << i;
    }
    EXPECT_EQ(labels, (std::vector<int>{5, 0, 5, 1, 9, 5, 4}));
    EXPECT_EQ(test::route_flags(r.boot(), row, 0), 3);  // the path-point and kept bits stay
}

TEST(RouteEntries, FindPassesOverTheSkippedEntryAndPathPointsWhenAsked) {
    EntriesRig r;
    std::vector<RoutePointSpec> p = kind_route("PpPpP");
    for (int i : {1, 2, 3, 4}) p[static_cast<std::size_t>(i)].x = 7, p[static_cast<std::size_t>(i)].z = 8;
    const std::uint32_t row = test::heap_route_table(r.boot(), 10, p);
    struct Case {
        std::int16_t skip, x, z;
        bool placed_only;
        std::int16_t result;
    };
    const Case cases[] = {
        {-1, 7, 8, false, 1}, {-1, 7, 8, true, 2}, {2, 7, 8, true, 4}, {1, 7, 8, false, 2},
        {-1, 10, 20, true, 0}, {0, 10, 20, false, -1}, {-1, 8, 7, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.fe().route_find_waypoint_at(row, c.skip, c.x, c.z, c.placed_only), c.result)
            << c.skip << " " << c.x << "," << c.z << " " << c.placed_only;
}

TEST(RouteEntries, PreviousIndexOnlyInsideTheRoute) {
    EntriesRig r;
    const std::uint32_t row = test::heap_route_table(r.boot(), 10, numbered_route(3));
    const std::pair<std::int16_t, std::int16_t> cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, -1}, {-1, -1}};
    for (const auto& [index, result] : cases) EXPECT_EQ(r.fe().route_previous_index(row, index), result) << index;
}

TEST(RouteEntries, StripRemovesThePathPointsOnBothSides) {
    struct Case {
        const char* kinds;
        std::int16_t b, result;
        const char* left;  // the kinds of the entries that remain
    };
    const Case cases[] = {
        {"PPPpppPpppP", 6, 3, "PPPPP"},  // points at 3..5 and 7..9 around waypoint 6
        {"PpppP", 0, 0, "PP"},           // entry 0: only the points after it
        {"PPpp", 1, 1, "PP"},            // points up to the end of the route
        {"PppP", 3, 1, "PP"},            // the last entry: only those before it
        {"PPP", 1, 1, "PPP"},            // nothing to strip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        EntriesRig r;
        const std::vector<RoutePointSpec> p = kind_route(c.kinds);
        const std::uint32_t row = test::heap_route_table(r.boot(), 20, p);
        EXPECT_EQ(r.fe().route_strip_path_points(row, c.b), c.result);
        std::string left;
        std::vector<Cell> placed_cells, cells = test::route_cells(r.boot(), row);
        for (std::int32_t i = 0; i < test::route_count(r.boot(), row); ++i)
            left += (test::route_flags(r.boot(), row, i) & kPath) != 0 ? 'p' : 'P';
        EXPECT_EQ(left, c.left);
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i].flags == 0) placed_cells.push_back({p[i].x, p[i].z});
        EXPECT_EQ(cells, placed_cells);  // the placed waypoints keep their order
    }
}

}  // namespace
}  // namespace mr
