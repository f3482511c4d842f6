/*
 * Builds the binary files and EE values from which the mission boot sets up a stage's units. The
 * free functions each lay out one file format, filling in offset words as the data behind them is
 * appended. StageUnitWorld uses them twice over: table() packs the name lists and entries into one
 * block, and add_to() places that block and the saved squads in EE data and puts the type, weapon,
 * shield and catalogue files in the archive. The names in its fields tie these together, so a name
 * changed in one list must be changed in the others that use it.
 */
#include "tests/support/unit_world_builder.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include "game/frontend/msg_player.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/boot/type_tables.hpp"

#include <algorithm>
#include <cstring>

namespace mr::test {

namespace {

// An empty name still writes its NUL, which keeps the names after it in their places.
void put_name(std::vector<std::uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

// A block too short for a word grows with zeros: offset 0x90 stretches a 0x80-byte block to 0x94.
// Pairs are written in order, so a later one wins where they overlap.
void put_words(std::vector<std::uint8_t>& block, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& words) {
    for (const auto& [offset, value] : words) {
        if (block.size() < offset + 4u) block.resize(offset + 4u, 0);
        put_le32(block, offset, value);
    }
}

void align(std::vector<std::uint8_t>& out, std::size_t n) {
    while (out.size() % n != 0) out.push_back(0);
}

}  // namespace

// Sixteen header bytes hold the four offsets, and the names start right behind them. With
// "unit.mdl" and three empty names the names end at 28, so block 0 starts at 32; default block
// sizes put block 1 at 160 and block 2 at 176.
std::vector<std::uint8_t> type_data_file(const TypeFileSpec& spec) {
    std::vector<std::uint8_t> f(16, 0);
    put_le32(f, 0, 16);
    for (const std::string& name : spec.names) put_name(f, name);
    if (spec.bundle_form) {
        f.push_back(static_cast<std::uint8_t>(spec.model_member));
        f.push_back(static_cast<std::uint8_t>(spec.sub_model_member));
    }
    for (int k = 0; k < 3; ++k) {
        // Padding has to come before the offset is taken, or the offset word would point at the
        // padding instead of the block.
        align(f, 16);
        put_le32(f, 4 + 4 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(f.size()));
        f.insert(f.end(), spec.blocks[static_cast<std::size_t>(k)].begin(), spec.blocks[static_cast<std::size_t>(k)].end());
    }
    return f;
}

// Builds the whole file and reads the offset word back, so the answer follows any change in the
// layout. k must be 0 to 2.
std::uint32_t type_block_offset(const TypeFileSpec& spec, int k) {
    const std::vector<std::uint8_t> f = type_data_file(spec);
    return static_cast<std::uint32_t>(f[4 + 4 * k] | f[5 + 4 * k] << 8 | f[6 + 4 * k] << 16 | f[7 + 4 * k] << 24);
}

std::vector<std::uint8_t> loadout_catalogue_file(const std::array<std::vector<LoadoutSource>, 10>& sections) {
    std::vector<std::uint8_t> f(40, 0);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // The offset points at the section's count byte. An empty section still gets an offset and
        // a zero count; the first section starts at 40, right after the ten offset words. Nothing
        // is aligned, so later offsets may be odd.
        put_le32(f, 4 * s, static_cast<std::uint32_t>(f.size()));
        f.push_back(static_cast<std::uint8_t>(sections[s].size()));
        for (const LoadoutSource& row : sections[s]) {
            put_name(f, row.bank);
            put_name(f, row.display);
            f.push_back(static_cast<std::uint8_t>(row.record));
        }
    }
    return f;
}

// Each record becomes one member: the word at 0 gives the names' offset, the word at 8 that of the
// suit block P. For the names "row.mdl" and three empty ones the text ends at 27, so P is 28 and
// the member is 104 bytes long.
std::vector<std::uint8_t> loadout_record_file(const std::vector<LoadoutRecord>& records) {
    std::vector<std::vector<std::uint8_t>> members;
    for (const LoadoutRecord& r : records) {
        std::vector<std::uint8_t> m(16, 0);
        put_le32(m, 0, 16);
        for (const std::string& name : r.names) put_name(m, name);
        align(m, 4);
        put_le32(m, 8, static_cast<std::uint32_t>(m.size()));
        const std::size_t p = m.size();
        // 76 bytes is just enough for P+72, the last word written.
        m.resize(p + 76, 0);
        put_le32(m, p + 16, static_cast<std::uint32_t>(r.p16));
        put_le32(m, p + 20, static_cast<std::uint32_t>(r.p20));
        put_le32(m, p + 72, static_cast<std::uint32_t>(r.p72));
        members.push_back(m);
    }
    return build_member_file(members);
}

std::vector<std::uint8_t> stage_name_list(const std::vector<std::string>& names) {
    std::vector<std::uint8_t> out(2, 0);
    put_le16(out, 0, static_cast<std::uint16_t>(names.size()));
    for (const std::string& name : names) put_name(out, name);
    return out;
}

// A negative index is stored as its two's complement byte, -1 as 0xFF.
std::vector<std::uint8_t> stage_indexed_list(const std::vector<std::pair<std::string, std::int8_t>>& names) {
    std::vector<std::uint8_t> out(2, 0);
    put_le16(out, 0, static_cast<std::uint16_t>(names.size()));
    for (const auto& [name, index] : names) {
        put_name(out, name);
        out.push_back(static_cast<std::uint8_t>(index));
    }
    return out;
}

std::vector<std::uint8_t> hud_stage_bundle() {
    std::vector<std::vector<std::uint8_t>> members;
    for (std::uint16_t k = 0; k < 50; ++k) {
        TibRecord r;
        r.psm = 0x13;
        r.clut = tib_transfer(0, 0x1A20, 16, 16, 1024, 1);
        // Each member has a width of its own, 8 for member 0 and 106 for member 49, so a sprite's
        // width tells which member it came from. At 8 bits a pixel the image takes w * 4 bytes.
        const auto w = static_cast<std::uint16_t>(8 + 2 * k);
        r.image = tib_transfer(2, 0x1180, w, 4, static_cast<std::size_t>(w) * 4, 2);
        members.push_back(build_texture_bank({r}));
    }
    return build_member_file(members);
}

namespace {

// 8 x 8 pixels at four bits each give the 32 image bytes, and 16 colours of four bytes the 64
// palette bytes.
std::vector<std::uint8_t> small_bank(std::uint8_t seed) {
    TibRecord r;
    r.psm = 0x14;
    r.clut = tib_transfer(0, 0x100, 8, 2, 64, seed);
    r.image = tib_transfer(1, 0x200, 8, 8, 32, seed);
    return build_texture_bank({r});
}

}  // namespace

std::vector<std::uint8_t> StageUnitWorld::table() const {
    // The StageTable: header, lists, entries.
    std::vector<std::uint8_t> t(0x40, 0);
    // Appends a part on a 4-byte boundary and stores its offset from the table's start in the
    // given header word. The 0x40 header bytes are reserved beforehand, so the first part lands at
    // 0x40.
    const auto place = [&t](std::uint32_t header, const std::vector<std::uint8_t>& bytes) {
        while (t.size() % 4 != 0) t.push_back(0);
        put_le32(t, header, static_cast<std::uint32_t>(t.size()));
        t.insert(t.end(), bytes.begin(), bytes.end());
    };
    place(mr::StageTable::kTypeNames, stage_name_list(type_names));
    place(mr::StageTable::kEquipmentNames, stage_name_list(weapon_names));
    place(mr::StageTable::kShieldNames, stage_indexed_list({{"shield", 0}}));
    place(mr::StageTable::kMeleeNames, stage_name_list({}));
    std::vector<std::uint8_t> unit_bytes;
    // Each unit takes eight halfwords, 16 bytes, in the order of the struct's fields. Writing at
    // size() appends, which relies on put_le16 growing the vector.
    for (const Unit& u : units)
        for (const std::int16_t v : {u.type, u.side, u.word4, u.weapon, u.word8, u.shield, u.melee, u.word_e})
            put_le16(unit_bytes, unit_bytes.size(), static_cast<std::uint16_t>(v));
    place(mr::StageTable::kUnitEntries, unit_bytes);
    std::vector<std::uint8_t> group_bytes;
    for (const Group& g : groups)
        for (const std::int16_t v : {g.key, g.unit, g.members}) put_le16(group_bytes, group_bytes.size(), static_cast<std::uint16_t>(v));
    // The groups carry no count; a row with key -1 closes them.
    for (const std::int16_t v : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{0}})
        put_le16(group_bytes, group_bytes.size(), static_cast<std::uint16_t>(v));
    place(mr::StageTable::kGroupEntries, group_bytes);
    std::vector<std::uint8_t> flag_bytes;
    put_le16(flag_bytes, 0, slot_flags);
    put_le32(flag_bytes, 4, unlock_mask);
    place(mr::StageTable::kSlotFlags, flag_bytes);
    return t;
}

