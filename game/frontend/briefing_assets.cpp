// The briefing's assets: its package from the archive with four sprite sets and three layout
// tables, the background packet, the caption text object, the menu list, the description text
// field, the situation scene and the monitor picture's noise record; their release; and the
// release of a loaded message scene of any kind.
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/file_members.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/pilot_roster_detail.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/frontend/ui_boot.hpp"

#include <array>
#include <string>

namespace mr {

namespace {

namespace bce = campaign_ee;

constexpr std::uint32_t kBriefingNameLimit = 256;
constexpr std::uint8_t kBriefingTag = 220;
constexpr std::uint8_t kBriefingIndexTag = 221;
constexpr std::uint8_t kNoiseRecordTag = 195;
constexpr std::uint8_t kNoiseCopyTag = 196;
constexpr std::uint32_t kBriefingObjectBytes = 128;
constexpr std::uint32_t kBriefingPacketBytes = 128;
// Package entries: the bank chains of sets 0..3 and the layouts of sets 0..2; the description.
constexpr std::array<std::uint32_t, 4> kSetChainEntries = {6, 4, 1, 2};
constexpr std::array<std::uint32_t, 3> kSetLayoutEntries = {5, 3, 0};
constexpr std::uint32_t kDescriptionEntry = 7;
// Set 2's sprite count.
constexpr std::int32_t kSet2Sprites = 74;
// GS registers of the background packet.
constexpr std::uint64_t kGsZbuf1 = 0x4E, kGsTex1 = 0x14, kGsFba1 = 0x4A, kGsClamp1 = 0x08, kGsTest1 = 0x47;
constexpr std::uint64_t kBackgroundTest = 0x3000D;
// Simulator program states (i = 0..38 at kEeProgramStates + 1 + i): 1 newly opened, 2 announced.
constexpr std::uint32_t kSimulatorPrograms = 39;
constexpr std::uint16_t kNoticeProgram = 0x10;
constexpr std::uint16_t kNoticeRank = 0x4;
constexpr std::uint32_t kCampaignCleared = 0x2;  // bit 1 of the campaign block's first word
// The text object's glyph chain word, and the font of the description.
constexpr std::uint32_t kCaptionFontOffset = 88;
constexpr std::uint8_t kDescriptionFont = 22;

// The text is taken by value so that it can be moved into the game's message list; without a game
// object it is dropped.
void briefing_message(const FrontEnd& fe, std::string text) {
    if (fe.game != nullptr) fe.game->add_message(std::move(text));
}

// The bank of a set's chain word, freed; the word is left.
void free_set_bank(const FrontEnd& fe, std::uint32_t set) { fe.boot->heap.free(fe.ee.read32(set + 24)); }

}  // namespace

// Builds everything the briefing screen reads through the bce words, and must run before
// briefing_screen is first called. Each block's address goes into its own EE word, which is how
// release_briefing_assets finds it again. If the pre-mission services supply this entry, they do
// the whole job and nothing below runs.
void FrontEnd::build_briefing_assets(std::int32_t mission) const {
    if (auto f = premission_entry(*this, &PremissionServices::build_briefing_assets))
        return (*f)(*this, mission);
    BootImage& b = *boot;
    // States above 5 (OPTIONS, save/load, finished) cannot be resumed with new assets and fall
    // back to the select; 0 to 5 are kept. A leftover 7 becomes 0, while 5 still leads to the
    // title card.
    if (ee.read8(kEeBriefingState) > 5) ee.write8(kEeBriefingState, 0);
    const std::uint32_t loaded = b.load_asset(b.read_string(bce::kBriefingFileName, kBriefingNameLimit));
    ee.write32(bce::kBriefingFile, loaded);
    const GameFile file(b, loaded);
    // The four sets share one block, set i lying at sets + kSpriteSetSize * i, so the release
    // frees only this base address.
    const std::uint32_t sets = b.alloc(4 * kSpriteSetSize, 16, kBriefingTag);
    ee.write32(bce::kBriefingSets, sets);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t set = sets + kSpriteSetSize * i;
        // The chain word has to be in place first: the count on the next line reads it, and so
        // does the noise set-up inside briefing_sprite_set.
        ee.write32(set + 24, file_bank_chain(b, file, kSetChainEntries[i]));
        const std::int32_t n = bank_chain_count(b, ee.read32(set + 24));
        briefing_sprite_set(static_cast<std::int32_t>(i), n, set);
        // Set 3 has no layout. The other three are loaded with the bank count n, not with the
        // sprite count, which differs for sets 0 and 2.
        if (i < 3)
            ee.write32(bce::kBriefingLayouts + 4 * i,
                       layout_table_load(file_layout(b, file, kSetLayoutEntries[i]), n));
    }

