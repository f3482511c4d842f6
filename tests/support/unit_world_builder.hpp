#pragma once
// Files and EE data of a stage's unit world for the mission boot's tests: type data files, the
// loadout catalogue and its record file, the equipment bundle, and the StageTable's name lists,
// unit entries and group entries.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

// A type data file: +0 the offset of four names (model, animation, sub-model, program; "" none),
// followed in bundle form by the model and sub-model member bytes; +4, +8, +12 the offsets of the
// three parameter blocks.
struct TypeFileSpec {
    std::array<std::string, 4> names;
    bool bundle_form = false;
    std::int8_t model_member = -1;
    std::int8_t sub_model_member = -1;
    std::array<std::vector<std::uint8_t>, 3> blocks = {std::vector<std::uint8_t>(0x80, 0),
                                                       std::vector<std::uint8_t>(16, 1),
                                                       std::vector<std::uint8_t>(16, 2)};
};
std::vector<std::uint8_t> type_data_file(const TypeFileSpec& spec);
// Where the file puts parameter block k (its offset word's value).
std::uint32_t type_block_offset(const TypeFileSpec& spec, int k);

// A row source of the loadout catalogue: texture bank file name, display name, record index.
struct LoadoutSource {
    std::string bank;
    std::string display;
    std::int8_t record = 0;
};
// Ten sections (2c + s), each a count byte and its row sources, after ten offsets.
std::vector<std::uint8_t> loadout_catalogue_file(const std::array<std::vector<LoadoutSource>, 10>& sections);

// A record of the record file: four file names and the suit words P+16, P+20, P+72.
struct LoadoutRecord {
    std::array<std::string, 4> names;
    std::int32_t p16 = 0, p20 = 0, p72 = 0;
};
std::vector<std::uint8_t> loadout_record_file(const std::vector<LoadoutRecord>& records);

// A stage name list: a u16 count and the names (each followed by its index byte when given).
std::vector<std::uint8_t> stage_name_list(const std::vector<std::string>& names);
std::vector<std::uint8_t> stage_indexed_list(const std::vector<std::pair<std::string, std::int8_t>>& names);

// A stage bundle of 50 texture banks, member k an 8-bit bank 8 + 2k pixels wide and 4 high: what
// the HUD sprite set-up takes its slots from.
std::vector<std::uint8_t> hud_stage_bundle();

// A stage's unit world for the stage tables: a StageTable in EE (type, equipment, shield and melee
// lists, unit and group entries, slot flags), the player's saved squads and sortie pilots, the
// loadout catalogue and record files, the type files, the equipment bundle, the texture banks, the
// stage bundle, the map size and the heading scale. Fields are public: tests change them before
// add_to.
struct StageUnitWorld {
    static constexpr std::uint32_t kTable = 0x478000;        // the StageTable (below the heap)
    static constexpr std::uint32_t kStageBundle = 0x480000;  // hud_stage_bundle()
    // The texture banks of the catalogue's suit rows and weapon rows (the stage tables rebase the
    // weapon rows' bank in place).
    static constexpr const char* kSuitBankName = "suit.tib";
    static constexpr const char* kWeaponBankName = "gun.tib";

    struct Unit {  // a StageUnitEntry
        std::int16_t type = 0, side = 1, word4 = 0, weapon = 0, word8 = 0, shield = -1, melee = -1, word_e = 0;
    };
    struct Group {  // a StageGroupEntry
        std::int16_t key = 0, unit = 0, members = 0;
    };
    struct Squad {  // a saved squad entry
        std::uint8_t suit = 0;
        std::int8_t weapon = 0, shield = -1, melee = -1, word_e = 0;
        std::uint8_t members = 3;
    };
    struct TypeFile {
        std::string name;
        std::uint8_t hit_points = 50;  // parameter byte +0x50
        // Further words of the parameter block: (offset, value), written after the above.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> words = {};
    };
    struct WeaponFile {
        std::string name;
        std::int32_t magazine0 = 6, magazine1 = 2;  // +0x14, +0x20
        float pose = 0.5f;                          // +0x2C
        std::uint16_t half_c = 0, half_64 = 0;      // +0xC, +0x64
        // Further words of the parameter block: (offset, value), written after the above.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> words = {};
    };

