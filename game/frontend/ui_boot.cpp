// The front end's one-time UI start-up (see ui_boot.hpp).
#include "game/frontend/ui_boot.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_options.hpp"

#include <string>

namespace mr {

namespace {

// Heap tags handed to the allocator with each block, temporary frame tables included, so a new
// block for either group of screens should carry the tag of its group. The menu lists in
// fonts_and_windows_init use 216 instead.
constexpr std::uint8_t kOptionsTag = 215, kCardTag = 192;
constexpr std::uint8_t kFontCode = 22;

constexpr std::uint32_t kOptionsTableSource = 0x31BA48, kOptionsTable = ui_options::kControlTypes, kOptionsTableBytes = 304;
constexpr std::uint32_t kIconClutBank = 17;
constexpr std::uint32_t kClutBytes = 64;
// The UI files' members located by offset words at their start: the font (glyphs of 242 bytes),
// texts (2-byte units) and texture bank chains (16-byte headers).
constexpr std::uint32_t kFontGlyphBytes = 242, kTextUnitBytes = 2, kBankHeaderBytes = 16;

// The bank chain located by the offset word at +word of a UI file, held to the file.
std::uint32_t ui_chain(const BootImage& boot, const GameFile& file, std::uint32_t word) {
    return bank_chain_in_file(boot, file, file.located(word, kBankHeaderBytes, "texture bank chain"));
}
// Words of the campaign screens cleared when the reset flag is set, in this order.
constexpr std::uint32_t kCampaignResetWords[] = {0x340650, 0x340658, 0x340652, 0x340654, 0x340656};

// The GS state packets, each a PacketBuffer whose first 32 bytes stay free for the seal's tags.
enum class StateKind { blend, alpha_test, scissor, alloc_only };
// One row of the boot table below: state_packet builds a buffer of this size and kind, and
// fonts_and_windows_init stores its address in the word.
struct StatePacket {
    std::uint32_t word;  // EE word that holds the buffer
    std::uint32_t size;
    StateKind kind;
};
// Built from first to last, so the order here is also the order of the heap allocations. The
// alloc_only rows get just a buffer, and whoever draws through one writes its contents.
constexpr StatePacket kStatePackets[] = {
    {kOptionsBackdropWord, 128, StateKind::blend}, {kUiScissorPacketWord, 80, StateKind::scissor},
    {kOptionsFramesWord, 496, StateKind::alloc_only}, {kOptionsBoxesWord, 560, StateKind::alloc_only},
    {kUiAlphaTestPacketWord, 128, StateKind::alpha_test}, {kRecordsRectsWord, 464, StateKind::alloc_only},
    {kRecordsPageWord, 128, StateKind::blend},
};
constexpr std::uint64_t kAlphaBlend = 0x44;      // (Cs - Cd) x As + Cd

// Allocates a buffer and, except for alloc_only, fills it with GS register writes and seals it, so
// that it can be drawn again without being rebuilt. An alloc_only buffer comes back with its write
// pointer as packet_alloc left it, without the 32-byte gap.
std::uint32_t state_packet(BootImage& boot, std::uint32_t size, StateKind kind) {
    const std::uint32_t buffer = packet_alloc(boot, size);
    if (kind == StateKind::alloc_only) return buffer;
    // Must come before the first packet_add_reg, or the register writes would land in the space
    // the seal needs for its tags.
    boot.write32(buffer + kPacketWrite, boot.read32(buffer + kPacketWrite) + 32);
    if (kind == StateKind::scissor) {
        const std::uint64_t width = boot.read32(kScreenWidth), height = boot.read32(kScreenLines);
        // SCISSOR bounds are inclusive, hence the minus ones: the right edge goes in from bit 16
        // and the bottom edge from bit 48, while left and top stay 0. A 640 x 448 screen gives 639
        // << 16 | 447 << 48, which is 0x01BF0000027F0000.
        packet_add_reg(boot, buffer, gsreg::kScissor1, ((width - 1) & 0xFFFFFFFF) << 16 | (height - 1) << 48);
    } else {
        packet_add_reg(boot, buffer, gsreg::kZBuf1, zbuf1_masked(boot));
        // Zero in these three registers means nearest-texel filtering, no forced alpha bit and
        // repeating texture coordinates, so the packet does not inherit such settings from
        // whatever was drawn before it.
        packet_add_reg(boot, buffer, gsreg::kTex1_1, 0);
        packet_add_reg(boot, buffer, gsreg::kFba1, 0);
        packet_add_reg(boot, buffer, gsreg::kClamp1, 0);
        // Only blend and alpha_test get this far, so the else branch is the alpha test. A new
        // StateKind would fall into it too unless it is handled earlier.
        if (kind == StateKind::blend)
            packet_add_reg(boot, buffer, gsreg::kAlpha1, kAlphaBlend);
        else
            packet_add_reg(boot, buffer, gsreg::kTest1, gsreg::kAlphaTestOn);
    }
    // Sealing comes last because the tags describe the finished contents; a register added
    // afterwards would not be covered.
    packet_buffer_seal(boot, buffer, 1);
    return buffer;
}

// Every sprite of a set drawn at scale 1.0 without the global 2D scale.
void unscaled(BootImage& boot, std::uint32_t set, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        // Indices for which the set has no sprite are passed over, so count may include gaps.
        if (sprite_address(boot, set, i) == 0) continue;
        sprite_set_scale(boot, set, i, 1.0f, 1.0f);
        sprite_clear_flags(boot, set, i, spriteflag::kGlobalScale);
    }
}

// A frame table of `count` bytes from the top of the heap, entry k = frames(k).
template <typename Frames>
std::uint32_t frame_table(BootImage& boot, std::int32_t count, std::uint8_t tag, Frames frames) {
    // The table is scratch memory that the caller owns and must free once sprite_set_init has used
    // it. Entry k is the bank that sprite k shows, cut to one byte, so bank numbers must stay
    // below 256.
    const std::uint32_t table = boot.alloc_top(static_cast<std::uint32_t>(count), 16, tag);
    for (std::int32_t k = 0; k < count; ++k) boot.write8(table + static_cast<std::uint32_t>(k), frames(k));
    return table;
}

// A card sprite set over `chain` of `count` sprites, each unscaled at its table position.
void card_sprite_set(BootImage& boot, std::uint32_t set, std::uint32_t chain, std::int32_t count,
                     std::uint32_t table) {
    // The chain is stored before sprite_set_init, as in the OPTIONS set, because the table's
    // entries are bank numbers within this chain.
    boot.write32(set + 24, chain);
    sprite_set_init(boot, set, count, table);
    for (std::int32_t j = 0; j < count; ++j) {
        // Four bytes per sprite, so sprite 3 has its x at +12 and its y at +14. Both card sets
        // read from the start of the same table, so sprite j begins at the same place in each.
        const std::uint32_t at = kCardSpritePositions + 4 * static_cast<std::uint32_t>(j);
        sprite_clear_flags(boot, set, j, spriteflag::kGlobalScale);
        sprite_set_scale(boot, set, j, 1.0f, 1.0f);
        sprite_set_pos(boot, set, j, static_cast<std::int16_t>(boot.read16(at)),
                       static_cast<std::int16_t>(boot.read16(at + 2)));
    }
    // The function takes over the frame table its caller allocated; the callers must not free it
    // again.
    boot.heap.free(table);
}

// Frame lines (four lines in 1/16 pixel) and backing rectangle of the card screens.
constexpr std::uint32_t kFrameColour = 0xFF8A24;  // blue 0xFF, green 0x8A, red 0x24
struct Line {
    std::int32_t x1, y1, x2, y2;
};
// Divide by 16 for pixels: the first line runs down x 60 from y 0 to y 400, and the third runs
// along y 70 from x 0 to x 580.
constexpr Line kFrameLines[] = {
    {960, 0, 960, 6400}, {960, 6400, 10240, 6400}, {0, 1120, 9280, 1120}, {9280, 1120, 9280, 7168}};

}  // namespace

