#pragma once
// A booted roll stage for the mission edits and the mission dump: the RollStage with its AI set-up
// words in a BootImage whose heap is laid out, the boot log, a temporary folder for the edits file
// and the dump, and the archive's extra files that edit values name:
//   "vf/second.typ"        a vantframe (suit row 1 of team 1; suit code 0x10 names it)
//   "usr/ovo/dat/100"      a non-vantframe type (program aip0001)
//   "usr/ovo/dat/ace.mfb"  a vantframe with an ace's skill 9
//   "usr/ovo/dat/vfdat075.mfb" (skill 12) and, when `ace_stand_in_skill` is 0 or more,
//   "usr/ovo/dat/vfdat082.mfb" with that skill
//   "wp/second.typ"        weapon row 1 (weapon code 0x10 names it)
// Suit code c uses suit row 1 when c is 0x10, else row 0; weapon codes likewise.

#include "game/frontend/game.hpp"
#include "game/machine/boot_image.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/roll_stage.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unit_type_builder.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

struct MissionEditsRig {
    TempDir dir{"mission_edits"};
    BootLog log;
    std::unique_ptr<BootImage> boot;
    RollStage stage;

    static RollStage default_stage() {
        RollStage s;
        s.group11_entry = -1;
        s.suits = {"vf/suit.typ", "vf/second.typ"};
        s.hand_weapons = {"wp/gun.typ", "wp/second.typ"};
        return s;
    }

    explicit MissionEditsRig(RollStage s = default_stage(), std::int16_t ace_stand_in_skill = 8) : stage(std::move(s)) {
        CdaArchiveBuilder cda;
        RollStage::add_files(cda);
        cda.add("vf/second.typ", UnitTypeFile{"second.mdl", "secondX.anb", "", "aip0002.aip", 3, 448}.bytes());
        cda.add("usr/ovo/dat/100", UnitTypeFile{"tank.mdl", "tank.anb", "", "aip0001.aip", 0, 0}.bytes());
        cda.add("usr/ovo/dat/ace.mfb", UnitTypeFile{"ace.mdl", "aceX.anb", "", "aip0002.aip", 9, 448}.bytes());
        cda.add("usr/ovo/dat/vfdat075.mfb", UnitTypeFile{"hero.mdl", "heroX.anb", "", "aip0002.aip", 12, 448}.bytes());
        if (ace_stand_in_skill >= 0)
            cda.add("usr/ovo/dat/vfdat082.mfb",
                    UnitTypeFile{"heroB.mdl", "heroBX.anb", "", "aip0002.aip", ace_stand_in_skill, 448}.bytes());
        cda.add("wp/second.typ", UnitTypeFile{"second_gun.mdl", "", "", "", 0, 0}.bytes());
        boot = std::make_unique<BootImage>(write_game_folder(dir, {}, cda), &log);
        boot->heap.init(GameHeap::kBootCapacity, 0);
        stage.write(*boot);
        stage.write_ai_setup(*boot);
        boot->write32(0x3A8810, RollStage::kTable);
        boot->write8(0x30C640 + 0x10, 1);  // suit code 0x10: row 1
        boot->write8(0x30C668 + 0x10, 1);  // weapon code 0x10: row 1
        boot->mission_edits_file = dir / "mission_edits.txt";
    }

    void edits(std::string_view text) const { dir.write("mission_edits.txt", text); }

    std::int16_t s16(std::uint32_t a) const { return static_cast<std::int16_t>(boot->read16(a)); }
    std::uint32_t header(std::uint32_t word) const { return boot->read32(RollStage::kTable + word); }
    std::uint32_t entries() const { return RollStage::kTable + header(36); }
    std::uint32_t group_row(std::uint32_t g) const { return RollStage::kTable + header(40) + 6 * g; }
    std::uint32_t entry_of(std::uint32_t g) const {
        return entries() + 16 * static_cast<std::uint32_t>(s16(group_row(g) + 2));
    }
    std::uint32_t route_point(std::uint32_t r, std::uint32_t i) const {
        return boot->read32(RollStage::kRouteTable + 16 * r) + 16 * i;
    }
};

}  // namespace mr::test
