// ROUTE SETUP's route tables and selection, and the route view with its map camera.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "tests/support/deployment_pack_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace route_ee;
using test::RoutePoint;
using test::RouteWorkArea;

// A Game with the work area, the camera's period constants, three routes, a two-bank texture chain
// on the focused record with the squads' colours, and recording stand-ins for the draw-buffer
// constants and the clip volume.
struct RouteRig {
    // The edge case tests also hand this address to list_player_squads as its output buffer, which
    // overwrites the start of the chain. Do that only in a rig that does not select a squad
    // afterwards, since selecting recolours the chain.
    static constexpr std::uint32_t kChain = 0x1F70000;
    RouteWorkArea work;
    std::unique_ptr<test::RosterRig> rig;
    // The game keeps the address of this member and its callbacks capture this, so a rig must stay
    // where it was constructed. Moving one would leave both pointing at the old object.
    PremissionServices services;
    std::vector<std::string> calls;

    // The sortie word holds one hex digit per squad, squad 0 lowest, and a digit of 7 leaves that
    // squad out: the default 0x7000 lists squads 0, 1 and 2. route1 becomes the route of squad 1,
    // the squad most tests select.
    explicit RouteRig(std::uint16_t sortie_word = 0x7000, std::uint8_t variant = 0,
                      const std::vector<RoutePoint>& route1 = {}) {
        // The whole image has to be filled in before the RosterRig is built from it further down.
        // Later changes go through ee() instead.
        test::FrontEndData data = test::roster_data();
        test::put_stage_sortie(data, sortie_word, 0);
        test::put_camera_periods(data);
        work.variant = variant;
        // The three values differ so that a result shows which squad's entry was used. With squad
        // 1 selected, the 20 gives 999 - 20 = 979 free path cells.
        work.path_entries = {10, 20, 30};
        work.list_index = {1, 2, 3};
        work.put(data);
        test::put_route(data, 0, {RoutePoint{}, RoutePoint{}}, 50);
        test::put_route(data, 1, route1, 60);
        test::put_route(data, 2, {}, 70);
        // Three different bytes, so a swapped channel would show.
        // SetupBuildsTheBlocksAndLinksTheListEntryOnce finds them again in the fog block and,
        // packed low byte first, as 0x332211 in the state packet.
        data.put_bytes(0x267920, {0x11, 0x22, 0x33});
        data.put32(0x3A7DC8, 0xCAFE);
        data.put_bytes(kChain, test::DeploymentPack::chain()).put32(work.focus + 4, kChain);
        // Only the first byte changes with the squad: squad 0 gets 0x01, squad 1 gets 0x11, squad
        // 3 gets 0x31. Squad 1's colour therefore reads as 0x332211, the value the palette checks
        // look for.
        for (std::uint32_t c = 0; c < 4; ++c)
            data.put_bytes(kSquadColours + 4 * c, {static_cast<std::uint8_t>(0x10 * c + 1), 0x22, 0x33, 0});
        rig = std::make_unique<test::RosterRig>(data);
        services.draw_buffer_constants = [this](const FrontEnd&) {
            calls.push_back("draw_buffer_constants");
        };
        // Both callbacks append to the same vector, so a test can check the order of the calls as
        // well as their arguments. The arguments are joined with spaces in the order x0, x1, y0,
        // y1, n, f.
        services.set_clip_volume = [this](const FrontEnd&, std::int32_t x0, std::int32_t x1, std::int32_t y0,
                                          std::int32_t y1, std::int32_t n, std::int32_t f) {
            calls.push_back("clip " + std::to_string(x0) + " " + std::to_string(x1) + " " +
                            std::to_string(y0) + " " + std::to_string(y1) + " " + std::to_string(n) + " " +
                            std::to_string(f));
        };
        rig->game().services = &services;
    }

    FrontEnd fe() const { return rig->fe(); }
    EeView ee() const { return rig->ee(); }
    // The tables laid out, squad u chosen and its route selected, the calls so far forgotten.
    void select_squad(std::uint8_t u) {
        // The order matters: route_tables_init writes the squad byte itself, so the choice has to
        // be stored after it, and route_select then works from the stored byte.
        fe().route_tables_init(w());
        ee().write8(w() + kWorkSquad, u);
        fe().route_select(w());
        calls.clear();
    }
    std::uint32_t w() const { return work.area; }
    // The selection words use -1 for no selection, which an unsigned read would return as 65535.
    std::int16_t s16(std::uint32_t address) const { return static_cast<std::int16_t>(ee().read16(address)); }
    float f32(std::uint32_t address) const { return ee().read_float(address); }
};

