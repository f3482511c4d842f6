// The SORTIE confirmation dialog and the sortie team display: each slot's suit large and small,
// the pilot's face and a coloured panel per slot, the warning panel, the YES/NO list; and the suit
// of the pilot edited on TEAM SETUP.
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_lists.hpp"

#include <array>

namespace mr {

namespace {

namespace de = deploy_ee;

constexpr std::uint64_t kSortiePrimRects = 70;
constexpr std::uint64_t kSortieRectRegisters = 0xF551;
// Sprites of menu set 0: the dialog's frame, the SORTIE item, the list cursor, YES and NO, the
// cursor marker, and the no-team message; TEAM SETUP's "no pilot" sprite.
constexpr std::int32_t kSortieDialogFrame = 3, kSortieItem = 13, kSortieListCursor = 42, kSortieYes = 44,
                       kSortieNo = 45, kSortieMarker = 39, kSortieNoTeam = 57, kSortieNoPilot = 40;
// The faces' set among the 12 deployment sets, and the first suit set.
constexpr std::uint32_t kSortieFaceSet = 2, kSortieFirstSuitSet = 7;
constexpr std::int32_t kSortieLateFaceOffset = 75, kSortieSecondFaceOffset = 21, kSortieLatePilot = 20;

// Red, green and blue for one slot's panel. The outer rectangle is drawn first and the inner one,
// 4 pixels smaller on each side, over it, so the outer colour shows as a border.
struct SortieSlotColours {
    std::array<std::uint8_t, 3> outer, inner;
};
// Indexed by slot, not by row: with slot 0 empty, the top row takes the second entry.
constexpr std::array<SortieSlotColours, 3> kSortieSlotColours = {{
    {{35, 71, 148}, {0, 28, 85}},
    {{166, 71, 88}, {78, 24, 24}},
    {{29, 86, 34}, {0, 45, 2}},
}};

std::uint32_t sortie_menu_set(const FrontEnd& fe) { return fe.ee.read32(de::kMenuSets); }
std::uint8_t sortie_slot_pilot(const FrontEnd& fe, std::uint32_t k) {
    return fe.ee.read8(roster_ee::kSortieSlots + k);
}
// The halfword 0xFFFF means no index; without the signed cast it would compare as 65535 and never
// equal -1. The pilot number indexes the table directly, so callers rule out kEmptySlot first.
bool sortie_has_campaign_index(const FrontEnd& fe, std::uint8_t p) {
    return static_cast<std::int16_t>(fe.ee.read16(roster_ee::kPilotCampaignIndex + 2u * p)) != -1;
}
std::int32_t sortie_s8(const FrontEnd& fe, std::uint32_t address) {
    return static_cast<std::int8_t>(fe.ee.read8(address));
}
std::int32_t sortie_s16(const FrontEnd& fe, std::uint32_t address) {
    return static_cast<std::int16_t>(fe.ee.read16(address));
}

// The panels are laid out in screen pixels; their rectangles take the GS's 1/16 pixel, as every
// rectangle of the front end does (the faces and suits they stand behind are placed in pixels).
constexpr std::int32_t px(std::int32_t pixels) { return pixels * 16; }

// Places sprite n of the set at (x, y) and queues it at the normal priority.
void sortie_put_sprite(const FrontEnd& fe, std::uint32_t set, std::int32_t n, std::int32_t x,
                       std::int32_t y) {
    fe.sprite_move(set, n, x, y);
    fe.sprite_queue(set, n, kDrawPriorityNormal);
}

// The suit set of slot k's pilot, queued, and the suit's index in it.
std::uint32_t sortie_queued_suit_set(const FrontEnd& fe, std::uint8_t pilot, std::int16_t& index) {
    index = fe.ee.read8(roster_ee::kSuit + pilot);
    const std::uint32_t set = fe.suit_sprite_set(index);
    fe.sprite_set_queue(set, kDrawPriorityNormal, true);
    return set;
}

}  // namespace

// Splits a suit number into a set and a position in it, six suits to a set: 0..5 lie in set 7,
// 6..11 in set 8 (the starting values, which no branch changes), 24 and above in set 11. Suit 14
// gives set 9, with `suit` rewritten to 14 - 12 = 2.
std::uint32_t FrontEnd::suit_sprite_set(std::int16_t& suit) const {
    std::uint32_t set = kSortieFirstSuitSet + 1;
    std::int16_t first = 6;
    if (suit > 23) {
        set = 11, first = 24;
    } else if (suit > 17) {
        set = 10, first = 18;
    } else if (suit > 11) {
        set = 9, first = 12;
    } else if (suit < 6) {
        set = kSortieFirstSuitSet, first = 0;
    }
    suit = static_cast<std::int16_t>(suit - first);
    return ee.read32(de::kDeploymentSets) + kSpriteSetSize * set;
}

// The 16-bit cast turns -1 into 65535, so the one comparison refuses it like a number past the
// table. A refused pilot leaves `face` and `second` as the caller set them. With a table value of
// 3, pilot 21 gets face 78 and second 24, pilot 20 face 3 and second 24.
void FrontEnd::pilot_face_sprites(std::int32_t pilot, std::int16_t& face, std::int16_t& second) const {
    if (static_cast<std::uint16_t>(pilot) >= static_cast<std::int32_t>(roster_ee::kPilots)) return;
    const auto f =
        static_cast<std::int16_t>(ee.read16(de::kFaceSprites + 2u * static_cast<std::uint16_t>(pilot)));
    second = static_cast<std::int16_t>(f + kSortieSecondFaceOffset);
    face = static_cast<std::int16_t>(pilot > kSortieLatePilot ? f + kSortieLateFaceOffset : f);
}

// Two displays in one: any mode but 1 shows the single pilot in kTeamSetupWord, mode 1 the sortie
// team. `views` counts only in the first, where 0 gives two pictures of the suit, 1 three and 2 or
// more four.
void FrontEnd::sortie_team_display(std::int32_t views, std::int32_t mode) const {
    const std::uint32_t menu = sortie_menu_set(*this);
    if (mode != 1) {
        const std::uint8_t p = ee.read8(roster_ee::kTeamSetupWord);
        if (p == roster_ee::kEmptySlot) {
            sprite_queue(menu, kSortieNoPilot, kDrawPriorityNormal);
            return;
        }
        std::int16_t l = ee.read8(roster_ee::kSuit + p);
        if (game != nullptr && game->team_setup_extras.preview_suit >= 0) l = game->team_setup_extras.preview_suit;
        const std::uint32_t set = suit_sprite_set(l);
        sprite_set_queue(set, kDrawPriorityNormal, true);
        queue_packet_word(de::kClipPacket, kDrawPriorityNormal);
        // `l` is now the position in the set, and further pictures of the same suit follow at
        // steps of 6: for suit 14 they are sprites 20, 14, 2 and 8. The last is queued after the
        // unclip word.
        if (views > 0) {
            sprite_rgba(set, l + 18, 64, 64, 64, 128);
            sortie_put_sprite(*this, set, l + 18, 486, 271);
        }
        if (views > 1) {
            sprite_rgba(set, l + 12, 64, 64, 64, 128);
            sortie_put_sprite(*this, set, l + 12, 306, 281);
        }
        sortie_put_sprite(*this, set, l, 386, 251);
        queue_packet_word(de::kUnclipPacket, kDrawPriorityNormal);
        sortie_put_sprite(*this, set, l + 6, 396, 343);
        return;
    }

    // c: the last slot whose pilot counts (one with a campaign index).
    std::uint32_t c = 0;
    // `c` is a slot number counted from 1, not a head count: pilots with an index in slots 0 and 2
    // alone give 3. It then picks the entries of kLargeSuitX and kPanelY.
    for (std::uint32_t s = 1; s <= 3; ++s) {
        const std::uint8_t p = sortie_slot_pilot(*this, s - 1);
        if (p != roster_ee::kEmptySlot && sortie_has_campaign_index(*this, p)) c = s;
    }
    if (c == 0) {
        sprite_queue(menu, kSortieNoTeam, kDrawPriorityNormal);
        return;
    }

    // The start is the right-hand place: slots run from 2 down to 0 and each filled one moves `x`
    // 128 pixels left, an empty one taking no room. From 500, three pilots stand at 500, 372 and
    // 244.
    std::int32_t x = sortie_s16(*this, de::kLargeSuitX + 2 * c);
    queue_packet_word(de::kClipPacket, kDrawPriorityNormal);
    for (std::uint32_t k = 3; k-- > 0;) {
        const std::uint8_t p = sortie_slot_pilot(*this, k);
        if (p == roster_ee::kEmptySlot) continue;
        std::int16_t l = 0;
        const std::uint32_t set = sortie_queued_suit_set(*this, p, l);
        sortie_put_sprite(*this, set, l + sortie_s8(*this, de::kLargeSuitOffsets + k), x, 300);
        x -= 128;
    }
    queue_packet_word(de::kUnclipPacket, kDrawPriorityNormal);

    const std::int32_t top = sortie_s16(*this, de::kPanelY + 2 * c);
    BootImage& b = *boot;
    const std::uint32_t panel = ee.read32(de::kPanelPacket);
    // Rewinds the packet to its start, so that the panels of this call replace those of the last
    // instead of being added behind them.
    ee.write32(panel + kPacketWrite, ee.read32(panel + kPacketStart));
    prim_packet_begin(b, panel, kSortiePrimRects, false);
    std::int32_t y = top;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint8_t p = sortie_slot_pilot(*this, k);
        if (p == roster_ee::kEmptySlot || !sortie_has_campaign_index(*this, p)) continue;
        const SortieSlotColours& colour = kSortieSlotColours[k];
        // The outer rectangle is 330 by 90 pixels, the inner 322 by 82. Rows are 100 apart, which
        // leaves a gap of 10, and `y` moves only when a panel is drawn.
        prim_packet_rect(b, panel, px(230), px(y), px(560), px(y + 90), colour.outer[0], colour.outer[1],
                         colour.outer[2], 128);
        prim_packet_rect(b, panel, px(234), px(y + 4), px(556), px(y + 86), colour.inner[0], colour.inner[1],
                         colour.inner[2], 128);
        y += 100;
    }
    prim_packet_end(b, panel, kSortieRectRegisters);
    queue_packet_word(de::kPanelPacket, kDrawPriorityNormal);

