// The loading of a message scene from its archive files: the compiled script (its header read for
// the entries' prefixes), the texture bank files of the message objects and face panels, the
// radio scene's face layout file and the text source, for each scene kind 0..5
// (MsgSceneFiles, front_end_fixtures.hpp); then the scene's release as its screens release it.
//
// Input: an edit of one of the scenes' files (ArchiveEntryRig::next_edit: u8 the file, modulo their
// count; u16 where the bytes go, u16 the size afterwards, the bytes). The scene of the first kind
// that reads the file is loaded. The prompt marker was built before, as the UI start-up builds it.
//
// What must hold: the load ends, or stops with the heap's exhaustion, a texture bank chain outside
// its file, or an error of the EE image's or a texture bank's own, the heap still walking; no EE byte outside the heap changes but the radio scene's
// face panel and layout words and the tips scene's byte; a scene loaded has its kind, its entry
// count from its script's header (0 unless the first word is 15), every entry kind 1..3 and every
// option and flag 0 or 1; a radio scene's face layout table counts no more rows than its row block
// holds (the message player walks that many); its release gives back every heap block the load
// took.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a scene loaded and released.
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

struct Rig {
    mr::fuzz::MsgSceneFiles f;
    mr::fuzz::ArchiveEntryRig files{f.data, {}, f.archive, f.rooms};
    Rig() {
        mr::msg_marker_setup(files.g.boot());
        files.start = files.g.boot().ee_ram;
    }
};

bool refusal_expected(const std::exception& e) {
    return mr::fuzz::outside_its_file(e) ||
           mr::fuzz::starts_with_any(e.what(), {"heap exhausted", "EE read out of range", "EE write out of range",
                                                "texture bank"});
}

const std::vector<mr::fuzz::EeRange> kSceneWords = {
    {mr::msgee::kFacePanelSets, mr::msgee::kFacePanelSets + 4},
    {mr::msgee::kFaceLayout, mr::msgee::kFaceLayout + 4},
    {mr::msgee::kTipsOpen, mr::msgee::kTipsOpen + 1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::size_t room = rig.files.next_edit(data, size);
    const std::uint32_t kind = rig.f.room_kind[room];
    const std::string label = rig.files.rooms[room].name + " (kind " + std::to_string(kind) + ")";
    mr::BootImage& b = rig.files.g.boot();
    const std::uint32_t in_use = mr::fuzz::heap_in_use(b);

    std::uint32_t area = 0;
    try {
        area = mr::msg_scene_load(b, kind, mr::fuzz::MsgSceneFiles::kNumber, 0);
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), label + ": " + e.what());
        mr::fuzz::check_heap_walk(b, label);
        mr::fuzz::check_ee_writes(rig.files.start, b, kSceneWords, label);
        return 0;
    }
    mr::fuzz::check_heap_walk(b, label);
    mr::fuzz::check_ee_writes(rig.files.start, b, kSceneWords, label);

    namespace wa = mr::msgwa;
    FUZZ_CHECK(b.read8(area + wa::kKind) == kind, label);
    const std::uint32_t script = b.read32(area + wa::kScript);
    const std::uint16_t count = b.read16(area + wa::kEntryCount);
    FUZZ_CHECK(count == (b.read32(script) == 15 ? (b.read32(script + 4) & 0xFFFF) : 0u), label);
    for (std::uint32_t n = 0; n < wa::kEntries; ++n) {
        const std::uint16_t entry_kind = b.read16(area + wa::kEntryKind + 2 * n);
        FUZZ_CHECK(entry_kind >= 1 && entry_kind <= 3, label + ": entry kind " + std::to_string(entry_kind));
        FUZZ_CHECK(b.read8(area + wa::kEntryOptions + n) <= 1, label);
        for (std::uint32_t j = 0; j < 3; ++j) FUZZ_CHECK(b.read16(area + wa::kEntryFlags + 6 * n + 2 * j) <= 1, label);
    }

    if (kind == mr::msgkind::kRadio) {
        const std::uint32_t layout = b.read32(mr::msgee::kFaceLayout);
        const auto rows = static_cast<std::int16_t>(b.read16(layout));
        const std::uint32_t room = b.heap.block_data_size(b.read32(layout + 4)).value_or(0);
        FUZZ_CHECK(rows <= 0 || static_cast<std::uint32_t>(rows) * 20 <= room,
                   label + ": the face layout counts " + std::to_string(rows) + " rows in " + std::to_string(room) + " bytes");
    }

    rig.files.g.fe().msg_scene_release(area);
    FUZZ_CHECK(mr::fuzz::heap_in_use(b) == in_use,
               label + ": the release kept " + std::to_string(mr::fuzz::heap_in_use(b) - in_use) + " blocks");
    mr::fuzz::check_heap_walk(b, label);
    mr::fuzz::reached();
    return 0;
}