// The order matters: the UI data word and the glyph chain word must be set before
// fonts_and_windows_init, which reads both, and pause_menu_objects_build needs the glyph chain as
// well. Each chain word is likewise written before the setup that depends on it.
void ui_boot(BootImage& boot) {
    const std::string ui_name = boot.read_string(kUiDataNameAddress, BootImage::kNameLimit);
    const std::uint32_t u = boot.load_asset(ui_name);
    boot.write32(kUiDataWord, u);
    const GameFile ui(boot, u);
    // A font already published is kept, whereas the glyph chain word below is replaced on each
    // call.
    if (boot.read32(kFontBankWord) == 0) boot.write32(kFontBankWord, ui.located(16, kFontGlyphBytes, "font"));
    boot.write32(kGlyphChainWord, ui_chain(boot, ui, 0));

    fonts_and_windows_init(boot);

    // Two copies of the CLUT of the UI icons' bank 17, the second copied from the first.
    const std::uint32_t icons = ui_chain(boot, ui, 24);
    boot.write32(kUiIconChainWord, icons);
    const std::uint32_t bank = bank_chain_nth(boot, icons, kIconClutBank);
    // The word at bank + 4 counts from the end of the 16-byte header, so a value of 0x400 puts the
    // CLUT at bank + 0x410.
    const std::uint32_t clut = bank + 16 + boot.read32(bank + 4);
    for (std::uint32_t i = 0; i < kClutBytes; ++i) boot.write8(kIconClutCopies[0] + i, boot.read8(clut + i));
    for (std::uint32_t i = 0; i < kClutBytes; ++i)
        boot.write8(kIconClutCopies[1] + i, boot.read8(kIconClutCopies[0] + i));

    boot.write32(kRadioIconChainWord, ui_chain(boot, ui, 64));
    boot.write32(msgee::kMarkerChain, ui_chain(boot, ui, 48));
    msg_marker_setup(boot);
    pause_menu_objects_build(boot);

    // The flag is a one-shot request: it is cleared as it is served, and the campaign words are 16
    // bits wide, so each is cleared with write16.
    if (boot.read8(kCampaignResetFlag) != 0) {
        boot.write8(kCampaignResetFlag, 0);
        for (const std::uint32_t word : kCampaignResetWords) boot.write16(word, 0);
    }

    boot.write32(ee_sound::kPatternTable, boot.load_asset(boot.read_string(kVibrationNameAddress, BootImage::kNameLimit)));

    // The log reads the card block's word, so it has to follow pause_menu_objects_build.
    boot_log_line(boot, "UI boot: " + ui_name + " " + hex32_text(u) + ", fonts, pause menu objects " +
                       hex32_text(boot.read32(kCardUiBlockWord)) + " (FUN_001da768)");
}

