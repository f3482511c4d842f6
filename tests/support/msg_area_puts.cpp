/*
 * Writes the memory image of a loaded message scene entirely through UiPuts, so the same bytes
 * land in whichever memory stands behind it. Nothing is allocated: msg_area derives its addresses
 * from the base and returns them for the test to use. msg_faces and msg_voices add the shared
 * face, marker and sound data.
 */
#include "tests/support/msg_area_puts.hpp"

#include "game/audio/ee_sound.hpp"
#include "tests/support/sound_data_builder.hpp"

namespace mr::test {

MsgArea msg_area(UiPuts& puts, const MsgAreaSpec& spec) {
    MsgArea a;
    const std::uint32_t b = spec.base;
    // The text field is the last block. Its line packets start at 0xE000 and take 320 bytes each,
    // so 25 lines (8000 bytes) fit before the next area's base at 0x10000. Likewise a script
    // longer than 0x2000 bytes would run into the sets.
    a.area = b;
    a.script = b + 0x8000;
    a.sets = b + 0xA000;
    a.menu = b + 0xA100;
    a.packet = b + 0xA200;
    a.scissor_reset = b + 0xA300;
    a.scissor = b + 0xA400;

    std::vector<std::uint8_t> script = spec.script;
    if (script.empty()) script = {15, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < script.size(); ++i) puts.put8(a.script + static_cast<std::uint32_t>(i), script[i]);
    // The entry count is the low half of the script's second word, so a given script needs at
    // least six bytes. {15, 0, 0, 0, 3, 0, 0, 0} gives 3.
    const std::uint32_t count = script[4] | script[5] << 8;

    // Sets lie 0x800 bytes apart from 0xB000, so a fifth would start at 0xD000, on the text field.
    for (std::int32_t s = 0; s < spec.sets; ++s) {
        puts.sprite_set(a.set(s), a.upload(s), 0, 0, a.sprite(s, 0), 0, static_cast<std::uint32_t>(spec.sprites));
        for (std::int32_t n = 0; n < spec.sprites; ++n) puts.put8(a.sprite(s, n) + 18, 0);
    }
    if (spec.text_lines > 0) {
        a.text = b + 0xD000;
        puts.put32(a.text + 76, a.text_sprite(0)).put32(a.text + 96, a.text_packet(0));
        puts.put16(a.text + 112, 0).put16(a.text + 114, static_cast<std::uint16_t>(spec.text_lines));
    }

    // The pointers come last because a.text stays 0 unless the block above has set it.
    const std::uint32_t w = a.area;
    puts.put32(w + msgwa::kScript, a.script).put32(w + msgwa::kObjects, spec.sets > 0 ? a.sets : 0);
    puts.put16(w + msgwa::kObjectCount, static_cast<std::uint16_t>(spec.sets)).put32(w + msgwa::kText, a.text);
    puts.put32(w + msgwa::kMenu, a.menu).put32(w + msgwa::kStatePacket, a.packet);
    puts.put32(w + msgwa::kScissorResetPacket, a.scissor_reset).put32(w + msgwa::kScissorPacket, a.scissor);
    for (std::uint32_t n = 0; n < msgwa::kEntries; ++n) {
        puts.put16(w + msgwa::kEntryFlags + 6 * n, 1);
        puts.put8(w + msgwa::kEntryOptions + n, msgwa::kDefaultEntryOption);
        puts.put16(w + msgwa::kEntryKind + 2 * n, static_cast<std::uint16_t>(msgwa::kDefaultEntryKind));
    }
    puts.put16(w + msgwa::kWaitMode, static_cast<std::uint16_t>(msgwa::kDefaultWaitMode));
    puts.put16(w + msgwa::kCurrent, static_cast<std::uint16_t>(msgwa::kNoEntry));
    puts.put16(w + msgwa::kEntryCount, static_cast<std::uint16_t>(count));
    puts.put8(w + msgwa::kKind, spec.kind).put32(w + msgwa::kFlags, spec.flags);
    return a;
}

MsgFaces msg_faces(UiPuts& puts) {
    MsgFaces f;
    for (std::int32_t k = 0; k < 3; ++k)
        puts.sprite_set(f.set(k), f.upload(k), 0, 0, f.sprite(k, 0), 0, MsgFaces::kSprites);
    puts.put16(f.layout, MsgFaces::kSprites).put16(f.layout + 2, 0).put32(f.layout + 4, f.layout + 0x100);
    for (std::uint32_t i = 0; i < MsgFaces::kSprites; ++i) {
        // Rows are 20 bytes; row 5 stands at (105, 210). Only the position and the two scales are
        // written.
        const std::uint32_t row = f.layout + 0x100 + 20 * i;
        puts.put16(row, static_cast<std::uint16_t>(100 + i)).put16(row + 2, static_cast<std::uint16_t>(200 + 2 * i));
        puts.put_float(row + 8, 1.0f).put_float(row + 12, 1.0f);
    }
    puts.sprite_set(f.marker, f.marker + 0x80, 0, 0, f.marker_sprite(0), 0, 2);
    puts.put32(0x3A8D80, f.sets).put32(0x3A8D84, f.layout).put32(0x3A8EF8, f.marker);
    puts.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    return f;
}

void msg_voices(UiPuts& puts, std::uint32_t entries) {
    const std::vector<std::uint8_t> directory = vcinfo_file(voice_entries(entries));
    for (std::size_t i = 0; i < directory.size(); ++i)
        puts.put8(ee_sound::kDirectory + static_cast<std::uint32_t>(i), directory[i]);
    puts.put32(ee_sound::kStreamEnable, 1);
}

}  // namespace mr::test