    // Small suits start 30 pixels below the top of the first panel and use the panels' step of
    // 100.
    y = top + 30;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint8_t p = sortie_slot_pilot(*this, k);
        if (p == roster_ee::kEmptySlot) continue;
        std::int16_t l = 0;
        const std::uint32_t set = sortie_queued_suit_set(*this, p, l);
        sortie_put_sprite(*this, set, l + sortie_s8(*this, de::kSmallSuitOffsets + k), 440, y);
        y += 100;
    }

    const std::uint32_t faces = ee.read32(de::kDeploymentSets) + kSpriteSetSize * kSortieFaceSet;
    // One set holds the faces of the whole team, so it is queued once; the suits queue theirs per
    // slot, since pilots may need different sets.
    sprite_set_queue(faces, kDrawPriorityNormal, true);
    y = top + 30;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint8_t p = sortie_slot_pilot(*this, k);
        if (p == roster_ee::kEmptySlot) continue;
        std::int32_t face = 0;
        if (p < static_cast<std::int32_t>(roster_ee::kPilots))
            face = sortie_s16(*this, de::kFaceSprites + 2u * p) +
                   (p > kSortieLatePilot ? kSortieLateFaceOffset : 0);
        sortie_put_sprite(*this, faces, face, 270, y);
        y += 100;
    }
}