void fonts_and_windows_init(BootImage& boot) {
    // Only the exact value 1 starts the build. The flag drops before any work is done, so a second
    // call returns at once, even if the first one threw part way.
    if (boot.read8(kFontsFirstTimeFlag) != 1) return;
    boot.write8(kFontsFirstTimeFlag, 0);

    // Copied as 38 pairs of words; the byte count must stay a multiple of 8, or the last pair
    // would run past the table.
    for (std::uint32_t i = 0; i < kOptionsTableBytes; i += 8) {
        boot.write32(kOptionsTable + i, boot.read32(kOptionsTableSource + i));
        boot.write32(kOptionsTable + i + 4, boot.read32(kOptionsTableSource + i + 4));
    }

    // Zeroed, unlike the other blocks here, because the row tables inside it are not filled in by
    // this function.
    const std::uint32_t o = boot.alloc_zeroed(OptionsObjects::kSize, 16, kOptionsTag);
    boot.write32(kOptionsObjectsWord, o);

    // Three fields of 128 bytes. The first two show the same label texts in a dark and a bright
    // colour, and the third holds the value texts.
    const std::uint32_t fields = boot.alloc(384, 16, kOptionsTag);
    boot.write32(kOptionsTextFieldsWord, fields);
    const GameFile ui(boot, boot.read32(kUiDataWord));
    const std::uint32_t labels = ui.located(56, kTextUnitBytes, "option labels");
    text_field_build(boot, fields, kFontCode, labels, 64, 64, 64, true);
    text_field_build(boot, fields + 128, kFontCode, labels, 225, 255, 255, false);
    text_field_build(boot, fields + 256, kFontCode, ui.located(40, kTextUnitBytes, "option values"), 255, 255, 255,
                     true);

    const std::uint32_t text = boot.alloc(128, 16, kOptionsTag);
    boot.write32(o + OptionsObjects::kText, text);
    // The text object's glyph chain is at +88 and is set before text_object_init, here and for the
    // card screens.
    boot.write32(text + 88, boot.read32(kGlyphChainWord));
    text_object_init(boot, text, 256, 1);

    // 62 sprites; frames 49 to 61 repeat a few banks.
    const std::uint32_t set = boot.alloc(kSpriteSetSize, 16, kOptionsTag);
    boot.write32(o + OptionsObjects::kSprites, set);
    // Sprites 0 to 48 show the bank of their own number, the ten from 49 to 58 share bank 26, and
    // the last three reuse banks 21, 24 and 25.
    const std::uint32_t frames = frame_table(boot, 62, kOptionsTag, [](std::int32_t i) -> std::uint32_t {
        if (i >= 49 && i <= 58) return 26;
        if (i == 59) return 21;
        if (i == 60) return 24;
        if (i == 61) return 25;
        return static_cast<std::uint32_t>(i);
    });
    boot.write32(set + 24, ui_chain(boot, ui, 32));
    sprite_set_init(boot, set, 62, frames);
    unscaled(boot, set, 62);
    boot.heap.free(frames);

    // The grid spans 640 x 600 pixels.
    boot.write32(o + OptionsObjects::kCellGrid, cell_grid_alloc(boot, 16, 15, 40, 40));

    // Two menu lists in one block, as menu_lists_alloc(2) leaves them.
    const std::uint32_t lists = boot.alloc(2 * kMenuListSize, 16, 216);
    boot.write8(lists + 147, 2);
    for (std::uint32_t k = 0; k < 2; ++k) {
        menu_list_init(boot, lists + k * kMenuListSize);
        // Written after menu_list_init, so the value holds whatever the initialiser does to that
        // byte.
        boot.write8(lists + k * kMenuListSize + 147, 2);
    }
    boot.write32(kOptionsMenuListsWord, lists);

    boot.write32(o + OptionsObjects::kPackets, packet_alloc(boot, 304));

    // Two panels of 216 bytes in one block; the second starts at +216.
    const std::uint32_t panels = boot.alloc(432, 16, kOptionsTag);
    boot.write32(o + OptionsObjects::kPanels, panels);
    window_panel_init(boot, panels, 36.0f, boot.read_float(kOptionsPanelTop), 225.0f,
                      boot.read_float(kOptionsPanelBottom), 200, 32, 32, 128, 64);
    window_panel_init(boot, panels + 216, 270.0f, 100.0f, 600.0f, 350.0f, 32, 200, 32, 128, 128);

    for (const StatePacket& p : kStatePackets) boot.write32(p.word, state_packet(boot, p.size, p.kind));
}

