#pragma once
// A message scene laid out in the front end's EE RAM by hand, for tests of the player's
// instructions: the script database, the message objects (sprite sets over small texture banks),
// an optional text field, the list widget, the three GS packets, the face panel sets with their
// layout table and the prompt-marker set, and the work area with a loaded scene's defaults. Runs
// under a Game (sound requests, notes, streams), with recording stand-ins for the pre-mission
// screens' camera update, prompt marker, campaign status panel and briefing asset release.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/audio/ee_sound.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mr::test {

struct MsgSceneSpec {
    std::uint8_t kind = msgkind::kBriefing;
    std::vector<std::uint8_t> script;  // the database; empty: {15, 0}
    std::int32_t objects = 3;          // message objects, each a set of `sprites` sprites
    std::int32_t sprites = 4;
    std::int32_t text_lines = 0;  // entries of the text field; 0: no text field
    bool face_panels = false;     // three sets of 90 sprites at EE 0x3A8D80, layout at 0x3A8D84
    std::uint8_t preset_squad = 0;
    FrontEndData data = default_data();
    GameOptions options;  // the Game's switches (message scenes, story skip)

    // Effects, streams and music on, 200 effects, and 160 voice entries in the sound directory.
    static constexpr std::uint32_t kVoiceEntries = 160;
    static FrontEndData default_data() {
        return FrontEndData().sound_words(1, 1, 1, 200).sound_directory(voice_entries(kVoiceEntries));
    }
};

class MsgScene {
public:
    static constexpr std::uint32_t kFont = 0x01000000;
    static constexpr std::uint32_t kTextSource = 0x00F00000;
    static constexpr std::uint32_t kLayoutRowSize = 20;
    static constexpr std::int32_t kFaceSprites = 90;

