// The scene half of the ROUTE SETUP fixture (route_setup_scene_fixture.hpp).
#include "tests/support/route_setup_scene_fixture.hpp"

#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/world.hpp"
#include "game/frontend/map_view.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/route_setup_fixture.hpp"
#include "tests/support/route_table_writer.hpp"
#include "tests/support/stage_ai_data_builder.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/transition_kinds.hpp"

#include <string>

namespace mr::test {

namespace {

namespace mc = route_ee::map_cursor;
namespace rp = route_point_field;

constexpr const char* kSceneRouteFile = "stages/routes/route_setup.dat";
// Goes into both the stage number word and put_stage_routes, which have to name the same stage.
constexpr std::uint32_t kStage = 5;

// Model instances made by the scene build get a few zeroed bone records.
InstanceRoutines scene_instances() {
    // The create routine gives an instance three zeroed bones and stores their count and address
    // in it. Clone does nothing, so a cloned instance gets no bone records from here.
    InstanceRoutines r;
    r.create = [](BootImage& boot, const InstanceCreate& call) {
        constexpr std::uint32_t kBones = 3;
        boot.write32(call.instance + kInstanceBoneCount, kBones);
        boot.write32(call.instance + kInstanceBones, boot.alloc_zeroed(kBones * kBoneRecordSize, 16, 200));
    };
    r.clone = [](BootImage&, const InstanceClone&) {};
    return r;
}

StageMap scene_map(const RouteSetupSceneSpec& spec) {
    // Works on a copy, so the spec stays as the test wrote it and its width and depth can still be
    // used later in the constructor.
    StageMap map = spec.map;
    // Tile type 1 has to exist before ground cells can use it. A map with fewer than two types is
    // filled up with flat ones; a longer list is left alone.
    if (map.tile_types.size() < 2) map.tile_types.resize(2, StageMapTileType::flat(0));
    for (const auto& c : spec.layer_refused) map.set_layer(2, c[0], c[1], 1);
    // A refused ground cell: its tile takes the second tile type, whose cell flags bit 0 is set
    // on that cell.
    for (const auto& c : spec.ground_refused) {
        // A tile is 10 by 10 cells. Cell (37, 42) lies in tile (3, 4), and its flag is at 7 * 10 +
        // 2 = 72. All tiles listed here share type 1, so its flags are the union of the listed
        // cells.
        map.tile(c[0] / 10, c[1] / 10).type = 1;
        map.tile_types[1].flags[static_cast<std::size_t>((c[0] % 10) * 10 + c[1] % 10)] |= 1;
    }
    return map;
}

void write_route(BootImage& b, std::uint32_t row, std::int16_t capacity, const std::vector<RoutePointSpec>& points) {
    // The row's first word already holds its table's address, so the waypoints are written in
    // place and the row keeps its table.
    write_route_table(b, row, b.read32(row), capacity, points);
}

}  // namespace

// Makes a waypoint with no orders or marker of its own: both order bytes are inherited and the
// link is the last one. Tests change single fields of the result.
RoutePointSpec placed(std::int16_t x, std::int16_t z, std::int8_t facing) {
    RoutePointSpec p;
    p.x = x;
    p.z = z;
    p.direction = facing;
    p.byte6 = route_ee::kInherited;
    p.byte7 = route_ee::kInherited;
    p.mode = route_ee::kNoMarker;
    p.byte9 = route_ee::kLastLink;
    return p;
}

RoutePointSpec path_point(std::int16_t x, std::int16_t z) {
    // Starts from a placed waypoint so that only the flags differ; kinds tells the two apart by
    // this bit.
    RoutePointSpec p = placed(x, z);
    p.flags = rp::kPathPoint;
    return p;
}

// Runs in two phases. Everything that must be in memory or on the disc at start goes into data and
// archive before the game is made; later changes are written to the boot image of the running
// game.
RouteSetupSceneFixture::RouteSetupSceneFixture(const RouteSetupSceneSpec& spec) : instances_(scene_instances()) {
    pack_.route_slot_byte = 2;
    pack_.map.slot_byte = 3;
    FrontEndData data;
    pack_.put(data);
    data.put32(route_ee::kMapHeaderWord, 0);  // the stage's map is built below
    put_camera_periods(data);
    data.sound_words(1, 1, 1, 200);
    // The screen's fades of type 2 take 15 frames.
    data.put_float(screen_fx::kFadeType2FromBlack, 0.25f).put_float(screen_fx::kFadeType2ToBlack, 0.25f);
    put_transition_kinds(data);
    data.put16(kEeStageNumber, 0x100 | kStage);
    CdaArchiveBuilder archive;
    StageRouteFileBuilder routes_file;
    routes_file.add_route(straight_route(50, 60, 3));
    archive.add(kSceneRouteFile, routes_file.bytes());
    pack_.add_to(archive);
    StageFixture(scene_map(spec)).add_to(data, archive);
    put_stage_sortie(data, spec.sortie, 0xFFFFFFFF);
    put_route_setup_menus(data);
    // Takes the finished data and archive, so entries for either belong above this line.
    machine_ = std::make_unique<FrontEndGame>(data, GameOptions{}, archive);

    BootImage& b = boot();
    // Comes before the deployment scene is built, as do the stage AI, command array, routes and
    // path grids below, so the scene finds them in place.
    map_build(b);
    load_stage_ai(b, StageAiData{}, spec.map.width, spec.map.depth);
    b.write32(world_ee::kCommandArray, b.alloc_zeroed(120 * 32, 16, 3));
    RouteDescriptorBuilder descriptor;
    descriptor.routes = {0};
    put_stage_routes(b, kStage, kSceneRouteFile, descriptor);
    // The passability grid the path search reads, all open (the map's cells, one row a z).
    put_ee_path_grids(b, std::vector<std::string>(static_cast<std::size_t>(spec.map.depth) * 10,
                                                  std::string(static_cast<std::size_t>(spec.map.width) * 10, '.')));

    // From here on the work area exists, and scene, cursor and current_route have pointers to
    // follow.
    fe().build_deployment_scene();
    // The map's own update places the tiles' models, which this scene has none of: counted only.
    game().map_view().simulation->routines.map_update = [this](Simulation&) { ++map_updates; };
    {
        // Replaces the path search with a predictable one that logs each request, ignores the grid
        // and always succeeds. The lambda holds this, so the fixture must stay at its address
        // while the game can call it.
        game().map_view_cache().path_search = [this](Simulation&, std::int32_t fx, std::int32_t fz, std::int32_t tx,
                                                     std::int32_t tz, std::vector<std::uint8_t>& out) {
            path_searches.push_back({fx, fz, tx, tz});
            std::vector<std::array<std::int16_t, 2>> steps;
            std::int32_t x = fx, z = fz;
            // Moves one cell per step on both axes until each matches. From (2, 3) to (5, 4) the
            // steps are (3, 4), (4, 4), (5, 4): the start is left out, the goal included. Equal
            // ends give no steps.
            while (x != tx || z != tz) {
                x += tx > x ? 1 : tx < x ? -1 : 0;
                z += tz > z ? 1 : tz < z ? -1 : 0;
                steps.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(z)});
            }
            out = search_path_bytes(steps);
            return true;
        };
    }

    // The routes in the squads' tables (route_select bound each row to its table), the presets in
    // tables of their own, then the current squad selected afresh.
    for (std::uint32_t k = 0; k < route_ee::kRouteKinds; ++k) {
        // Squad tables take the spec's capacity, while each preset below gets its own zeroed table
        // of 200 waypoints.
        write_route(b, route(k), spec.capacity, spec.routes[k]);
        for (std::uint32_t p = 0; p < 3; ++p) {
            const std::uint32_t row = route_ee::kRouteLists[k] + route_ee::kHeaderSize * p;
            write_route_table(b, row, b.alloc_zeroed(16 * 200, 16, 65), 200, spec.presets[k][p]);
        }
    }
    // Needed again because the tables were rewritten after the scene was built. The cursor is
    // placed afterwards, so the spec's cell is the one the test starts with.
    fe().route_select(scene());
    put_cursor(spec.cursor[0], spec.cursor[1]);
    make_pad_work_area_neutral(b.ee(), kPadWorkAreaSecond);
}