// Reads the fields as they are at the time of the call, so later changes to them have no effect on
// the data already written.
void StageUnitWorld::add_to(FrontEndData& data, CdaArchiveBuilder& archive) const {
    data.put_bytes(kTable, table());

    // The player's save data and sortie pilots.
    data.put8(mr::stage_tables_ee::kTeam, team);
    for (std::uint32_t v = 0; v < 3; ++v) {
        const Squad& q = squads[v];
        // Squad entries are 8 bytes apart. The signed fields are stored as bytes, so -1 (none)
        // becomes 0xFF.
        data.put_bytes(roster_ee::kSortieTeam + 8 * v,
                       {q.suit, static_cast<std::uint8_t>(q.weapon), static_cast<std::uint8_t>(q.shield),
                        static_cast<std::uint8_t>(q.melee), static_cast<std::uint8_t>(q.word_e), q.members, 0, 0});
        data.put8(mr::msgee::kSortiePilot + v, sortie_pilots[v]);
    }
    for (std::uint32_t p = 0; p < 2; ++p) {
        data.put8(roster_ee::kOptionB + p, pilot_classes[p]);
        data.put_bytes(roster_ee::kSupplyLists + 10 * p,
                       std::vector<std::uint8_t>(pilot_skills[p].begin(), pilot_skills[p].end()));
    }

    // The loadout catalogue: both teams' suit and weapon sections; one record.
    std::array<std::vector<LoadoutSource>, 10> sections;
    // Every row uses record index 0, because the record file below holds a single record. Sections
    // 4 to 9 stay empty.
    for (const std::string& name : suit_rows) sections[0].push_back({kSuitBankName, name, 0});
    for (const std::string& name : weapon_rows) sections[2].push_back({kWeaponBankName, name, 0});
    sections[1] = sections[0];
    sections[3] = sections[2];
    archive.add("catalogue.bin", loadout_catalogue_file(sections));
    LoadoutRecord record;
    record.names = {"row.mdl", "", "", vantframe_suits ? kVantframeProgram : ""};
    archive.add("records.bin", loadout_record_file({record}));
    archive.add(kSuitBankName, small_bank(3)).add(kWeaponBankName, small_bank(5));
    data.put_string(mr::loadout_ee::kCatalogueName, "catalogue.bin");
    data.put_string(mr::loadout_ee::kRecordName, "records.bin");
    data.put_string(mr::stage_tables_ee::kBundleName, "equip.pak");

    // Type and weapon files, the unit models, the equipment bundle with the shield.
    for (const auto& [name, bytes] : model_files) archive.add(name, bytes);
    const auto is_suit = [this](const std::string& name) {
        return std::find(suit_rows.begin(), suit_rows.end(), name) != suit_rows.end();
    };
    for (const TypeFile& f : type_files) {
        TypeFileSpec spec;
        // Only type files listed in suit_rows take the vantframe form; others, such as the default
        // enemy.typ, keep the plain one.
        const bool vantframe = vantframe_suits && is_suit(f.name);
        const auto model = type_models.find(f.name);
        spec.names = {model == type_models.end() ? "unit.mdl" : model->second, vantframe ? kVantframeAnimation : "", "", vantframe ? kVantframeProgram : ""};
        spec.blocks[0][0x50] = f.hit_points;
        put_words(spec.blocks[0], f.words);
        // This replaces the whole of block 1, so its length also moves block 2.
        if (const auto points = type_points.find(f.name); points != type_points.end()) spec.blocks[1] = points->second;
        std::vector<std::uint8_t> bytes = type_data_file(spec);
        // resize would also cut a longer file, so a suit's names and blocks have to fit in 448
        // bytes. With the defaults they take 208, and zeros fill the rest.
        if (vantframe) bytes.resize(kVantframeSize, 0);
        archive.add(f.name, bytes);
    }
    if (vantframe_suits) {
        archive.add(kVantframeAnimation, std::vector<std::uint8_t>(32, 0));
        archive.add(kVantframeProgram, std::vector<std::uint8_t>(32, 0));
    }
    for (const WeaponFile& f : weapon_files) {
        TypeFileSpec spec;
        std::vector<std::uint8_t>& b = spec.blocks[0];
        put_le16(b, 0xC, f.half_c);
        put_le32(b, 0x14, static_cast<std::uint32_t>(f.magazine0));
        put_le32(b, 0x20, static_cast<std::uint32_t>(f.magazine1));
        // The float's bits are copied unchanged into an integer for the little-endian write: 0.5
        // becomes 0x3F000000.
        std::uint32_t pose = 0;
        std::memcpy(&pose, &f.pose, 4);
        put_le32(b, 0x2C, pose);
        put_le16(b, 0x64, f.half_64);
        put_words(b, f.words);
        archive.add(f.name, type_data_file(spec));
    }
    TypeFileSpec shield;
    shield.names = {"shield.mdl", "", "", ""};
    shield.bundle_form = true;
    // Member 1 is the shield's model, so the order in the bundle below must stay type file first,
    // model second.
    shield.model_member = 1;
    shield.blocks[0][0] = shield_points;
    put_le16(shield.blocks[0], 8, shield_delay);
    archive.add("equip.pak", build_member_file({type_data_file(shield), shield_model}));

    // The stage bundle, one projectile model, the map size and the heading scale.
    data.put_bytes(kStageBundle, hud_stage_bundle());
    // The word holds the address of the bundle placed just above.
    data.put32(mr::shot_ee::kStageBundle, kStageBundle);
    data.put_bytes(mr::shot_ee::kModelList, {0, 0x80});
    data.put8(mr::shot_ee::kAnimationList, 127);
    data.put8(mr::shot_ee::kSubModelList, 127);
    data.put16(mr::map_ee::kMapSize, static_cast<std::uint16_t>(map_width));
    data.put16(mr::map_ee::kMapSize + 2, static_cast<std::uint16_t>(map_depth));
    data.put_float(mr::stage_tables_ee::kHeadingScale, heading_scale);
}

}  // namespace mr::test