    // The background packet: the 2D GS state with Z writes masked.
    const std::uint32_t packet = packet_alloc(b, kBriefingPacketBytes);
    ee.write32(bce::kBriefingBackground, packet);
    ee.write32(packet + 4, ee.read32(packet + 4) + 32);
    packet_add_reg(b, packet, kGsZbuf1, zbuf1_masked(b));
    packet_add_reg(b, packet, kGsTex1, 0);
    packet_add_reg(b, packet, kGsFba1, 0);
    packet_add_reg(b, packet, kGsClamp1, 0);
    packet_add_reg(b, packet, kGsTest1, kBackgroundTest);
    // Sealing follows the last register; briefing_screen queues this packet at the start of each
    // frame.
    packet_buffer_seal(b, packet, 1);

    const std::uint32_t caption = b.alloc(kBriefingObjectBytes, 16, kBriefingTag);
    ee.write32(bce::kBriefingCaption, caption);
    ee.write32(caption + kCaptionFontOffset, ee.read32(kGlyphChainWord));
    text_object_init(b, caption, 20, 2);
    ee.write32(bce::kBriefingMenu, menu_lists_alloc(b, 2));
    const std::uint32_t text = b.alloc(kBriefingObjectBytes, 16, kBriefingTag);
    ee.write32(bce::kBriefingText, text);
    text_field_build(b, text, kDescriptionFont, file_text(file, kDescriptionEntry), 255, 255, 100,
                     true);

    // A scene that is already loaded is kept, so building twice does not overwrite its address and
    // lose the block. The release clears the word, which is what lets the next build load again.
    if (ee.read8(kEeMissionNumber) != scene_ee::kMissionWithoutSituation && ee.read8(kEeRoundNumber) == 0 &&
        ee.read32(bce::kBriefingScene) == 0)
        ee.write32(bce::kBriefingScene, msg_scene_load(b, 1, static_cast<std::uint32_t>(mission), 0));