void pause_menu_objects_build(BootImage& boot) {
    // The block's word doubles as the built mark, so a repeated call neither loads the file again
    // nor allocates anything.
    if (boot.read32(kCardUiBlockWord) != 0) return;
    const std::uint32_t c = boot.load_asset(boot.read_string(kCardUiNameAddress, BootImage::kNameLimit));
    boot.write32(kCardUiDataWord, c);
    const GameFile card(boot, c);

    const std::uint32_t b = boot.alloc(CardUiBlock::kSize, 16, kCardTag);
    boot.write32(kCardUiBlockWord, b);
    boot.write32(b + CardUiBlock::kGsState, state_packet(boot, 128, StateKind::alpha_test));
    const std::uint32_t lines = packet_alloc(boot, 336);
    const std::uint32_t backing = packet_alloc(boot, 240);
    boot.write32(b + CardUiBlock::kFrameLines, lines);
    boot.write32(b + CardUiBlock::kBacking, backing);

    // PRIM 0x49 is a Gouraud-shaded, alpha-blended line. The closing register list 0x4141, read
    // from the lowest digit, is RGBAQ, XYZF2, RGBAQ, XYZF2: a colour and a position for each end.
    prim_packet_begin(boot, lines, 0x49, false);
    for (const Line& l : kFrameLines)
        prim_packet_line(boot, lines, l.x1, l.y1, -1, l.x2, l.y2, -1, kFrameColour, 128);
    prim_packet_end(boot, lines, 0x4141);

    prim_packet_begin(boot, backing, 0x46, false);
    // Black from (60, 70) to (580, 400) in pixels, meeting the frame lines on all four sides. The
    // GS takes alpha 128 as 1.0, so 96 covers three quarters.
    prim_packet_rect(boot, backing, 960, 1120, 9280, 6400, 0, 0, 0, 96);
    prim_packet_end(boot, backing, 0xF551);

    const std::uint32_t sets = boot.alloc(2 * kSpriteSetSize, 16, kCardTag);
    boot.write32(b + CardUiBlock::kSpriteSets, sets);
    const std::uint32_t text = boot.alloc(128, 16, kCardTag);
    boot.write32(b + CardUiBlock::kText, text);
    boot.write32(text + 88, boot.read32(kGlyphChainWord));
    text_object_init(boot, text, 256, 1);
    boot.write32(b + CardUiBlock::kMenu, menu_lists_alloc(boot, 1));

    // Set 0: the message sprites, one per bank.
    const std::uint32_t messages = ui_chain(boot, card, 8);
    const std::int32_t n = bank_chain_count(boot, messages);
    card_sprite_set(boot, sets, messages, n, frame_table(boot, n, kCardTag, [](std::int32_t k) {
                        return static_cast<std::uint32_t>(k);
                    }));

    // Set 1: the slot list, five sprites more than banks; sprites 6 and 7 show bank 2, 8 to 10
    // bank 3. Its first two sprites sit at (148, 32).
    const std::uint32_t list_chain = ui_chain(boot, card, 0);
    // The mapping below fits a chain of six banks: 11 sprites, of which 0 to 5 show their own bank
    // and 6 to 10 are the five extra ones. With seven banks, sprite 11 would ask for bank 11,
    // which the chain lacks, so the count and the mapping must change together.
    const std::int32_t m = bank_chain_count(boot, list_chain) + 5;
    card_sprite_set(boot, sets + kSpriteSetSize, list_chain, m,
                    frame_table(boot, m, kCardTag, [](std::int32_t k) -> std::uint32_t {
                        if (k == 6 || k == 7) return 2;
                        if (k >= 8 && k <= 10) return 3;
                        return static_cast<std::uint32_t>(k);
                    }));
    // These two moves must follow card_sprite_set, which has just placed both sprites from the
    // position table.
    sprite_set_pos(boot, sets + kSpriteSetSize, 0, 148, 32);
    sprite_set_pos(boot, sets + kSpriteSetSize, 1, 148, 32);

    // The card menu: 15 items cycling through the three sprite indices, three visible rows.
    const std::uint32_t list = boot.read32(b + CardUiBlock::kMenu);
    menu_list_init(boot, list);
    boot.write8(list + 144, 15);
    boot.write8(list + 145, 3);
    const std::uint32_t items = boot.alloc_top(30, 16, kCardTag);
    // Item k takes byte k % 3, so item 4 takes byte 1. The bytes are signed and are widened to 16
    // bits: 0xFF becomes 0xFFFF, still -1.
    for (std::uint32_t k = 0; k < 15; ++k)
        boot.write16(items + 2 * k, static_cast<std::uint32_t>(
                                        static_cast<std::int8_t>(boot.read8(kCardMenuItems + k % 3))));
    FrontEnd::over(boot).list_fill_items(list, items);
    boot.heap.free(items);
    // Rows start at (300, 100) and are 85 pixels apart, so the three visible ones sit at y 100,
    // 185 and 270.
    MenuList::layout_rows(boot, list, sets + kSpriteSetSize, 300, 100, 85);
    boot.write16(list + 130, 0xFFFF);  // no cursor sprite
    boot.write16(list + 140,
                 static_cast<std::uint32_t>(static_cast<std::int8_t>(boot.read8(kCardMenuScroll))));
    boot.write8(list + 146, boot.read8(kCardMenuCursor));

    // The block came from plain alloc, which unlike alloc_zeroed promises no cleared memory, so
    // the state fields need their starting zeros here.
    boot.write8(b + CardUiBlock::kPromptState, 0);
    boot.write8(b + CardUiBlock::kStep, 0);
    boot.write16(b + CardUiBlock::kAnimation, 0);
}

}  // namespace mr