    explicit MsgScene(MsgSceneSpec spec = {}) : g_(with_text(spec), spec.options) {
        BootImage& b = boot();
        EeView ee = b.ee();
        stream_queue_setup(ee);
        services_.update_front_camera = [this](const FrontEnd&, std::uint32_t object) {
            camera_updates.push_back(object);
        };
        services_.draw_prompt_marker = [this](const FrontEnd&, std::int32_t n, std::int32_t x, std::int32_t y) {
            markers.push_back({n, x, y});
        };
        services_.campaign_status_panel = [this](const FrontEnd&, std::int32_t mode) {
            status_panels.push_back(mode);
            return 0;
        };
        services_.release_briefing_assets = [this](const FrontEnd&) { ++briefing_releases; };

        if (spec.script.empty()) spec.script = {15, 0, 0, 0, 0, 0, 0, 0};
        script = b.alloc(static_cast<std::uint32_t>(spec.script.size()), 16, 3);
        ee.write_bytes(script, spec.script);

        area = b.alloc_zeroed(msgwa::kSize, 16, 192);
        ee.write32(area + msgwa::kScript, script);
        objects = b.alloc_zeroed(kSpriteSetSize * static_cast<std::uint32_t>(std::max(spec.objects, 1)), 16, 192);
        for (std::int32_t i = 0; i < spec.objects; ++i) sprite_set(objects + kSpriteSetSize * static_cast<std::uint32_t>(i), spec.sprites);
        ee.write32(area + msgwa::kObjects, objects);
        ee.write16(area + msgwa::kObjectCount, static_cast<std::uint32_t>(spec.objects));

        if (spec.text_lines > 0) {
            text = b.alloc_zeroed(kTextFieldSize, 16, 192);
            text_field_build(b, text, 22, kTextSource, 200, 200, 200, false);
            ee.write32(area + msgwa::kText, text);
        }
        scene_object = b.alloc_zeroed(216, 16, 192);
        ee.write32(area + msgwa::kSceneObject, scene_object);
        menu = menu_lists_alloc(b, 1);
        ee.write32(area + msgwa::kMenu, menu);
        state_packet = b.alloc_zeroed(144, 16, 192);
        scissor_reset = b.alloc_zeroed(64, 16, 192);
        scissor = b.alloc_zeroed(64, 16, 192);
        ee.write32(area + msgwa::kStatePacket, state_packet);
        ee.write32(area + msgwa::kScissorResetPacket, scissor_reset);
        ee.write32(area + msgwa::kScissorPacket, scissor);

        if (spec.face_panels) {
            faces = b.alloc_zeroed(3 * kSpriteSetSize, 16, 192);
            for (std::uint32_t i = 0; i < 3; ++i) sprite_set(faces + kSpriteSetSize * i, kFaceSprites);
            layout = b.alloc_zeroed(16, 16, 192);
            layout_rows = b.alloc_zeroed(kLayoutRowSize * kFaceSprites, 16, 192);
            ee.write16(layout, kFaceSprites);
            ee.write32(layout + 4, layout_rows);
            // Row i at (100 + i, 200 + 2i).
            for (std::uint32_t i = 0; i < kFaceSprites; ++i) {
                ee.write16(layout_rows + kLayoutRowSize * i, 100 + i);
                ee.write16(layout_rows + kLayoutRowSize * i + 2, 200 + 2 * i);
            }
            ee.write32(msgee::kFacePanelSets, faces);
            ee.write32(msgee::kFaceLayout, layout);
        }
        marker_set = b.alloc_zeroed(kSpriteSetSize, 16, 192);
        sprite_set(marker_set, 2);
        ee.write32(msgee::kMarkerSet, marker_set);

        // A loaded scene's defaults.
        for (std::uint32_t n = 0; n < msgwa::kEntries; ++n) {
            ee.write16(area + msgwa::kEntryFlags + 6 * n, 1);
            ee.write8(area + msgwa::kEntryOptions + n, msgwa::kDefaultEntryOption);
            ee.write16(area + msgwa::kEntryKind + 2 * n, msgwa::kDefaultEntryKind);
        }
        ee.write16(area + msgwa::kWaitMode, msgwa::kDefaultWaitMode);
        ee.write16(area + msgwa::kCurrent, static_cast<std::uint16_t>(msgwa::kNoEntry));
        if (ee.read32(script) == 15) ee.write16(area + msgwa::kEntryCount, ee.read16(script + 4));
        ee.write8(area + msgwa::kKind, spec.kind);
        ee.write32(area + msgwa::kFlags, spec.preset_squad);
        ee.write32(ee_sound::kClockAddress, kEeGameClock);
    }

    MsgScene(const MsgScene&) = delete;
    MsgScene& operator=(const MsgScene&) = delete;

    BootImage& boot() const { return g_.boot(); }
    Game& game() const { return *g_.game; }
    FrontEnd fe() const {
        FrontEnd f = g_.fe();
        f.premission = &services_;
        return f;
    }
    MsgPlayer player() const { return MsgPlayer(fe(), area); }

    // Places an instruction's words in the heap; returns its EE address (what a handler takes).
    std::uint32_t place(const std::vector<std::uint32_t>& words) const {
        const std::uint32_t at = boot().alloc(static_cast<std::uint32_t>(4 * words.size()), 16, 192);
        for (std::size_t i = 0; i < words.size(); ++i) boot().write32(at + 4 * static_cast<std::uint32_t>(i), words[i]);
        return at;
    }

    // Work-area fields.
    std::int16_t s16(std::uint32_t offset) const { return static_cast<std::int16_t>(boot().read16(area + offset)); }
    std::uint8_t u8(std::uint32_t offset) const { return boot().read8(area + offset); }
    void set16(std::uint32_t offset, std::int32_t v) const { boot().write16(area + offset, static_cast<std::uint32_t>(v)); }
    void set8(std::uint32_t offset, std::uint32_t v) const { boot().write8(area + offset, v); }

