#pragma once
// The front ends the front end's fuzz targets boot, shared with the seed writer so that the seeds
// are the very files each target replaces: each a boot executable's data, an archive, and the
// archive files an input replaces (each with room for twice its size and 4 KiB more).
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/builder_stage.hpp"
#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/deployment_pack_builder.hpp"
#include "tests/support/deployment_screen_files.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_folder.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/stage_route_builder.hpp"

#include "game/frontend/route_tables.hpp"
#include "game/machine/boot_image.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mr::fuzz {

using Rooms = std::vector<std::pair<std::string, std::size_t>>;

// The named files of the archive, in the order named, each with room for twice its size and
// 4 KiB more.
inline Rooms rooms_of(const test::CdaArchiveBuilder& archive, const std::vector<std::string>& names) {
    Rooms out;
    for (const std::string& name : names)
        for (const auto& file : archive.files())
            if (file.name == name) {
                out.emplace_back(name, 2 * std::size_t{file.size} + 4096);
                break;
            }
    return out;
}

// The minimal front end with its UI start-up files and boot image screen (front_end_folder.hpp);
// the rooms: the UI data file, the card UI data file, the vibration file, the boot picture.
struct FrontEndBootFiles {
    test::FrontEndFiles files;
    test::FrontEndData data;
    test::CdaArchiveBuilder archive;
    Rooms rooms;
    FrontEndBootFiles() {
        test::add_front_end(files, data, archive);
        rooms = rooms_of(archive, {files.ui.ui_name, files.ui.card_name, files.ui.vibration_name,
                                   files.boot_image.bank_name});
    }
};

// One message scene of each kind 0..5, number 1 (situation number 1 loads scene 1), in the first
// campaign cycle: scripts of three entries with every prefix the header read takes, two banks per
// bank file; the rooms: every file of the scenes, by name, and the kind that reads each (the
// first that does).
struct MsgSceneFiles {
    static constexpr std::uint32_t kNumber = 1;
    test::FrontEndData data;
    test::CdaArchiveBuilder archive;
    Rooms rooms;
    std::vector<std::uint32_t> room_kind;

    static std::vector<std::uint8_t> script() {
        using test::MsgScriptEntry;
        return test::MsgScriptBuilder()
            .entry(MsgScriptEntry().wait(1).entry_kind(2, 1).entry_flags(0, 1, 1).clock_prefix(3, 5).priority(5).step({12}))
            .entry(MsgScriptEntry().wait(0xFFFFFFFF).entry_kind(3, 0).priority(9).step({12}).step({12}))
            .entry(MsgScriptEntry().wait(1).step({12}))
            .build();
    }
    static test::MsgSceneArchive::Scene scene(std::uint32_t kind) {
        return test::MsgSceneArchive::Scene(kind, kNumber).with_script(script());
    }

    MsgSceneFiles() {
        test::MsgSceneArchive scenes;
        for (std::uint32_t kind = 0; kind <= 5; ++kind) scenes.scene(scene(kind));
        scenes.situation_number(kNumber, static_cast<std::int16_t>(kNumber));
        scenes.add_to(data, archive);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : scenes.files()) names.push_back(name);
        rooms = rooms_of(archive, names);
        for (const auto& room : rooms) {
            std::uint32_t kind = 0;
            while (kind < 5 && !test::MsgSceneArchive().scene(scene(kind)).files().contains(room.first)) ++kind;
            room_kind.push_back(kind);
        }
    }
};

// The deployment screen's front end (deployment_front_end); the rooms: the deployment file, the
// layout and text file, the first cycle's target text, the first cycle's briefing scene's files
// and the map window's textures, which the radio window's map window loads by name.
struct DeploymentFiles {
    test::DeploymentScreenFiles files;
    test::MapData map;
    test::CdaArchiveBuilder archive;
    test::FrontEndData data = test::deployment_front_end(files, map, archive);
    Rooms rooms;
    DeploymentFiles() {
        std::vector<std::string> names = {files.deployment_name, files.layout_name,
                                          files.target_directory + "target_03.txt"};
        test::MsgSceneArchive scene;
        scene.scene(test::MsgSceneArchive::Scene(2, test::kDeploymentStage));
        for (const auto& [name, bytes] : scene.files()) names.push_back(name);
        for (std::uint32_t k = 0; k < test::MapData::kMarkerTextures; ++k) names.push_back(test::MapData::marker_name(k));
        for (std::uint32_t k = 0; k < test::MapData::kContactTextures; ++k) names.push_back(test::MapData::contact_name(k));
        names.push_back(test::MapData::position_name());
        rooms = rooms_of(archive, names);
    }
};