// Read from memory on each call and not cached, so the helpers below follow the game when it
// changes these pointers.
std::uint32_t RouteSetupSceneFixture::scene() const { return boot().read32(route_ee::kWorkAreaWord); }
std::uint32_t RouteSetupSceneFixture::cursor() const { return boot().read32(scene() + route_ee::kWorkFocus); }
// Gives the address of the squad's header row; the waypoint table's address is the first word in
// that row.
std::uint32_t RouteSetupSceneFixture::route(std::uint32_t squad) {
    return route_ee::kHeaders + route_ee::kHeaderSize * squad;
}
std::uint32_t RouteSetupSceneFixture::current_route() const { return boot().read32(scene() + route_ee::kWorkHeader); }

void RouteSetupSceneFixture::put_cursor(std::int16_t x, std::int16_t z) const {
    // A cell is 10 units wide and the cursor goes to its centre: cell 12 becomes 125. The position
    // and the cell words are both set here so that they agree without a cursor update.
    boot().write_float(cursor() + mc::kX, static_cast<float>(x * 10 + 5));
    boot().write_float(cursor() + mc::kZ, static_cast<float>(z * 10 + 5));
    boot().write16(scene() + route_ee::kWorkCursorCellX, static_cast<std::uint16_t>(x));
    boot().write16(scene() + route_ee::kWorkCursorCellX + 2, static_cast<std::uint16_t>(z));
}

