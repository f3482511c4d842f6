#pragma once
// The deployment scene's data pack for tests: one archive entry whose 44 rows {offset, size}
// number its blocks (models, texture banks and a bank chain), with the boot executable's tables
// that name the entries the scene and its map windows take, the pack's name, the route slot byte,
// the squad colours and the camera presets. Built on the map window's data (MapData), whose
// marker and position textures keep their entries; its contact textures move to entries 36..40,
// as entries 20..24 are the scene's models here.
//
// Every model is a one-bone model of kind 2 (relocated on first use), so that freeing its
// instance frees its copy too. The cursor's chain (entry 18) is two banks whose 16-entry CLUTs
// have alpha 0x10 + i in entry i.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/map_data_builder.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct DeploymentPack {
    static constexpr std::uint32_t kEntries = 44;
    static constexpr std::uint32_t kChainEntry = 18;
    static constexpr std::uint32_t kChainBanks = 2;
    static constexpr std::uint32_t kClutEntries = 16;

    std::string name = "stage/deploy00.pak";
    std::uint8_t route_slot_byte = 2;  // EE 0x371A40: route slots - the record's kind
    MapData map;                       // its slot byte (EE 0x371A41) sizes the map windows
    std::array<std::array<std::uint8_t, 3>, 4> squad_colours = {
        {{0xC0, 0x20, 0x10}, {0x10, 0xC0, 0x20}, {0x20, 0x10, 0xC0}, {0x80, 0x80, 0x80}}};
    std::array<float, 3> preset_angles = {0.5f, 0.75f, 1.0f};
    std::array<float, 3> preset_distances = {400.0f, 800.0f, 1600.0f};

    // The model tables (EE 0x371590, 0x3715A0) and texture tables (0x3715E0, 0x3716C8, 0x3716F0).
    std::array<std::uint16_t, 5> group_first_models = {1, 2, 3, 4, 5};
    std::array<std::uint16_t, 5> group_second_models = {5, 6, 7, 8, 9};
    std::array<std::uint16_t, 5> group_textures = {25, 26, 27, 28, 30};
    std::array<std::uint16_t, 6> icon_textures = {31, 32, 41, 42, 25, 26};
    std::array<std::uint16_t, 2> label_textures = {27, 28};

    // Whether entry n is a model (else a texture bank or the chain).
    static bool is_model(std::uint32_t n);
    static std::vector<std::uint8_t> model();
    // Texture bank n: one PSMCT32 image of (8 + n % 8) x (4 + 2 (n / 8)) texels.
    static std::vector<std::uint8_t> bank(std::uint32_t n);
    static std::vector<std::uint8_t> chain();

    // The pack file.
    std::vector<std::uint8_t> bytes() const;
    void put(FrontEndData& data) const;
    void add_to(CdaArchiveBuilder& archive) const;
};

}  // namespace mr::test
