// The front end's boot over the minimal front end (front_end_folder.hpp): the UI start-up's three
// data files (the UI data file: a table of offsets to its parts, the glyph atlas, the fonts, the
// icon, options, prompt-marker and radio bank chains and two text sources; the memory-card UI data
// file: offsets to two bank chains; the pad vibration file) and the boot image screen's picture (a
// texture bank chain).
//
// Input: an edit of one of the four files (ArchiveEntryRig::next_edit: u8 the file, modulo 4: UI
// data, card UI data, vibration, boot picture; u16 where the bytes go, u16 the size afterwards, the
// bytes; the file at most twice its own size and 4 KiB more). The UI start-up runs as the top machine's boot state runs it, then the boot image
// screen frame by frame as the Game runs it, START pressed in its second frame.
//
// What must hold: the UI start-up ends, or stops with the heap's exhaustion, a table row or member
// outside its file, or an error of the EE image's or a texture bank's own; either way the game heap still walks, and no EE byte outside the heap
// changed but the words the start-up publishes. The boot image screen then either refuses its
// picture with one of those errors or ends in its third frame having given back every heap block
// it took, the heap still walking and the screen's words cleared.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the UI started and the boot image screen
// ended.
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/fuzz/archive_entry_rig.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/support/front_end_frame.hpp"

namespace {

bool refusal_expected(const std::exception& e) {
    return mr::fuzz::outside_its_file(e) ||
           mr::fuzz::starts_with_any(e.what(), {"heap exhausted", "EE read out of range", "EE write out of range",
                                                "texture bank"});
}

// The EE words outside the heap that the UI start-up writes.
const std::vector<mr::fuzz::EeRange>& ui_boot_words() {
    static const std::vector<mr::fuzz::EeRange> words = [] {
        std::vector<mr::fuzz::EeRange> w;
        const auto word = [&](std::uint32_t a, std::uint32_t n = 4) { w.push_back({a, a + n}); };
        for (const std::uint32_t a :
             {mr::kUiDataWord, mr::kFontBankWord, mr::kGlyphChainWord, mr::kUiIconChainWord, mr::kRadioIconChainWord,
              mr::kOptionsObjectsWord, mr::kOptionsTextFieldsWord, mr::kOptionsMenuListsWord, mr::kOptionsBackdropWord,
              mr::kUiScissorPacketWord, mr::kOptionsFramesWord, mr::kOptionsBoxesWord, mr::kUiAlphaTestPacketWord,
              mr::kRecordsRectsWord, mr::kRecordsPageWord, mr::kCardUiDataWord, mr::kCardUiBlockWord,
              mr::msgee::kMarkerChain, mr::msgee::kMarkerSet, mr::msgee::kMarkerList, mr::ee_sound::kPatternTable})
            word(a);
        word(mr::kFontsFirstTimeFlag, 1);
        word(mr::kCampaignResetFlag, 1);
        word(mr::msgee::kMarkerBuilt, 1);
        word(mr::msgee::kMarkerDirection, 2);
        word(mr::msgee::kMarkerPulse, 2);
        word(mr::ui_options::kControlTypes, 304);
        for (const std::uint32_t a : mr::kIconClutCopies) word(a, 64);
        return w;
    }();
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mr::fuzz::FrontEndBootFiles f;
    static mr::fuzz::ArchiveEntryRig rig(f.data, {}, f.archive, f.rooms);
    const std::size_t room = rig.next_edit(data, size);
    const std::string& name = rig.rooms[room].name;
    mr::Game& game = *rig.g.game;
    mr::BootImage& b = game.boot();

    try {
        mr::ui_boot(b);
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": " + e.what());
        mr::fuzz::check_heap_walk(b, name);
        mr::fuzz::check_ee_writes(rig.start, b, ui_boot_words(), name);
        return 0;
    }
    mr::fuzz::check_heap_walk(b, name);
    mr::fuzz::check_ee_writes(rig.start, b, ui_boot_words(), name);

    const std::uint32_t in_use = mr::fuzz::heap_in_use(b);
    bool done = false;
    int frames = 0;
    try {
        while (!done && frames < 8) {
            done = mr::test::front_end_frame(game, frames == 1 ? mr::pad_button::kStart : 0,
                                             [](const mr::FrontEnd& fe) { return fe.boot_image_screen(1); });
            ++frames;
        }
    } catch (const std::exception& e) {
        FUZZ_CHECK(refusal_expected(e), name + ": boot image screen: " + e.what());
        mr::fuzz::check_heap_walk(b, name);
        return 0;
    }
    FUZZ_CHECK(done && frames == 3, name + ": the boot image screen ran " + std::to_string(frames) + " frames");
    FUZZ_CHECK(mr::fuzz::heap_in_use(b) == in_use,
               name + ": the boot image screen kept " + std::to_string(mr::fuzz::heap_in_use(b) - in_use) + " blocks");
    mr::fuzz::check_heap_walk(b, name);
    mr::fuzz::reached();
    return 0;
}
