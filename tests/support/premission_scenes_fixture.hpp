#pragma once
// The objects the pre-mission screens leave for the deployment's topic screens and the scenes
// before a mission, laid out by hand around a MsgScene (msg_scene_fixture.hpp): the topic block
// with its MenuList, the panel box PacketBuffer, the help TextField (the scene's text field), the
// four panel SpriteSets with their layout tables, the scene as both the deployment screen's and
// the briefing screen's scene, and the briefing screen's sprite sets with their layout table.
// Screen fades of type 2 take 15 frames, and the closing slide (kind 1) holds its last picture.
// `frame` runs one front-end frame as the Game does: pads, the draw queue and the sound requests
// cleared, the screen, then the fade and transition channels and the frame counter.
//
// Header-only so that only the test programs that use it link the game's code.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/screen_fades.hpp"
#include "tests/support/msg_scene_fixture.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

class PremissionScenes {
public:
    // Panel set +0 has 40 sprites (the cursor marker is sprite 39, the palette bank 39), the others 4.
    static constexpr std::int32_t kPanelSprites = 40;
    static constexpr std::int32_t kOtherPanelSprites = 4;
    // The scene's message objects: three sets of 20 sprites (the topic rows at +48 and +96).
    static constexpr std::int32_t kRowSprites = 20;
    static constexpr std::int32_t kHelpEntries = 13;
    static constexpr std::int32_t kLayoutRows = 3;
    static constexpr std::uint32_t kLayoutRowSize = 20;
    static constexpr float kAdviceHelpY = 300.0f;
    static constexpr float kInformationHelpY = 320.0f;

    explicit PremissionScenes(std::vector<std::uint8_t> script, GameOptions options = {})
        : scene(spec_of(std::move(script), std::move(options))) {
        BootImage& b = boot();
        topic_block = b.alloc_zeroed(kTopicListEnd, 16, 192);
        list = topic_block + scene_ee::kTopicListOffset;
        menu_list_init(b, list);
        panel_box = packet_alloc(b, 256);
        panel_sets = b.alloc_zeroed(4 * kSpriteSetSize, 16, 192);
        for (std::uint32_t k = 0; k < 4; ++k) {
            scene.sprite_set(panel(k), k == 0 ? kPanelSprites : kOtherPanelSprites);
            layouts[k] = layout_table(static_cast<std::int32_t>(100 * (k + 1)));
            b.write32(scene_ee::kPanelLayouts + 4 * k, layouts[k]);
        }
        briefing_layout = layout_table(500);
        b.write32(scene_ee::kTopicBlock, topic_block);
        b.write32(scene_ee::kPanelBox, panel_box);
        b.write32(scene_ee::kHelpField, scene.text);
        b.write32(scene_ee::kPanelSets, panel_sets);
        b.write32(scene_ee::kDeploymentScene, scene.area);
        b.write32(scene_ee::kBriefingScene, scene.area);
        b.write32(scene_ee::kBriefingSets, panel_sets);
        b.write32(scene_ee::kBriefingSetLayout, briefing_layout);
        b.write_float(scene_ee::kAdviceHelpY, kAdviceHelpY);
        b.write_float(scene_ee::kInformationHelpY, kInformationHelpY);
        fe().set_frame_step(1);
        b.write_float(kFadeType2FromBlack, 0.25f);
        b.write_float(kFadeType2ToBlack, 0.25f);
        b.write8(kTransitionKinds + screen_fx::kKindRowSize * 1 + screen_fx::kKindHolds, 1);
        // Every screen is entered with its fade-start flag set.
        for (const std::uint32_t flag : {scene_ee::kAdviceFadeFlag, scene_ee::kInformationFadeFlag,
                                         scene_ee::kBriefingSceneFadeFlag, scene_ee::kSituationFadeFlag})
            b.write8(flag, 1);
    }

    BootImage& boot() const { return scene.boot(); }
    Game& game() const { return scene.game(); }
    FrontEnd fe() const { return scene.fe(); }

    // Panel set k (0..3, at +48k).
    std::uint32_t panel(std::uint32_t k) const { return panel_sets + kSpriteSetSize * k; }
    // The topic rows' sets: INFORMATION's (+48) and ADVICE's (+96) message objects.
    std::uint32_t information_rows() const { return scene.object(1); }
    std::uint32_t advice_rows() const { return scene.object(2); }
    std::uint32_t sprite(std::uint32_t set, std::int32_t n) const { return scene.sprite(set, n); }
    // Sprite n of the help field's entries.
    std::uint32_t help_sprite(std::int32_t entry) const {
        return boot().read32(scene.text + 76) + kSpriteSize * static_cast<std::uint32_t>(entry);
    }

    // ADVICE's tables for mission m: topic count, mask and the row sprites of topics 0..10.
    void advice_topics(std::uint8_t m, std::int16_t count, std::uint16_t mask,
                       const std::array<std::int16_t, 11>& row_sprites) const {
        boot().write8(kEeMissionNumber, m);
        boot().write16(scene_ee::kAdviceTopicCounts + 2u * m, static_cast<std::uint16_t>(count));
        boot().write16(scene_ee::kAdviceTopicMasks + 2u * m, mask);
        for (std::uint32_t j = 0; j < row_sprites.size(); ++j)
            boot().write16(scene_ee::kAdviceRowSprites + 2 * j, static_cast<std::uint16_t>(row_sprites[j]));
    }