// The campaign screens' common objects over the deployment screen's front end
// (deployment_front_end); the rooms: the common file and backgrounds 0 and 3 (chains of one and of
// four banks).
struct CampaignObjectsFiles {
    test::DeploymentScreenFiles files;
    test::MapData map;
    test::CdaArchiveBuilder archive;
    test::FrontEndData data = test::deployment_front_end(files, map, archive);
    Rooms rooms;
    CampaignObjectsFiles() {
        rooms = rooms_of(archive, {test::CampaignScreenFiles().common_name, test::CampaignScreenFiles::background_name(0),
                                   test::CampaignScreenFiles::background_name(3)});
    }
};

// The stage epilogue's models: the stage's index file, whose word at +4 is the offset of three
// names of equal length (each with its NUL), and each name's resource list "<name>.tmd" with the
// model files its lines name (one missing); the rooms: the index file and two of the lists.
struct EpilogueModelFiles {
    static constexpr const char* kIndexFile = "stage/epilogue.idx";
    test::FrontEndData data;
    test::CdaArchiveBuilder archive;
    Rooms rooms;
    EpilogueModelFiles() {
        std::vector<std::uint8_t> index(16, 0);
        index[4] = 16;
        for (const char c : std::string_view("ab\0mm\0nn", 8)) index.push_back(static_cast<std::uint8_t>(c));
        index.push_back(0);
        archive.add(kIndexFile, index);
        archive.add("ab.tmd", std::string_view("TEX_DMY,d\nMDL,m1.mfb,m1.trk,m1.sub\n"));
        archive.add("mm.tmd", std::string_view("MDL,m1.mfb\nMDL,gone.mfb\nMDL,m1.mfb,m1.trk\n"));
        archive.add("nn.tmd", std::string_view("TEX_RES,t\n"));
        archive.add("m1.mfb", std::string_view("model"));
        archive.add("m1.trk", std::string_view("tracks"));
        archive.add("m1.sub", std::string_view("sub"));
        rooms = rooms_of(archive, {kIndexFile, "ab.tmd", "mm.tmd"});
    }
};

// The deployment scene's front end: the builder pack (deployment_pack_builder.hpp; with the scene's
// kind 1, three route slots; six-slot map windows), stage 5 of 20 x 15 tiles (stage_map_20x15)
// with its files, squads 0..2 deployed, and the stage's route file: a route for each squad and
// one for the extra slot. The rooms: the pack, the route file and the map's data file.
struct DeploymentSceneFiles {
    static constexpr std::uint16_t kStage = 5;
    static constexpr const char* kRouteFile = "stages/routes/deploy.dat";
    test::DeploymentPack pack;
    test::RouteDescriptorBuilder routes;
    test::FrontEndData data;
    test::CdaArchiveBuilder archive;
    Rooms rooms;
    DeploymentSceneFiles() {
        pack.route_slot_byte = 2;
        pack.map.slot_byte = 3;
        pack.put(data);
        data.put32(route_ee::kMapHeaderWord, 0);  // the stage's map is built on the machine
        test::put_camera_periods(data);
        test::put_stage_sortie(data, 0x7000, 0xFFFFFFFF);
        data.put16(kEeStageNumber, kStage);
        test::StageRouteFileBuilder file;
        routes.routes = {file.add_route(test::straight_route(50, 60, 4)), file.add_route(test::straight_route(80, 40, 3)),
                         file.add_route(test::straight_route(120, 100, 5)), file.add_route(test::straight_route(30, 30, 2))};
        routes.options = {0, -1, -1, 1, -1, -1, 2, -1, -1};
        routes.extra_count = 1;
        routes.extra_choices = {3, 0, 0};
        archive.add(kRouteFile, file.bytes());
        pack.add_to(archive);
        test::StageFixture(test::stage_map_20x15()).add_to(data, archive);
        rooms = rooms_of(archive, {pack.name, kRouteFile, test::StageFixture::kMapDataFileName});
    }
};

}  // namespace mr::fuzz
