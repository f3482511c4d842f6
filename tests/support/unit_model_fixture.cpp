/*
 * Writes the tables, templates and unit records that the unit model slots work on into a mission
 * image, in one constructor call. The unit and model tables come first, because later steps read
 * their addresses back from the image. Templates and the part B table are then allocated through
 * the animation builder, and the unit records are reset last.
 */
#include "tests/support/unit_model_fixture.hpp"

namespace mr::test {

namespace {
constexpr std::uint32_t kDrawBlockSizeWord = 0x3A8710, kTextureOffsetWord = 0x3A8724;
constexpr std::uint32_t kWeaponTable = 0x3A89D4, kPartBTable = 0x3A89DC, kPartCTable = 0x3A89E4;
}  // namespace

UnitModelFixture::UnitModelFixture(MissionImageBuilder& image, AnimationBuilder& anim, const UnitModelSetup& setup) {
    image.unit_count(static_cast<std::int16_t>(setup.units)).unit_tables().unit_model_tables();
    image.put32(kDrawBlockSizeWord, setup.block).put32(kTextureOffsetWord, setup.texture_offset);
    // Slot 0 gets one bone per body parent and the other three get one, matching the templates
    // below; the default parents {-1, 0} give slot 0 two.
    for (int k = 0; k < 4; ++k)
        anim.slot_instances(k, k == 0 ? static_cast<std::uint32_t>(setup.body_parents.size()) : 1, setup.block);
    body_template = anim.type_template(image.unit_type_table(), setup.body_parents, setup.block, 0xB0000000u);
    anim.tracks(body_template, setup.body_tracks);
    anim.motions(body_template, setup.body_motions);
    const std::uint32_t points = image.unit_point_table(0);
    image.put32(points + 4 * 3, 1).put32(points + 4 * 4, 1).put32(points + 4 * 18, 0);
    anim.type_template(image.get32(kWeaponTable), {-1}, setup.block, 0xA0000000u);
    image.put32(image.weapon_type_block(0) + 12, 0x12);  // class 2
    part_b_table = anim.alloc(2 * 348);
    image.put32(kPartBTable, part_b_table);
    anim.type_template(part_b_table, {-1}, setup.block, 0xC0000000u);
    // The entry's word at +8 holds an address, so the index 3 needs a word of its own.
    const std::uint32_t index = anim.alloc(4);
    image.put16(index, 3);
    image.put32(part_b_table + 8, index);
    anim.type_template(image.get32(kPartCTable), {-1}, setup.block, 0xD0000000u);
    for (int u = 0; u < setup.units; ++u) {
        image.unit(u, 0, 1);
        const std::uint32_t r = unit_record(image, u);
        for (std::uint32_t f = 0; f < 24; f += 4) image.put32(r + f, 0);  // position and angles
        image.put32(r + 144, 0).put32(r + 148, 0).put16(r + 58, 0);
        image.put16(r + 46, 0xFFFF).put16(r + 48, 0xFFFF).put16(r + 50, 0xFFFF);
        image.put32(r + 64, 1).put32(r + 68, 1);
    }
}

}  // namespace mr::test