void RouteSetupSceneFixture::select(std::int16_t i) const { fe().select_waypoint(scene(), i); }

std::int16_t RouteSetupSceneFixture::s16(std::uint32_t address) const {
    return static_cast<std::int16_t>(boot().read16(address));
}
std::uint8_t RouteSetupSceneFixture::mode() const { return boot().read8(scene() + route_ee::kWorkMode); }
// Writes only the mode byte; nothing the game would do on a mode change is run.
void RouteSetupSceneFixture::set_mode(std::uint8_t m) const { boot().write8(scene() + route_ee::kWorkMode, m); }
std::uint8_t RouteSetupSceneFixture::cursor_state() const { return boot().read8(cursor() + mc::kState); }

std::vector<std::array<std::int16_t, 2>> RouteSetupSceneFixture::cells() const {
    return route_cells(boot(), current_route());
}

std::string RouteSetupSceneFixture::kinds() const {
    std::string s;
    // One letter per waypoint in route order: a placed one, two path points and another placed one
    // read "PppP". An empty route gives an empty string.
    for (std::int32_t i = 0; i < route_count(boot(), current_route()); ++i)
        s += (route_flags(boot(), current_route(), i) & rp::kPathPoint) != 0 ? 'p' : 'P';
    return s;
}

std::int8_t RouteSetupSceneFixture::facing(std::int16_t i) const {
    // Goes through the row's first word to the 16-byte waypoint and reads the heading as signed.
    // The index is not checked, so it must be below the route's count.
    return static_cast<std::int8_t>(
        boot().read8(boot().read32(current_route()) + 16 * static_cast<std::uint32_t>(i) + rp::kHeading16));
}

std::array<std::uint8_t, 3> RouteSetupSceneFixture::orders_and_label(std::int16_t i) const {
    // The returned bytes are, in order, move style, defensive and mode, the last being the marker
    // label.
    const std::uint32_t e = boot().read32(current_route()) + 16 * static_cast<std::uint32_t>(i);
    return {boot().read8(e + rp::kMoveStyle), boot().read8(e + rp::kDefensive), boot().read8(e + rp::kMode)};
}

}  // namespace mr::test