    // The topic list's fields.
    std::vector<std::int16_t> list_slots(std::int32_t n) const {
        std::vector<std::int16_t> slots;
        for (std::int32_t i = 0; i < n; ++i)
            slots.push_back(static_cast<std::int16_t>(boot().read16(list + 2 * static_cast<std::uint32_t>(i))));
        return slots;
    }
    std::int32_t list_count() const { return static_cast<std::int8_t>(boot().read8(list + 144)); }
    std::int32_t list_visible() const { return static_cast<std::int8_t>(boot().read8(list + 145)); }
    std::int32_t cursor() const { return static_cast<std::int8_t>(boot().read8(list + 146)); }
    void set_cursor(std::int32_t c) const { boot().write8(list + 146, static_cast<std::uint8_t>(c)); }

    // One front-end frame with the buttons newly pressed (and held) in it.
    template <class Screen>
    auto frame(std::uint16_t pressed, Screen&& screen) {
        scene.pad(pressed, pressed);
        FrontEnd f = fe();
        f.draw_queue_clear();
        game().sound_requests().clear();
        const auto result = screen(f);
        layer = DrawQueue::read_layer(boot(), 1);
        sounds = scene.sounds();
        for (std::int32_t channel = 0; channel < 2; ++channel) {
            f.fade_step(channel);
            f.transition_step(channel);
        }
        boot().write32(kEeFrameCounter, boot().read32(kEeFrameCounter) + 1);
        return result;
    }

    // What the last frame queued on layer 1 and the effects it played.
    bool queued(std::uint32_t address) const {
        return std::any_of(layer.begin(), layer.end(), [&](const DrawQueueEntry& e) { return e.address == address; });
    }
    bool played(std::uint32_t effect) const { return std::find(sounds.begin(), sounds.end(), effect) != sounds.end(); }

    std::size_t count_message(const std::string& text) const {
        const auto& m = game().messages();
        return static_cast<std::size_t>(std::count(m.begin(), m.end(), text));
    }

    // A sprite's position in whole pixels (the screen margins are 0).
    std::array<std::int32_t, 2> position(std::uint32_t sprite) const {
        return {static_cast<std::int16_t>(boot().read16(sprite + 20)) / 16,
                static_cast<std::int16_t>(boot().read16(sprite + 22)) / 16};
    }

    // Fade channel 1: frames left and level; transition channel 1's kind.
    std::int32_t fade_frames() const { return static_cast<std::int16_t>(boot().read16(kFadeFrames + 2)); }
    float fade_level() const { return boot().read_float(kFadeLevel + 4); }
    std::int32_t transition_kind() const { return static_cast<std::int16_t>(boot().read16(kTransitionKind + 2)); }

    // Layout table row i of panel set k places sprite i at (100 (k + 1) + i, 10 + i) pixels.
    static std::array<std::int32_t, 2> layout_position(std::uint32_t k, std::int32_t i) {
        return {static_cast<std::int32_t>(100 * (k + 1)) + i, 10 + i};
    }

    MsgScene scene;
    std::uint32_t topic_block = 0, list = 0, panel_box = 0, panel_sets = 0, briefing_layout = 0;
    std::array<std::uint32_t, 4> layouts{};
    std::vector<DrawQueueEntry> layer;
    std::vector<std::uint32_t> sounds;

    static constexpr std::uint32_t kFadeLevel = kEeFadeLevel;
    static constexpr std::uint32_t kFadeFrames = kEeFadeFrames;
    static constexpr std::uint32_t kTransitionKind = screen_fx::kTransitionKind;
    static constexpr std::uint32_t kTransitionKinds = screen_fx::kTransitionKinds;
    static constexpr std::uint32_t kFadeType2FromBlack = screen_fx::kFadeType2FromBlack;
    static constexpr std::uint32_t kFadeType2ToBlack = screen_fx::kFadeType2ToBlack;

private:
    static constexpr std::uint32_t kTopicListEnd = scene_ee::kTopicListOffset + kMenuListSize;

    static MsgSceneSpec spec_of(std::vector<std::uint8_t> script, GameOptions options) {
        MsgSceneSpec spec;
        spec.kind = msgkind::kBriefing;
        spec.script = std::move(script);
        spec.objects = 3;
        spec.sprites = kRowSprites;
        spec.text_lines = kHelpEntries;
        spec.options = std::move(options);
        return spec;
    }

    // A layout table of kLayoutRows rows in pixels, kind 0 (shown), row i at (x + i, 10 + i), scale 1.
    std::uint32_t layout_table(std::int32_t x) const {
        BootImage& b = boot();
        const std::uint32_t table = b.alloc_zeroed(8, 16, 192);
        const std::uint32_t rows = b.alloc_zeroed(kLayoutRowSize * kLayoutRows, 16, 192);
        b.write16(table, kLayoutRows);
        b.write32(table + 4, rows);
        for (std::uint32_t i = 0; i < kLayoutRows; ++i) {
            const std::uint32_t row = rows + kLayoutRowSize * i;
            b.write16(row, static_cast<std::uint16_t>(x + static_cast<std::int32_t>(i)));
            b.write16(row + 2, 10 + i);
            b.write_float(row + 8, 1.0f);
            b.write_float(row + 12, 1.0f);
        }
        return table;
    }
};

}  // namespace mr::test