    std::uint8_t team = 1;
    std::vector<std::string> type_names = {"old0.typ", "old1.typ", "old2.typ", "enemy.typ"};
    std::vector<std::string> weapon_names = {"old0.wpn", "old1.wpn", "old2.wpn", "enemy.wpn"};
    std::vector<TypeFile> type_files = {{"suit_a.typ", 40}, {"suit_bb.typ", 60}, {"enemy.typ", 80}};
    std::vector<WeaponFile> weapon_files = {{"gun_a.wpn", 6, 2, 0.5f, 11, 12}, {"gun_bb.wpn", 9, 3, 0.25f, 21, 22},
                                            {"enemy.wpn", 4, 1, 1.5f, 31, 32}};
    // The catalogue's suit and weapon rows of the team: display names are type and weapon files.
    std::vector<std::string> suit_rows = {"suit_a.typ", "suit_bb.typ"};
    std::vector<std::string> weapon_rows = {"gun_a.wpn", "gun_bb.wpn"};
    std::vector<Unit> units = {{0, 1, 1, 0, 2, -1, -1, 0}, {1, 1, 0, 1, 0, -1, -1, 0}, {2, 1, 0, 2, 0, -1, -1, 0},
                               {3, 2, 3, 3, 4, 0, -1, 5},  {-1, 2, 0, 0, 0, -1, -1, 0}};
    std::vector<Group> groups = {{10, 0, 3}, {11, 1, 3}, {12, 2, 3}, {20, 3, 3}, {21, 4, 2}};
    std::uint16_t slot_flags = 0;
    // The stage's unlock mask, the u32 four bytes after the slot flag word, which the deployment's
    // pilot availability reads: every pilot unlocked.
    std::uint32_t unlock_mask = 0xFFFFFFFF;
    // The model files the type files name, as the archive holds them; the model each type file names
    // ("unit.mdl" for a type file not listed) and its point table (parameter block 1, s32 bones;
    // TypeFileSpec's for a type file not listed).
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> model_files = {
        {"unit.mdl", std::vector<std::uint8_t>(32, 4)}};
    std::map<std::string, std::string> type_models;
    std::map<std::string, std::vector<std::uint8_t>> type_points;
    // The shield's model, the equipment bundle's member 1.
    std::vector<std::uint8_t> shield_model = std::vector<std::uint8_t>(32, 2);
    std::array<Squad, 3> squads = {Squad{0, 0, -1, -1, 7, 3}, Squad{1, 1, -1, -1, 0, 2}, Squad{0, 1, -1, -1, 0, 1}};
    std::array<std::uint8_t, 3> sortie_pilots = {0, 1, 0xFF};
    std::array<std::uint8_t, 2> pilot_classes = {1, 3};
    std::array<std::array<std::uint8_t, 10>, 2> pilot_skills = {
        std::array<std::uint8_t, 10>{1, 5, 255, 255, 255, 255, 255, 255, 255, 255},
        std::array<std::uint8_t, 10>{3, 2, 10, 33, 8, 255, 255, 255, 255, 255}};
    std::uint8_t shield_points = 9;
    std::uint16_t shield_delay = 300;
    std::int16_t map_width = 20, map_depth = 15;
    float heading_scale = 3.14159265f;

    // The team's suits as the enemy rolls take them: suit_rows' type files are vantframes (448
    // bytes, animation kVantframeAnimation, program kVantframeProgram) and the catalogue's record
    // names the program.
    bool vantframe_suits = false;
    static constexpr const char* kVantframeAnimation = "unitX.anb";
    static constexpr const char* kVantframeProgram = "aip0002.aip";
    static constexpr std::size_t kVantframeSize = 448;

    // The StageTable's bytes (add_to puts them at kTable).
    std::vector<std::uint8_t> table() const;
    void add_to(FrontEndData& data, CdaArchiveBuilder& archive) const;
};

}  // namespace mr::test