// In bytes +6 and +7 a 2 means that the value is taken from an earlier waypoint. Setting byte7 to
// 2 throughout leaves +7 with nothing to inherit, so tests built on this vary +6 alone unless they
// overwrite byte7.
std::vector<RoutePoint> waypoints_with_byte6(const std::vector<std::uint8_t>& bytes) {
    std::vector<RoutePoint> out;
    for (std::uint8_t b : bytes) {
        RoutePoint p;
        p.byte6 = b;
        p.byte7 = 2;
        out.push_back(p);
    }
    return out;
}

// The blocks build their own rigs, so nothing carries over between them. Where a waypoint is read
// straight from the image, squad 1's array starts 0xC80 bytes after kPoints, which is room for 200
// points of 16 bytes.
TEST(RouteTables, EdgeCases) {
    {
        SCOPED_TRACE("0x7007 lists kinds 1 and 2; the variant takes the first as the squad");
        // Digits 0 and 3 of 0x7007 are 7, which leaves squads 1 and 2. Variant 1 starts on the
        // first listed squad, here 1, while variant 0 below starts on squad 0 even though that
        // squad is not listed.
        RouteRig r(0x7007, 1);
        r.fe().route_tables_init(r.w());
        EXPECT_EQ(r.s16(r.w() + kWorkSquadCount), 2);
        EXPECT_EQ(r.ee().read8(r.w() + kWorkSquads), 1);
        EXPECT_EQ(r.ee().read8(r.w() + kWorkSquads + 1), 2);
        EXPECT_EQ(r.ee().read8(r.w() + kWorkSquad), 1);
        EXPECT_EQ(r.ee().read32(r.w() + kWorkHeaders), kHeaders);
        EXPECT_EQ(r.ee().read32(r.w() + kWorkRouteLists + 8), 0x37EC60u);
        // The map window shows the listed squads' routes.
        EXPECT_EQ(r.s16(r.work.map_window + map_window_field::kRouteCount), 2);
        EXPECT_EQ(r.ee().read8(r.work.map_window + map_window_field::kSlotList), 1);
        EXPECT_EQ(r.ee().read8(r.work.map_window + map_window_field::kSlotList + 1), 2);
        EXPECT_TRUE(r.calls.empty());
        RouteRig plain(0x7007, 0);
        // The 9 is a leftover value that init must replace. Without it, the 0 expected below could
        // simply be memory that was never written.
        plain.ee().write8(plain.w() + kWorkSquad, 9);
        plain.fe().route_tables_init(plain.w());
        EXPECT_EQ(plain.ee().read8(plain.w() + kWorkSquad), 0);
        EXPECT_EQ(plain.fe().list_player_squads(0x1F70000), 2);
        EXPECT_EQ(RouteRig(0x0000).fe().list_player_squads(0x1F70000), 4);
        // Only a field of 7 leaves a squad out: 3 and 4 are deployed squads.
        RouteRig mixed(0x7403);
        // Read from the low digit up, 0x7403 is 3, 0, 4, 7, so squads 0, 1 and 2 are listed. The
        // function returns the count and writes the squad numbers as consecutive bytes at the
        // given address.
        EXPECT_EQ(mixed.fe().list_player_squads(0x1F70000), 3);
        EXPECT_EQ(mixed.ee().read8(0x1F70000), 0);
        EXPECT_EQ(mixed.ee().read8(0x1F70001), 1);
        EXPECT_EQ(mixed.ee().read8(0x1F70002), 2);
    }
    {
        SCOPED_TRACE("waypoint 2 inherits its +6 from the first waypoint");
        RouteRig r(0x7000, 0, waypoints_with_byte6({4, 2, 2}));
        r.select_squad(1);
        r.fe().select_waypoint(r.w(), 2);
        EXPECT_EQ(r.ee().read8(kEditCopy + 6), 4);
    }
    {
        SCOPED_TRACE("the settings' last byte is bit 1 of the flags");
        std::vector<RoutePoint> route = waypoints_with_byte6({1, 1, 1});
        // Waypoint 1 has only bit 0 set and waypoint 2 only bit 1, so the 0 and 1 expected below
        // show that the byte follows bit 1 and ignores bit 0.
        route[1].flags = 0x1;
        route[2].flags = 0x2;
        RouteRig r(0x7000, 0, route);
        r.select_squad(1);
        r.fe().select_waypoint(r.w(), 1);
        EXPECT_EQ(r.ee().read8(kWaypointSettings + 6), 0);
        r.fe().select_waypoint(r.w(), 2);
        EXPECT_EQ(r.ee().read8(kWaypointSettings + 6), 1);
    }
    {
        SCOPED_TRACE("display mode 7 hides every path but the selected one; others show them all");
        RouteRig r;
        r.select_squad(1);
        r.fe().set_route_display_mode(r.w(), 7);
        EXPECT_EQ(r.ee().read8(r.w() + kWorkDisplayMode), 7);
        EXPECT_EQ(r.ee().read8(r.work.path_block(0) + kPathShown), 0);
        EXPECT_EQ(r.ee().read8(r.work.path_block(1) + kPathShown), 1);
        EXPECT_EQ(r.ee().read8(r.work.path_block(2) + kPathShown), 0);
        EXPECT_EQ(r.ee().read8(r.work.map_window + kMapWindowRoutesShown), 0);
        r.fe().set_route_display_mode(r.w(), 3);
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(r.ee().read8(r.work.path_block(i) + kPathShown), 1) << i;
        EXPECT_EQ(r.ee().read8(r.work.map_window + kMapWindowRoutesShown), 1);
        // A squad change in mode 7 hides them again.
        r.ee().write8(r.w() + kWorkDisplayMode, 7);
        // The mode was written straight into the work area, so the paths are still shown from mode
        // 3 at this point. Only route_select can have hidden path 0 by the next check.
        r.fe().route_select(r.w());
        EXPECT_EQ(r.ee().read8(r.work.path_block(0) + kPathShown), 0);
    }
    {
        SCOPED_TRACE("waypoint 3 whose +6 is 2 inherits 4 through two 2s; +7 all 2 stays 2");
        // From waypoint 3 the search goes back over the 2 at waypoint 2 and stops at the 4 of
        // waypoint 1. The 9 before it would show a search that ran on to the start, and the 7
        // after it one that went forwards.
        RouteRig r(0x7000, 0, waypoints_with_byte6({9, 4, 2, 2, 7}));
        r.select_squad(1);
        r.fe().select_waypoint(r.w(), 3);
        EXPECT_EQ(r.s16(kSelectedWaypoint), 3);
        EXPECT_EQ(r.s16(kSelectedPlain), 3);
        EXPECT_EQ(r.ee().read8(kEditCopy + 6), 4);
        EXPECT_EQ(r.ee().read8(kEditCopy + 7), 2);
        EXPECT_EQ(r.ee().read8(kWaypointSettings + 1), 2);  // the settings bytes as stored
        // Inheritance is resolved in the edit copy only. The stored waypoint keeps its 2, so it
        // goes on following the earlier waypoint if that one changes.
        EXPECT_EQ(r.ee().read8(kPoints + 0xC80 + 16 * 3 + 6), 2);
    }
    {
        SCOPED_TRACE("+7 inherits from the nearest earlier waypoint too, +6 held as it is");
        std::vector<RoutePoint> route = waypoints_with_byte6({1, 3, 1, 8});
        // The two bytes are resolved separately. Waypoint 3 keeps its own 8 in +6 but takes the 6
        // of waypoint 2 in +7; waypoint 1 keeps its 3 and takes the 5 of waypoint 0.
        const std::uint8_t byte7[] = {5, 2, 6, 2};
        for (std::size_t k = 0; k < route.size(); ++k) route[k].byte7 = byte7[k];
        route[3].x = 41, route[3].z = -7, route[3].direction = 3, route[3].byte5 = 0x21, route[3].marker = 4;
        route[3].link = 9, route[3].extra = {1, 2, 3, 4}, route[3].flags = 0x0102;
        RouteRig r(0x7000, 0, route);
        r.select_squad(1);
        r.fe().select_waypoint(r.w(), 3);
        EXPECT_EQ(r.ee().read8(kEditCopy + 6), 8);
        EXPECT_EQ(r.ee().read8(kEditCopy + 7), 6);
        // The rest of the edit copy is the waypoint's own 16 bytes.
        const std::uint32_t point = kPoints + 0xC80 + 16 * 3;
        // Offsets 6 and 7 are left out because the edit copy holds resolved values there, which
        // may differ from the stored bytes.
        for (const std::uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
            EXPECT_EQ(r.ee().read8(kEditCopy + k), r.ee().read8(point + k)) << k;
        r.fe().select_waypoint(r.w(), 1);
        EXPECT_EQ(r.ee().read8(kEditCopy + 6), 3);
        EXPECT_EQ(r.ee().read8(kEditCopy + 7), 5);
        EXPECT_EQ(r.ee().read8(kWaypointSettings + 2), 2);  // as stored
    }
    {
        SCOPED_TRACE("selecting -1 leaves both selection words at -1 and the settings bytes alone");
        RouteRig r(0x7000, 0, waypoints_with_byte6({9, 4}));
        r.select_squad(1);
        r.fe().select_waypoint(r.w(), 1);
        // The filler shows whether selecting -1 writes to the settings: a clear to zero or a copy
        // of some waypoint would replace the 0x55 bytes.
        r.ee().fill(kWaypointSettings, 7, 0x55);
        r.fe().select_waypoint(r.w(), -1);
        EXPECT_EQ(r.s16(kSelectedWaypoint), -1);
        EXPECT_EQ(r.s16(kSelectedPlain), -1);
        EXPECT_EQ(r.s16(r.w() + kWorkWaypoint), -1);
        for (std::uint32_t k = 0; k < 7; ++k) EXPECT_EQ(r.ee().read8(kWaypointSettings + k), 0x55) << k;
    }
    {
        SCOPED_TRACE("a last plain waypoint 7 on a route of 5 is clamped to 4");
        std::vector<RoutePoint> route = waypoints_with_byte6({1, 1, 1, 1, 1});
        route[2].flags = 1;
        route[2].direction = 6;
        route[2].byte5 = 0x15;
        route[2].marker = 3;
        route[2].link = 9;
        // Bit 0 keeps the waypoint from counting as plain, so kSelectedPlain becomes -1 and the
        // last plain waypoint is only clamped, not replaced. Bit 1 supplies the final 1 of the
        // settings.
        route[2].flags = 0x3;
        RouteRig r(0x7000, 0, route);
        r.select_squad(1);
        r.ee().write16(r.w() + kWorkLastPlain + 2, 7);
        r.fe().select_waypoint(r.w(), 2);
        EXPECT_EQ(r.s16(r.w() + kWorkLastPlain + 2), 4);
        EXPECT_EQ(r.s16(r.w() + kWorkRouteWaypoint + 2), 2);
        EXPECT_EQ(r.s16(kSelectedPlain), -1);  // flag bit 0 set
        // In order these are byte5, the stored +6 and +7, marker, direction, link and bit 1 of the
        // flags. The order differs from that of the waypoint itself, where direction comes before
        // byte5 and marker.
        const std::vector<std::uint8_t> settings = {0x15, 1, 2, 3, 6, 9, 1};
        for (std::uint32_t k = 0; k < 7; ++k)
            EXPECT_EQ(r.ee().read8(kWaypointSettings + k), settings[k]) << k;
        r.ee().write16(r.w() + kWorkLastPlain + 2, 5);  // one past the route
        r.fe().select_waypoint(r.w(), 2);
        EXPECT_EQ(r.s16(r.w() + kWorkLastPlain + 2), 4);
        // The word is signed: -3 is clamped up to 0. Read as unsigned it would be 65533 and end at
        // 4, the last waypoint.
        r.ee().write16(r.w() + kWorkLastPlain + 2, static_cast<std::uint16_t>(-3));
        r.fe().select_waypoint(r.w(), 2);
        EXPECT_EQ(r.s16(r.w() + kWorkLastPlain + 2), 0);
        // Waypoint 1 has flag bit 0 clear, so selecting it records it as the squad's last plain
        // waypoint instead of just clamping the old value.
        r.fe().select_waypoint(r.w(), 1);
        EXPECT_EQ(r.s16(r.w() + kWorkLastPlain + 2), 1);
    }
}

// The first variant keeps three route lists: choosing the fourth squad leaves the list entry as
// it was.
TEST(RouteTables, TheFirstVariantsFourthSquadHasNoRouteList) {
    RouteRig r(0x0000, 1);
    r.fe().route_tables_init(r.w());
    r.ee().write8(r.w() + kWorkSquad, 3);
    // A marker value that route_select must leave in place. The squad number is still updated to
    // 3, so the selection itself goes through.
    r.ee().write32(r.w() + kWorkListEntry, 0x12340);
    r.fe().route_select(r.w());
    EXPECT_EQ(r.ee().read32(r.w() + kWorkListEntry), 0x12340u);
    EXPECT_EQ(r.s16(kSelectedSquad), 3);
}

TEST(RouteTables, SelectLaysOutTheSquadsRoute) {
    for (const std::uint8_t variant : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{variant});
        RouteRig r(0x7000, variant, waypoints_with_byte6({1, 1, 1}));
        r.fe().route_tables_init(r.w());
        r.calls.clear();
        r.ee().write8(r.w() + kWorkSquad, 1);
        r.ee().write8(kSquadListBytes + 1, 5);
        // Filling the selection with 0xAA first proves that route_select writes the -1 words and
        // the sixteen zero bytes checked at the end, rather than finding them in fresh memory.
        r.ee().fill(kSelectedSquad, kSelectionSize, 0xAA);
        r.fe().route_select(r.w());
        for (std::uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(r.ee().read32(kHeaders + 16 * k), kPoints + 0xC80 * k);
        EXPECT_EQ(r.ee().read32(r.w() + kWorkHeader), kHeaders + 16);
        EXPECT_EQ(r.ee().read32(r.w() + kWorkArray), kPoints + 0xC80);
        EXPECT_EQ(r.ee().read32(r.w() + kWorkPathBlock), r.work.path_block(1));
        EXPECT_EQ(r.ee().read32(r.w() + kWorkListEntry),
                  variant == 0 ? r.work.second_table + 16 : 0x37EC30u + 16 * 2);
        EXPECT_TRUE(r.calls.empty());
        // The focused record's chain takes squad 1's colour; the CLUT alphas stay.
        const std::uint32_t second_bank = RouteRig::kChain + r.ee().read32(RouteRig::kChain + 12);
        for (const std::uint32_t bank : {RouteRig::kChain, second_bank}) {
            const std::uint32_t clut = bank + r.ee().read32(bank + 4) + 16;
            // The low three bytes are squad 1's colour and the top byte is the alpha, 0x10 for
            // entry 0 and 0x1F for entry 15. A recolour that wrote whole words would lose those
            // alphas.
            EXPECT_EQ(r.ee().read32(clut), 0x10332211u);
            EXPECT_EQ(r.ee().read32(clut + 4 * 15), 0x1F332211u);
        }
        // The variant's squad window shows the squad's number of routes from the slot list.
        EXPECT_EQ(r.s16(r.work.squad_window + map_window_field::kRouteCount), variant != 0 ? 5 : 0);
        EXPECT_EQ(r.ee().read8(r.work.squad_window + map_window_field::kSlotList + 2), variant != 0 ? 2 : 0);
        EXPECT_EQ(r.s16(kSelectedSquad), 1);
        // The 60 is the last argument given to put_route for route 1 in the rig, and the route has
        // three waypoints, which leaves 57.
        EXPECT_EQ(r.s16(kFreeWaypoints), 60 - 3);
        EXPECT_EQ(r.s16(kFreePathCells), 999 - 20);
        EXPECT_EQ(r.ee().read32(kSelectedHeader), kHeaders + 16);
        EXPECT_EQ(r.s16(kSelectedWaypoint), -1);
        EXPECT_EQ(r.s16(kSelectedPlain), -1);
        for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(r.ee().read8(kEditCopy + k), 0) << k;
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RouteCamera, CreatePutsTheEyeAtMinus100) {
    RouteRig r;
    // These words must be in the image before the camera is created, because creation copies them
    // into the camera block. The values differ from one another, so a mixed-up field shows.
    r.ee().write_float(0x3A7FE0, 1.25f);
    r.ee().write_float(0x3A8004, 0.75f);
    r.ee().write_float(0x3A8008, 0.625f);
    r.ee().write_float(0x3A7FFC, 0.5f);
    r.ee().write_float(0x3A8000, 70000.0f);
    const std::uint32_t cam = r.fe().route_camera_create();
    // The projection values and the depth range of the screen.
    EXPECT_EQ(r.f32(cam + 0x0), 1.25f);
    EXPECT_EQ(r.f32(cam + 0x4), 0.75f);
    EXPECT_EQ(r.f32(cam + 0x8), 0.625f);
    EXPECT_EQ(r.f32(cam + 0x14), 0.5f);
    EXPECT_EQ(r.f32(cam + 0x18), 70000.0f);
    EXPECT_EQ(r.f32(cam + 0x10), 2048.0f);
    EXPECT_EQ(r.f32(cam + 0x1C), 1.0f);
    EXPECT_EQ(r.f32(cam + 0xC), 2048.0f);
    EXPECT_EQ(r.f32(cam + 0x20), 65536.0f);
    EXPECT_EQ(r.f32(cam + 0x80), -100.0f);
    // The direction is the target minus the eye: from z = -100 to the origin is +100. The stored
    // distance of -100 agrees with this, since the eye lies at the target plus the distance along
    // the axis.
    const float eye[4] = {0, 0, -100, 0}, direction[3] = {0, 0, 100}, up[4] = {0, 1, 0, 0};
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(r.f32(cam + 0x30 + 4 * k), eye[k]) << k;
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(r.f32(cam + 0x40 + 4 * k), direction[k]) << k;
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(r.f32(cam + 0x50 + 4 * k), up[k]) << k;
}

TEST(RouteCamera, AnglesComeIntoOnePeriod) {
    RouteRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t cam = fe.route_camera_create();
    constexpr float kTwoPi = 2 * 3.14159265f;
    struct Row {
        float in;
        float pitch;
    };
    // Finite angles are moved by whole turns, so 20 loses three and becomes about 1.15. At 1e30 a
    // float is too coarse for a turn to change it, so stepping would never end; such values and
    // infinities give 0 instead.
    const std::vector<Row> rows = {
        {0.5f, 0.5f}, {7.0f, 7.0f - kTwoPi}, {-4.0f, -4.0f + kTwoPi}, {20.0f, 20.0f - 3 * kTwoPi},
        {kInf, 0.0f}, {-kInf, 0.0f},         {1e30f, 0.0f},           {-1e30f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        // The last argument takes the float's bit pattern in an integer, hence the bit_cast. It is
        // stored as a distance and not wrapped, so -7 stays -7 although it lies outside one turn.
        fe.camera_set_angles(cam, row.in, 1.0f, std::bit_cast<std::uint32_t>(-7.0f));
        EXPECT_NEAR(r.f32(cam + 0x84), row.pitch, 1e-5f);
        EXPECT_TRUE(std::isfinite(r.f32(cam + 0x84)));
        EXPECT_EQ(r.f32(cam + 0x88), 1.0f);
        EXPECT_EQ(r.f32(cam + 0x80), -7.0f);
        fe.camera_set_roll(cam, row.in);
        EXPECT_NEAR(r.f32(cam + 0x8C), row.pitch, 1e-5f);
        EXPECT_NEAR(r.f32(cam + 0x60), std::sin(row.pitch), 1e-5f);
        EXPECT_NEAR(r.f32(cam + 0x64), std::cos(row.pitch), 1e-5f);
    }
    // An infinite pitch is stored as 0.0 exactly.
    fe.camera_set_angles(cam, kInf, -kInf, 0);
    // Comparing bits tells 0.0 from -0.0, which an ordinary float comparison treats as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.f32(cam + 0x84)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.f32(cam + 0x88)), 0u);
}

TEST(RouteCamera, UpdatePlacesTheEyeAlongTheViewAxis) {
    RouteRig r;
    const FrontEnd fe = r.fe();
    const std::uint32_t cam = fe.route_camera_create();
    fe.camera_set_target(cam, 10.0f, 5.0f, std::bit_cast<std::uint32_t>(20.0f));
    // A yaw of a quarter turn puts the whole distance on x: the eye lands at 10 + 50 = 60 with y
    // and z still those of the target, and the direction back to the target is -50.
    fe.camera_set_angles(cam, 0.0f, 1.5707964f, std::bit_cast<std::uint32_t>(50.0f));
    fe.camera_update(cam, 1, 1);
    EXPECT_NEAR(r.f32(cam + 0x30), 60.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x34), 5.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x38), 20.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x40), -50.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x48), 0.0f, 1e-3f);
    // Pitch a quarter turn up: the eye goes to -distance along y.
    fe.camera_set_angles(cam, 1.5707964f, 0.0f, std::bit_cast<std::uint32_t>(50.0f));
    // The last argument of 0 skips the direction, so x keeps the -50 of the previous update
    // although the eye has moved to 5 - 50 = -45 on y.
    fe.camera_update(cam, 1, 0);
    EXPECT_NEAR(r.f32(cam + 0x30), 10.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x34), -45.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x38), 20.0f, 1e-3f);
    EXPECT_NEAR(r.f32(cam + 0x40), -50.0f, 1e-3f);  // no direction update
    EXPECT_NEAR(r.f32(cam + 0x58), 1.0f, 1e-3f);    // the up vector turned with the pitch
    // Mode 0 notes once and leaves the eye.
    fe.camera_set_eye(cam, 1.0f, 2.0f, std::bit_cast<std::uint32_t>(3.0f));
    // Even in mode 0 the last argument refreshes the direction from the eye just set: 10 - 1 = 9
    // on x. The call is repeated to show that the note is recorded only once.
    fe.camera_update(cam, 0, 1);
    fe.camera_update(cam, 0, 1);
    EXPECT_EQ(r.f32(cam + 0x30), 1.0f);
    EXPECT_EQ(r.f32(cam + 0x38), 3.0f);
    EXPECT_NEAR(r.f32(cam + 0x40), 9.0f, 1e-6f);
    const std::string note =
        "FUN_001064c8(cam, 0, ..): FUN_001063b8 (angles from the forward vector) not ported; the route view "
        "uses "
        "mode 1";
    EXPECT_EQ(std::count(r.rig->game().notes().begin(), r.rig->game().notes().end(), note), 1);
}