    // Message object n's set, sprite s's record.
    std::uint32_t object(std::uint32_t n) const { return objects + kSpriteSetSize * n; }
    std::uint32_t sprite(std::uint32_t set, std::int32_t s) const { return sprite_address(boot(), set, s); }

    // Pad words of the frame: buttons held and newly pressed.
    void pad(std::uint16_t held, std::uint16_t pressed) const {
        boot().write16(kPadWorkAreaSecond + pad_area::kHeld, held);
        boot().write16(kPadPressed, pressed);
    }
    void frame_step(std::int32_t step) const { fe().set_frame_step(step); }

    // The single stream channel as playing (or having played) the entry with the status word.
    void stream_channel(std::int32_t entry, std::uint32_t status) const {
        boot().write32(ee_sound::kChannelSingle + 4, static_cast<std::uint32_t>(entry));
        boot().write32(ee_sound::kChannelSingle + 12, status);
    }
    // Sortie slot k: its pilot and whether it is present.
    void sortie(std::int32_t k, std::uint8_t pilot, bool present) const {
        boot().write8(msgee::kSortiePilot + static_cast<std::uint32_t>(k), pilot);
        boot().write8(msgee::kSortiePresent + static_cast<std::uint32_t>(3 * k), present ? 1 : 0);
    }

    // The effects played so far (kind 0 requests), in order, and the stream starts requested.
    std::vector<std::uint32_t> sounds() const {
        std::vector<std::uint32_t> ids;
        for (const SoundRequest& r : game().sound_requests())
            if (r.kind == 0) ids.push_back(r.id);
        return ids;
    }
    std::uint32_t stream_requests() const { return boot().read32(ee_sound::kStreamCounter); }

    std::uint32_t area = 0, script = 0, objects = 0, text = 0, scene_object = 0, menu = 0;
    std::uint32_t state_packet = 0, scissor_reset = 0, scissor = 0;
    std::uint32_t faces = 0, layout = 0, layout_rows = 0, marker_set = 0;
    std::vector<std::uint32_t> camera_updates;
    std::vector<std::array<std::int32_t, 3>> markers;
    std::vector<std::int32_t> status_panels;  // the modes of the status panel's frames
    int briefing_releases = 0;

    // A set of n sprites over a chain of n small PSMT8 banks, each with its own CLUT whose entry
    // i is the word 0x1000 x bank + i.
    void sprite_set(std::uint32_t set, std::int32_t n) const {
        std::vector<TibRecord> records(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].psm = 0x13;
            records[i].clut = tib_transfer(0, static_cast<std::uint16_t>(0x20 + i), 8, 2, 64);
            for (std::uint32_t e = 0; e < 16; ++e) {
                const std::uint32_t w = 0x1000 * static_cast<std::uint32_t>(i) + e;
                for (std::uint32_t k = 0; k < 4; ++k) records[i].clut->data[4 * e + k] = static_cast<std::uint8_t>(w >> (8 * k));
            }
            records[i].image = tib_transfer(1, static_cast<std::uint16_t>(0x300 + i), 0x4000 | 16, 0x4000 | 16, 256);
        }
        const std::vector<std::uint8_t> bytes = build_texture_bank(records);
        const std::uint32_t chain = boot().alloc(static_cast<std::uint32_t>(bytes.size()), 16, 3);
        boot().ee().write_bytes(chain, bytes);
        sprite_set_from_chain(boot(), set, chain);
    }

private:
    static FrontEndData with_text(const MsgSceneSpec& spec) {
        FrontEndData data = spec.data;
        if (spec.text_lines > 0) {
            TextSourceWriter source;
            for (std::int32_t i = 0; i < spec.text_lines; ++i) source.row({0x8260}).end_entry();
            source.end_text();
            data.put_bytes(kTextSource, source.data());
            FontBank22().glyph(220).add_to(data, kFont);
        }
        return data;
    }

    FrontEndGame g_;
    PremissionServices services_;
};

}  // namespace mr::test