// Queues the whole dialog anew on each call and passes `input` on to the YES/NO list. The return
// value is list_draw's own, held while the cursor marker is placed.
std::int32_t FrontEnd::sortie_confirm_dialog(std::int32_t input) const {
    const std::uint32_t set = sortie_menu_set(*this);
    const std::uint32_t list = ee.read32(de::kMenuLists) + de::kConfirmList;
    campaign_status_panel(0);
    campaign_header(false);
    sprite_set_queue(set, kDrawPriorityNormal, true);
    sprite_queue(set, kSortieDialogFrame, kDrawPriorityNormal);
    sortie_team_display(0, 1);

    // The warning panel of a stage whose sortie word has bits 1 and 2.
    if ((stage_sortie_word() & 0x6) == 0x6) {
        BootImage& b = *boot;
        const std::uint32_t dark = ee.read32(de::kDarkPanelPacket);
        ee.write32(dark + kPacketWrite, ee.read32(dark + kPacketStart));
        prim_packet_begin(b, dark, kSortiePrimRects, false);
        prim_packet_rect(b, dark, px(200), px(100), px(590), px(160), 0, 0, 0, 128);
        prim_packet_rect(b, dark, px(202), px(102), px(588), px(158), 20, 20, 20, 128);
        prim_packet_end(b, dark, kSortieRectRegisters);
        queue_packet_word(de::kDarkPanelPacket, kDrawPriorityNormal);
        text_field_draw_line(240.0f, 110.0f, ee.read32(de::kDialogField), 0, kDrawPriorityNormal);
    }
    // The team display may have queued suit and face sets since, so the menu set is queued again
    // before the sprites below, which are taken from it.
    sprite_set_queue(set, kDrawPriorityNormal, true);
    sprite_queue(set, kSortieItem, kDrawPriorityNormal);

    list_set_cursor_sprite(list, set, kSortieListCursor, 79, 115);
    ee.write8(list + ui_lists::kVisible, 2);
    // The count has to agree with the two items set next: YES is item 0, NO item 1.
    ee.write8(list + ui_lists::kCount, 2);
    list_set_items(list, {kSortieYes, kSortieNo});
    list_layout(list, set, 80, 108, 22);
    list_input(list, input, false);
    const std::int32_t r = list_draw(list, set, 0);
    list_place_cursor(list, set, set, kSortieMarker, 0, -2);
    return r;
}

}  // namespace mr
