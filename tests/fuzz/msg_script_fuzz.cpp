// Message scripts played by the front end's message player, frame by frame.
//
// Input: four control bytes, then the script database as the archive holds it (word 0 = 15, word
// 1 = entry count, then one offset per entry; entries of prefixes, step tables and step code),
// placed where a loaded scene's script lies (at most 64 KiB; zero bytes after it). Control bytes:
// the entry requested, the number of frames (1..8), the scene kind (0..5), and the pad: its low
// nibble picks the buttons newly pressed and held in odd frames (cross, down, START, triangle).
// The scene has three message objects of four sprites, a text field of two lines, the face
// panels and the prompt marker.
//
// What must hold: every frame returns (a step without its end-of-frame instruction ends after
// 4,096 instructions), with a result whose low four bits are 0 or 1; the only exception is an EE
// access past the top of EE RAM, rethrown as std::out_of_range "msg frame (db " + the area +
// ", stage ..."; the script is not changed; nothing is written outside the scene's own records
// (the work area, the sets' records, sprite arrays and bank chains, the text field, the list, the
// scene object and the scissor packet), the draw queue and the EE words of the sound driver, the
// message scenes, the mission clock, the camera focus and the HUD flags.
//
// Reached (mr::fuzz::reached, the corpus test's probe): an entry played for a frame.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/world.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/msg_scene_fixture.hpp"

namespace {

constexpr std::uint32_t kMaxScript = 64 * 1024;
constexpr std::uint16_t kPads[4] = {0x0040, 0x4000, 0x0800, 0x0010};

using Range = mr::fuzz::EeRange;

mr::test::MsgSceneSpec scene_spec() {
    mr::test::MsgSceneSpec spec;
    spec.kind = mr::msgkind::kRadio;
    spec.script.assign(kMaxScript, 0);
    spec.text_lines = 2;
    spec.face_panels = true;
    return spec;
}

// What the player may write: the scene's records and the fixed EE words it works with.
std::vector<Range> writable(const mr::test::MsgScene& s) {
    const mr::BootImage& b = s.boot();
    std::vector<Range> r = {
        {s.script, s.script + kMaxScript},  // the input itself
        {s.area, s.area + mr::msgwa::kSize},
        {mr::kPadWorkAreaSecond + mr::pad_area::kHeld, mr::kPadPressed + 2},  // the harness's pads
        {s.text, s.text + mr::kTextFieldSize},
        {s.menu, s.menu + mr::kMenuListSize},
        {s.scene_object, s.scene_object + 216},
        {s.scissor, s.scissor + 64},
        {0x2D0000, 0x2D3000},  // the draw-queue layers' entries
        {0x3A80D8, 0x3A8100},  // sound enables, counters, effect serial; draw-queue counts
        {0x3A8160, 0x3A8161},  // the stream channels' turn
        {mr::ee_sound::kEffectsPaused, mr::ee_sound::kEffectsPaused + 16},
        {mr::ee_sound::kQueueHead, mr::ee_sound::kDirectory},  // stream queue and channels
        {mr::ee_sound::kSoundRecords, mr::ee_sound::kSoundRecords + 64 * mr::test::MsgSceneSpec::kVoiceEntries},
        {mr::ee_sound::kReplyWord, mr::ee_sound::kReplyWord + 16},
        {0x1EE47D0, 0x1EE4810},  // cycled CLUTs
        {0x1EE4940, 0x1EE4980},
        {mr::msgee::kMsgPadHeld, mr::msgee::kMsgPadHeld + 8},
        {mr::world_ee::kFocusB, mr::world_ee::kFocusB + 8},
        {mr::msgee::kHudFlags, mr::msgee::kHudFlags + 8},
        {mr::msgee::kClockFrames, mr::msgee::kClockStopped + 1},
        {mr::msgee::kTipsOpen, mr::msgee::kSceneOpen + 1},
        {mr::msgee::kMarkerDirection, mr::msgee::kMarkerPulse + 2},
    };
    std::vector<std::uint32_t> sets = {s.marker_set};
    for (std::uint32_t i = 0; i < 3; ++i) sets.push_back(s.object(i));
    for (std::uint32_t i = 0; i < 3; ++i) sets.push_back(s.faces + mr::kSpriteSetSize * i);
    for (const std::uint32_t set : sets) {
        r.push_back({set, set + mr::kSpriteSetSize});
        const std::uint32_t sprites = b.read32(set + 28);
        r.push_back({sprites, sprites + mr::kSpriteSize * b.read32(set + 44)});
        // The bank chain, to the end of its last block's CLUT.
        std::uint32_t block = b.read32(set + 24);
        const std::uint32_t first = block;
        while (b.read32(block + 12) != 0) block += b.read32(block + 12);
        r.push_back({first, block + b.read32(block + 4) + 16 + 64});
    }
    const std::uint32_t text_sprites = b.read32(s.text + 76);
    r.push_back({text_sprites, text_sprites + mr::kSpriteSize * 2});
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mr::test::MsgScene scene(scene_spec());
    static const std::vector<std::uint8_t> clean = scene.boot().ee_ram;
    static const std::vector<Range> ranges = writable(scene);
    if (size < 4) return 0;
    mr::BootImage& b = scene.boot();
    const auto entry = static_cast<std::int16_t>(data[0]);
    const int frames = data[1] % 8 + 1;
    const std::uint8_t kind = data[2] % 6;
    const std::uint16_t pad = kPads[data[3] & 3] * ((data[3] >> 2) & 1);
    const std::size_t script_size = std::min<std::size_t>(size - 4, kMaxScript);
    std::copy_n(data + 4, script_size, b.ee_ram.begin() + scene.script);
    scene.set8(mr::msgwa::kKind, kind);
    scene.set16(mr::msgwa::kEntryCount, script_size >= 8 && b.read32(scene.script) == 15 ? b.read16(scene.script + 4) : 0);
    scene.game().stream_slots() = {};

    for (int f = 0; f < frames; ++f) {
        scene.game().sound_requests().clear();
        scene.pad(f % 2 == 1 ? pad : 0, f % 2 == 1 ? pad : 0);
        std::int32_t result = 0;
        try {
            result = scene.player().entry(entry, 0);
        } catch (const std::out_of_range& e) {
            const std::string what = e.what();
            const std::string prefix = "msg frame (db " + std::to_string(scene.area) + ", stage ";
            FUZZ_CHECK(what.rfind(prefix, 0) == 0, what);
            break;
        }
        FUZZ_CHECK((result & 0xF) == 0 || (result & 0xF) == 1, std::to_string(result));
        if (f == 0) mr::fuzz::reached();
    }

    FUZZ_CHECK(std::equal(data + 4, data + 4 + script_size, b.ee_ram.begin() + scene.script), "script changed");
    // Every page that differs from the clean scene (where the script is all zeros) is checked
    // byte by byte (the script's own bytes are the input's), then put back for the next input.
    for (std::uint32_t i = 0; i < mr::kEeRamSize; i += mr::fuzz::kEePage) {
        if (std::memcmp(clean.data() + i, b.ee_ram.data() + i, mr::fuzz::kEePage) == 0) continue;
        mr::fuzz::check_page_writes(clean.data() + i, b.ee_ram.data() + i, i, ranges, "msg script");
        std::copy_n(clean.begin() + i, mr::fuzz::kEePage, b.ee_ram.begin() + i);
    }
    return 0;
}