TEST(RouteView, SetupBuildsTheBlocksAndLinksTheListEntryOnce) {
    for (const std::uint8_t buffers : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{buffers});
        RouteRig r;
        r.ee().write32(route_view_ee::kListWordG, 0x6666);
        r.ee().write32(route_view_ee::kListWordE, 0x4444);
        r.ee().write32(route_view_ee::kListWordF, 0x5555);
        r.fe().route_view_setup(buffers);
        std::vector<std::string> expected = {"clip -512 1152 -256 704 0 1200"};
        // The draw-buffer constants must be set before the clip volume, and only when the argument
        // is nonzero; the clip call comes in both cases.
        if (buffers != 0) expected.insert(expected.begin(), "draw_buffer_constants");
        EXPECT_EQ(r.calls, expected);
        const EeView ee = r.ee();
        const std::uint32_t cam = ee.read32(route_view_ee::kCamera);
        ASSERT_NE(cam, 0u);
        EXPECT_EQ(r.f32(cam + 0x38), -100.0f);
        const std::uint32_t vectors = ee.read32(route_view_ee::kVectors);
        EXPECT_EQ(r.f32(vectors + 0x4), 1.5f);
        EXPECT_EQ(r.f32(vectors + 0x20), -1.5f);
        EXPECT_EQ(r.f32(vectors + 0x5C), 1.0f);
        EXPECT_EQ(ee.read32(vectors + 0x60), 0u);
        const std::uint32_t matrices = ee.read32(route_view_ee::kMatrices);
        ASSERT_NE(matrices, 0u);
        EXPECT_EQ(ee.read32(matrices + 0x100), 0u);
        const std::uint32_t fog = ee.read32(route_view_ee::kFog);
        EXPECT_EQ(r.f32(fog + 0x0), 700.0f);
        EXPECT_EQ(r.f32(fog + 0x4), 1000.0f);
        EXPECT_EQ(r.f32(fog + 0x8), 255.0f);
        EXPECT_EQ(ee.read8(fog + 0x10), 0x11);
        EXPECT_EQ(ee.read8(fog + 0x12), 0x33);
        const std::uint32_t list = ee.read32(route_view_ee::kList);
        const std::uint32_t entry = ee.read32(route_view_ee::kListEntry);
        EXPECT_EQ(ee.read32(list + 0x58), entry);
        // This word holds the address of the entry's word at +0x30, not its content. That word is
        // checked to be zero below, so the single entry ends the list.
        EXPECT_EQ(ee.read32(list + 0x5C), entry + 0x30);
        EXPECT_EQ(r.s16(list + 0x56), 1);
        EXPECT_EQ(r.s16(list + 0x54), 8);
        // The list block's words from the three screen words, its 1.5 and 0.5 factors.
        const std::pair<std::uint32_t, std::uint32_t> words[] = {{0x8, 0x5555}, {0xC, 0x6666}, {0x10, 0x6666},
                                                                 {0x14, 0x6666}, {0x48, 0x4444}, {0x4C, 0x4444},
                                                                 {0x50, 0x4444}, {0x18, 0}};
        for (const auto& [at, value] : words) EXPECT_EQ(ee.read32(list + at), value) << std::hex << at;
        for (const std::uint32_t at : {0x4u, 0x1Cu, 0x34u}) EXPECT_EQ(r.f32(list + at), 1.5f) << std::hex << at;
        for (const std::uint32_t at : {0x20u, 0x38u}) EXPECT_EQ(r.f32(list + at), 0.5f) << std::hex << at;
        EXPECT_EQ(ee.read32(entry + 0x30), 0u);
        for (const std::uint32_t at : {0xCu, 0x10u, 0x14u}) EXPECT_EQ(ee.read32(entry + at), 0xCAFEu) << at;
        EXPECT_EQ(r.f32(entry + 0x1C), 0.5f);
        // The GS state packet: four A+D pairs after the two tags, FOGCOL from the fog colour.
        const std::uint32_t packet = ee.read32(route_view_ee::kStatePacket);
        const std::uint32_t pairs = packet + 16 + 32;
        const std::uint64_t regs[4] = {0x3B, 0x3D, 0x49, 0x46};
        const std::uint64_t values[4] = {0x8000000000ull, 0x332211, 0, 1};
        for (std::uint32_t k = 0; k < 4; ++k) {
            // A pair takes 16 bytes: the 64-bit value in two little-endian words, then the
            // register number at +8. The first value needs the high word, since 0x8000000000 does
            // not fit in 32 bits.
            const std::uint64_t data =
                ee.read32(pairs + 16 * k) | std::uint64_t{ee.read32(pairs + 16 * k + 4)} << 32;
            EXPECT_EQ(data, values[k]) << k;
            EXPECT_EQ(ee.read32(pairs + 16 * k + 8), regs[k]) << k;
        }
        // Its block went back to the heap: the next block of that size takes the same place.
        EXPECT_EQ(r.rig->boot().alloc(16, 16, 9), packet);
    }
}

// Without table entries the route view runs the mission boot's own routines on the front end's
// image: the draw-buffer words and the clip volume's depth range are written.
TEST(RouteView, WithoutTableEntriesTheBootsRoutinesRun) {
    // A bare RosterRig is used on purpose: RouteRig would install its recording callbacks, and the
    // boot's routines would then not be reached.
    test::RosterRig r;
    r.fe().route_view_setup(1);
    EXPECT_FALSE(r.noted("draw_buffer_constants without the mission boot (not ported)"));
    EXPECT_FALSE(r.noted("set_clip_volume without the mission boot (not ported)"));
    EXPECT_EQ(r.ee().read32(stage_ee::kDrawBufferWords), 336u);
    // 1200 is the same far depth that the recorded clip call receives as its last argument, here
    // seen as the value actually written to memory.
    EXPECT_EQ(r.ee().read_float(map_ee::kClipVolume + 0x1C), 1200.0f);
}

}  // namespace
}  // namespace mr