    // These defaults matter when the menu is skipped: briefing_screen can go straight to the title
    // card, and kind 0 makes that card announce the mission.
    ee.write16(bce::kChoiceKind, 0);
    ee.write16(bce::kChosenProgram, 1);
    // The bits already set are kept and only added to, so a notice raised elsewhere before the
    // build is still shown.
    std::uint16_t notice = ee.read16(bce::kNoticeFlags);
    for (std::uint32_t i = 0; i < kSimulatorPrograms; ++i) {
        // Only state 1 is touched. Moving it to 2 makes the notice appear once, because the next
        // build finds nothing new.
        if (ee.read8(kEeProgramStates + 1 + i) != 1) continue;
        ee.write8(kEeProgramStates + 1 + i, 2);
        notice |= kNoticeProgram;
    }
    if ((ee.read32(kEeCampaignBlock) & kCampaignCleared) != 0) {
        for (std::uint32_t p = 0; p < roster_ee::kPilots; ++p) {
            const std::uint32_t at = roster_detail::campaign_byte_address(ee, p);
            std::uint8_t v = ee.read8(at);
            // The high four bits work like the program states: 1 becomes 2 and the low four bits
            // stay. A byte of 0x13 turns into 0x23; 0x03 or 0x23 is skipped.
            if ((v >> 4) != 1) continue;
            v = static_cast<std::uint8_t>((v & 0x0F) | 0x20);
            ee.write8(at, v);
            // Pilots from kStoryPilots on have their byte updated but raise no notice.
            if (p >= roster_ee::kStoryPilots) continue;
            const std::int32_t rank = ee.read8(roster_pilot_address(static_cast<std::int32_t>(p)));
            const std::int32_t base = static_cast<std::int16_t>(ee.read16(roster_ee::kBaseRanks + 30 * p));
            // The low four bits are compared with the ranks gained plus one. With rank 5 and base
            // rank 3 the expected value is 3: 0x23 stays silent, 0x22 raises the notice.
            if ((v & 0x0F) != rank - base + 1) notice |= kNoticeRank;
        }
    }
    ee.write16(bce::kNoticeFlags, notice);
    briefing_message(*this, "briefing: assets built (PAK_TUK_MR, 4 sprite sets, menu, texts) for mission " +
                                std::to_string(mission) + " (FUN_001cc688)");
}

// Sets up one sprite set by way of a temporary table that gives each sprite the number of its
// bank. Set 0 also gets the noise record, so its chain word at set + 24 must already be written.
void FrontEnd::briefing_sprite_set(std::int32_t i, std::int32_t n, std::uint32_t set) const {
    BootImage& b = *boot;
    // Sets 0 and 2 have sprites that share banks, so their count is not the bank count: a set 0
    // with 20 banks gets 24 sprites, set 2 has 74 whatever n is.
    const std::int32_t count = i == 0 ? n + 4 : i == 2 ? kSet2Sprites : n;
    const std::uint32_t indices = b.alloc_top(static_cast<std::uint32_t>(count), 16, kBriefingIndexTag);
    for (std::int32_t j = 0; j < count; ++j) {
        std::uint32_t bank = static_cast<std::uint32_t>(j);
        // Sprites 14 to 17 all draw from bank 2.
        if (i == 0 && j >= 14 && j <= 17) bank = 2;
        if (i == 2 && j >= 18 && j <= 25) bank = 10;
        // From sprite 26 on, six table bytes repeat: 26 takes byte 0, 31 takes byte 5, 32 takes
        // byte 0 again, and 73 ends the eighth round.
        if (i == 2 && j >= 26)
            bank = ee.read8(bce::kBriefingSet2Banks + static_cast<std::uint32_t>(j - 26) % 6);
        ee.write8(indices + static_cast<std::uint32_t>(j), bank);
    }
    sprite_set_init(b, set, count, indices);
    for (std::int32_t j = 0; j < count; ++j) {
        sprite_set_scale(b, set, j, 1.0f, 1.0f);
        sprite_clear_flags(b, set, j, spriteflag::kGlobalScale);
    }
    // The table is only needed while the set is being initialised, hence the allocation at the top
    // of the heap and the early free.
    b.heap.free(indices);
    if (i != 0) return;

    // The monitor picture's noise record over bank 0 of the chain.
    namespace nz = campaign_ee::noise;
    const std::uint32_t bank = bank_chain_nth(b, ee.read32(set + 24), 0);
    const std::uint32_t header = bank + ee.read32(bank + 8);
    // The low six bits hold the GS pixel format; 19 is 8-bit and 20 is 4-bit indexed colour.
    const std::uint32_t psm = ee.read32(bank) & 0x3F;
    const std::uint32_t width_word = ee.read16(header + 8);
    // An 8-bit row takes one byte per pixel and a 4-bit row half of that: a width of 256 gives 256
    // or 128 bytes. Other formats use the header's second halfword as it is.
    const std::uint32_t row_bytes = psm == 19   ? (width_word & 0xFFF)
                                    : psm == 20 ? ((width_word >> 1) & 0x7FF)
                                                : ee.read16(header + 10);
    const std::uint32_t rows = ee.read16(header + 10) & 0xFFF;
    // The copy is taken from the picture's rows and the screen writes them back every frame: both
    // sizes come from the picture's own header, so the rows must lie inside the package.
    GameFile(b, bank).check(header, 16 + std::uint64_t{rows} * row_bytes, "monitor picture");
    const std::uint32_t record = b.alloc(nz::kSize, 16, kNoiseRecordTag);
    // The undisturbed picture. monitor_noise overwrites the bank's own pixels and needs this copy
    // both to restore them and as the source of the shifted rows.
    const std::uint32_t copy = b.alloc(rows * row_bytes, 16, kNoiseCopyTag);
    for (std::uint32_t k = 0; k < rows * row_bytes; ++k) ee.write8(copy + k, ee.read8(header + 16 + k));
    ee.write32(record + nz::kBank, bank);
    // The noise band is 16 rows high, 8 on either side of its position.
    ee.write16(record + nz::kHeight, 16);
    ee.write16(record + nz::kRows, rows);
    ee.write16(record + nz::kRowBytes, row_bytes);
    ee.write16(record + nz::kPosition, 0);
    ee.write16(record + nz::kAmplitude, 2);
    ee.write32(record + nz::kCopy, copy);
    // The record starts with a travelling band only; briefing_notice adds kWhole when the screen
    // opens.
    ee.write32(record + nz::kFlags, nz::kMoves);
    ee.write32(bce::kBriefingNoise, record);
}

