#pragma once
// The game's 2D layer over both of its memories: one writer (UiPuts) records the screen words,
// draw-queue layers and UI records a test needs and puts them both into a FrontEndData (the front
// end's EE RAM, through the boot executable) and into a MissionImageBuilder image (a running
// mission's read-only EeRam under its SimMemory). The two rigs give a test the same bytes behind
// either memory, so one table of cases runs over both.

#include "game/frontend/front_end.hpp"
#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mr::test {

// Where the fixtures put their records: above the mission image's blocks, below the top of EE RAM.
inline constexpr std::uint32_t kUiScratch = 0x1C00000;
inline constexpr std::uint32_t kUiQueueLists = 0x1C10000;  // three layers, 0x1000 bytes apart
inline constexpr std::int16_t kUiQueueCapacity = 64;

class UiPuts {
public:
    // A 640 x 448 screen, primitive offsets (27648, 29184), margins 0, scissor 0, 0, 639, 447, depth
    // 0.0, Z format 0, the three draw-queue layers at kUiQueueLists with capacity 64 and count 0,
    // frame stamp 1.
    UiPuts() {
        put32(kPrimOffsetX, 27648).put32(kPrimOffsetY, 29184);
        put32(kScreenMarginX, 0).put32(kScreenMarginY, 0);
        put32(0x3A7FC8, 640).put32(0x3A7FCC, 448);
        put32(0x3A7FEC, 0).put32(0x3A7FF0, 0).put32(0x3A7FF4, 639).put32(0x3A7FF8, 447);
        put_float(0x3A8000, 0.0f).put32(0x3A8018, 0);
        for (std::uint32_t q = 0; q < 3; ++q) {
            put32(kDrawQueueArrays + 4 * q, kUiQueueLists + 0x1000 * q);
            put16(kDrawQueueCapacities + 2 * q, static_cast<std::uint16_t>(kUiQueueCapacity));
            put16(kDrawQueueCounts + 2 * q, 0);
        }
        put32(kEeFrameCounter, 1);
    }

    UiPuts& put8(std::uint32_t a, std::uint8_t v) { return add(a, 1, v); }
    UiPuts& put16(std::uint32_t a, std::uint16_t v) { return add(a, 2, v); }
    UiPuts& put32(std::uint32_t a, std::uint32_t v) { return add(a, 4, v); }
    UiPuts& put_float(std::uint32_t a, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return put32(a, v);
    }
    UiPuts& put_string(std::uint32_t a, const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i) put8(a + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(s[i]));
        return put8(a + static_cast<std::uint32_t>(s.size()), 0);
    }
    // A PrimPacket record: buffer start, write position at the start, no open tag.
    UiPuts& prim_packet(std::uint32_t record, std::uint32_t buffer) {
        return put32(record, buffer).put32(record + 4, buffer).put32(record + 8, 0);
    }

    // A SpriteSet: upload chain, per-frame buffer (0: none), colour slots, Sprite array, mode and
    // count; the last restart at frame stamp 0.
    UiPuts& sprite_set(std::uint32_t set, std::uint32_t upload, std::uint32_t frame_buffer, std::uint32_t colours,
                       std::uint32_t sprites, std::uint32_t mode, std::uint32_t count) {
        return put32(set, upload).put32(set + 4, frame_buffer).put32(set + 8, 0).put32(set + 12, 0)
            .put32(set + 20, colours).put32(set + 28, sprites).put32(set + 32, 0).put32(set + 36, mode)
            .put32(set + 44, count);
    }
    // A TextObject: its glyph set (mode 0, `capacity` glyph Sprites at `glyphs`, its upload chain
    // at `upload`), used count 0, the reveal counters and effect levels at `reveal` and `levels`,
    // colour (128, 128, 128, 128).
    UiPuts& text_object(std::uint32_t object, std::uint32_t upload, std::uint32_t glyphs, std::int16_t capacity,
                        std::uint32_t reveal, std::uint32_t levels) {
        return sprite_set(object + 64, upload, 0, 0, glyphs, 0, static_cast<std::uint32_t>(capacity))
            .put16(object + 116, 0).put16(object + 118, static_cast<std::uint16_t>(capacity))
            .put32(object + 120, reveal).put32(object + 124, levels).put32(object + 112, 0x80808080u);
    }
    // A texture bank (its magic) whose 16 palette entries lie at bank + 16 + offset.
    UiPuts& bank_palette(std::uint32_t bank, std::uint32_t offset, const std::uint32_t (&entries)[16]) {
        put16(bank + 2, kBankMagic);
        put32(bank + 4, offset);
        for (std::uint32_t i = 0; i < 16; ++i) put32(bank + 16 + offset + 4 * i, entries[i]);
        return *this;
    }

    // The result message window: its show flag, its message index and its place, (100, 200) with
    // 300 x 40 pixels.
    UiPuts& result_window(std::uint8_t shown, std::uint8_t index) {
        return put8(flow_ee::kResultShown, shown).put8(flow_ee::kResultIndex, index)
            .put_float(flow_ee::kResultX, 100).put_float(flow_ee::kResultX + 4, 200)
            .put_float(flow_ee::kResultX + 8, 300).put_float(flow_ee::kResultX + 12, 40);
    }

    template <class Builder>
    void apply(Builder& b) const {
        for (const Put& p : puts_) {
            if (p.width == 1) b.put8(p.address, static_cast<std::uint8_t>(p.value));
            else if (p.width == 2) b.put16(p.address, static_cast<std::uint16_t>(p.value));
            else b.put32(p.address, p.value);
        }
    }

private:
    struct Put {
        std::uint32_t address;
        std::uint32_t width;
        std::uint32_t value;
    };
    UiPuts& add(std::uint32_t a, std::uint32_t w, std::uint32_t v) {
        puts_.push_back({a, w, v});
        return *this;
    }
    std::vector<Put> puts_;
};

// The sound effects among sound requests (kind 0), in order.
inline std::vector<std::uint32_t> effect_ids(const std::vector<SoundRequest>& requests) {
    std::vector<std::uint32_t> ids;
    for (const SoundRequest& q : requests)
        if (q.kind == 0) ids.push_back(q.id);
    return ids;
}

// The front end's memory: the BootImage's EE RAM, under a Game (its sounds).
struct FrontUiRig {
    static constexpr const char* kName = "front end";
    FrontEndGame machine;
    explicit FrontUiRig(const UiPuts& puts) : machine(data(puts)) {}
    EeView mem() { return machine.boot().ee(); }
    FrontEnd fe() { return machine.fe(); }
    std::vector<SoundRequest>& sounds() { return machine.game->sound_requests(); }

private:
    static FrontEndData data(const UiPuts& puts) {
        FrontEndData d;
        puts.apply(d);
        return d;
    }
};

// A running mission's memory: a SimMemory over the mission image.
struct MissionUiRig {
    static constexpr const char* kName = "mission";
    EeRam ram;
    World world;
    Simulation sim;
    explicit MissionUiRig(const UiPuts& puts, MissionImageBuilder b = MissionImageBuilder())
        : ram(image(puts, b)), world(import_world(ram)), sim(world, ram) {}
    SimMemory mem() { return sim.memory(); }
    UiSystems ui() { return UiSystems(sim); }
    std::vector<SoundRequest>& sounds() { return sim.sound_requests; }

private:
    static EeRam image(const UiPuts& puts, MissionImageBuilder& b) {
        puts.apply(b);
        return b.ram();
    }
};

}  // namespace mr::test