// Gives back what build_briefing_assets made. Contents go before the block that holds their
// addresses, and the package goes after the sets, layouts and text built from it.
void FrontEnd::release_briefing_assets() const {
    if (auto f = premission_entry(*this, &PremissionServices::release_briefing_assets)) return (*f)(*this);
    GameHeap& heap = boot->heap;
    const std::uint32_t packet = ee.read32(bce::kBriefingBackground);
    if (packet != 0) packet_buffer_release(packet);
    ee.write32(bce::kBriefingBackground, 0);

    const std::uint32_t text = ee.read32(bce::kBriefingText);
    text_field_release(text);
    heap.free(text);
    ee.write32(bce::kBriefingText, 0);

    const std::uint32_t sets = ee.read32(bce::kBriefingSets);
    // Only the sets are released here, not their banks: those are entries of the package, which is
    // freed as one block further down.
    for (std::uint32_t i = 0; i < 4; ++i) sprite_set_release(sets + kSpriteSetSize * i);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t table = ee.read32(bce::kBriefingLayouts + 4 * i);
        if (table != 0) layout_table_free(table);
    }
    heap.free(sets);
    ee.write32(bce::kBriefingSets, 0);

    const std::uint32_t noise = ee.read32(bce::kBriefingNoise);
    if (noise != 0) {
        // The copy's address is stored in the record, so the copy has to be freed before the
        // record.
        heap.free(ee.read32(noise + campaign_ee::noise::kCopy));
        ee.write32(noise + campaign_ee::noise::kCopy, 0);
        heap.free(noise);
    }

    const std::uint32_t caption = ee.read32(bce::kBriefingCaption);
    text_object_release(caption);
    heap.free(caption);
    ee.write32(bce::kBriefingCaption, 0);
    heap.free(ee.read32(bce::kBriefingMenu));

    const std::uint32_t scene = ee.read32(bce::kBriefingScene);
    if (scene != 0) {
        msg_scene_release(scene);
        // msg_scene_release frees the area but cannot clear the word that pointed to it; that is
        // left to each caller.
        ee.write32(bce::kBriefingScene, 0);
    }
    heap.free(ee.read32(bce::kBriefingFile));
    // The queue may still name the background packet just released, so it is emptied before
    // anything can draw from it.
    draw_queue_clear();
    // Makes the next briefing_screen call start the music again.
    ee.write16(bce::kBriefingMusic, 0);
    briefing_message(*this, "briefing: assets released (FUN_001ccda8)");
}

// Frees a message scene and finally its work area, so the caller's address is dead afterwards. The
// kind byte decides how many sprite sets the objects block holds and in which order each set and
// its bank go.
void FrontEnd::msg_scene_release(std::uint32_t area) const {
    GameHeap& heap = boot->heap;
    for (const std::uint32_t at : {msgwa::kStatePacket, msgwa::kScissorResetPacket, msgwa::kScissorPacket}) {
        heap.free(ee.read32(area + at));
        ee.write32(area + at, 0);
    }
    heap.free(ee.read32(area + msgwa::kMenu));

    const std::uint32_t text = ee.read32(area + msgwa::kText);
    if (text != 0) {
        text_field_release(text);
        heap.free(text);
    }
    ee.write32(area + msgwa::kText, 0);

    // Both values are read while the area still exists; the remaining steps depend on them.
    const std::uint32_t objects = ee.read32(area + msgwa::kObjects);
    const std::uint8_t kind = ee.read8(area + msgwa::kKind);
    // Frees each set's bank and releases the set, in one order or the other.
    const auto bank_then_release = [&](std::uint32_t set) {
        free_set_bank(*this, set);
        sprite_set_release(set);
    };
    const auto release_then_bank = [&](std::uint32_t set) {
        sprite_set_release(set);
        free_set_bank(*this, set);
    };
    if (kind == 0) {
        // The radio scene's face panels and their layout go with it.
        const std::uint32_t faces = ee.read32(msgee::kFacePanelSets);
        if (faces != 0) {
            for (std::uint32_t k = 0; k < 3; ++k) bank_then_release(faces + kSpriteSetSize * k);
            heap.free(faces);
        }
        ee.write32(msgee::kFacePanelSets, 0);
    }
    // The block holds three sets for kinds 1 and 2, two for kind 3 and one for kinds 0, 4 and 5.
    // Any higher kind leaves it alone.
    if (kind <= 5 && objects != 0) {
        switch (kind) {
            case 1:
            case 2:
                for (std::uint32_t k = 0; k < 3; ++k) bank_then_release(objects + kSpriteSetSize * k);
                break;
            case 3:
                release_then_bank(objects);
                release_then_bank(objects + kSpriteSetSize);
                break;
            case 5:
                release_then_bank(objects);
                break;
            default:  // 0 and 4
                bank_then_release(objects);
                break;
        }
        heap.free(objects);
        ee.write32(area + msgwa::kObjects, 0);
    }
    if (kind == 3) ee.write8(msgee::kTipsOpen, 0);
    if (kind == 0) {
        const std::uint32_t layout = ee.read32(msgee::kFaceLayout);
        if (layout != 0) {
            // The table hangs from the word at layout + 4 and must go before the layout itself.
            heap.free(ee.read32(layout + 4));
            ee.write32(layout + 4, 0);
            heap.free(layout);
        }
        ee.write32(msgee::kFaceLayout, 0);
    }

    const std::uint32_t holders = ee.read32(area + msgwa::kSceneObject);
    if (holders != 0) {
        // The block is a pair of packet addresses, either of which may be zero.
        for (const std::uint32_t at : {0u, 4u}) {
            const std::uint32_t holder = ee.read32(holders + at);
            if (holder != 0) packet_buffer_release(holder);
        }
        heap.free(holders);
        ee.write32(area + msgwa::kSceneObject, 0);
    }
    heap.free(ee.read32(area + msgwa::kScript));
    ee.write32(area + msgwa::kScript, 0);
    // The area goes last because every address above was read from it; the queue is then cleared
    // of packets that no longer exist.
    heap.free(area);
    draw_queue_clear();
}

}  // namespace mr
