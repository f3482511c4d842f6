// The in-mission 2D layer's stores: one HUD-sized frame (300 lines, 60 sprites of a per-frame
// palette set, 200 text glyphs) built by the game's routines through a mission's copy-on-write view,
// beside the same routines storing into a plain byte vector. The run ends with the view's time as a
// ratio to the plain one.
#include "game/frontend/ui_packets.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/frontend/ui_text.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using mr::test::kUiScratch;

constexpr std::uint32_t kLines = kUiScratch + 0x10000;    // 300 lines of 32 bytes
constexpr std::uint32_t kSet = kUiScratch + 0x100;         // 60 sprites, per-frame palettes
constexpr std::uint32_t kSprites = kUiScratch + 0x20000;
constexpr std::uint32_t kColours = kUiScratch + 0x30000;
constexpr std::uint32_t kFrameBuffer = kUiScratch + 0x40000;
constexpr std::uint32_t kText = kUiScratch + 0x200;        // 200 glyphs
constexpr std::uint32_t kGlyphs = kUiScratch + 0x50000;
constexpr std::uint32_t kString = kUiScratch + 0x400;      // 20 letters, printed ten times

// The same bytes as a plain vector, with the accessor names of the EE views and no checks beyond
// the address mask.
class PlainMemory {
public:
    explicit PlainMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    template <class T>
    T read(std::uint32_t a) const {
        T v;
        std::memcpy(&v, bytes_.data() + (a & mr::kEeAddressMask), sizeof v);
        return v;
    }
    template <class T>
    void write(std::uint32_t a, T v) {
        std::memcpy(bytes_.data() + (a & mr::kEeAddressMask), &v, sizeof v);
    }
    std::uint8_t read8(std::uint32_t a) const { return read<std::uint8_t>(a); }
    std::uint16_t read16(std::uint32_t a) const { return read<std::uint16_t>(a); }
    std::uint32_t read32(std::uint32_t a) const { return read<std::uint32_t>(a); }
    std::uint64_t read64(std::uint32_t a) const { return read<std::uint64_t>(a); }
    float read_float(std::uint32_t a) const { return read<float>(a); }
    void write8(std::uint32_t a, std::uint32_t v) { write<std::uint8_t>(a, static_cast<std::uint8_t>(v)); }
    void write16(std::uint32_t a, std::uint32_t v) { write<std::uint16_t>(a, static_cast<std::uint16_t>(v)); }
    void write32(std::uint32_t a, std::uint32_t v) { write<std::uint32_t>(a, v); }
    void write64(std::uint32_t a, std::uint64_t v) { write<std::uint64_t>(a, v); }
    void write_float(std::uint32_t a, float v) { write<float>(a, v); }

private:
    std::vector<std::uint8_t> bytes_;
};

mr::test::UiPuts hud_records() {
    mr::test::UiPuts p;
    p.put16(mr::kDrawQueueCapacities + 2, 512);
    p.sprite_set(kSet, kUiScratch + 0x180, kFrameBuffer, kColours, kSprites, 1, 60);
    p.sprite_set(kText + 64, kUiScratch + 0x1C0, 0, 0, kGlyphs, 0, 200)
        .put16(kText + 118, 200).put32(kText + 120, kUiScratch + 0x300).put32(kText + 124, kUiScratch + 0x380);
    return p.put_string(kString, "hp:100 ammo 25/30 ok");
}

struct Mission {
    mr::test::MissionImageBuilder builder;
    mr::test::MissionUiRig rig;
    Mission() : rig(puts_into(builder)) {}
    static mr::test::UiPuts puts_into(mr::test::MissionImageBuilder& b) {
        const mr::test::UiPuts p = hud_records();
        p.apply(b);
        return p;
    }
};

Mission& mission() {
    static Mission m;
    return m;
}

// One HUD frame over a memory: the queue emptied, then the lines, sprites and glyphs.
template <class M>
void hud_frame(M& m, bool list_tested) {
    m.write16(mr::kDrawQueueCounts + 2, 0);
    m.write16(kText + 116, 0);
    const std::uint64_t colour = mr::ui_packets::colour_word(200, 100, 50, 128);
    std::uint32_t w = kLines;
    for (std::int32_t i = 0; i < 300; ++i)
        w = mr::ui_packets::put_line(m, w, i, 2 * i, 0, i + 40, 2 * i + 16, 0, colour, mr::ui_packets::Words::kSigned);
    m.write32(mr::kEeFrameCounter, m.read32(mr::kEeFrameCounter) + 1);
    mr::ui_sprites::sprite_set_queue(m, kSet, 0x8000, true, list_tested);
    for (std::int32_t n = 0; n < 60; ++n) mr::ui_sprites::sprite_queue(m, kSet, n, 0x8000, list_tested);
    for (std::int32_t k = 0; k < 10; ++k)
        mr::ui_text::text_glyph_layout(m, 10.0f, 20.0f * static_cast<float>(k), 0.5f, kText, kString, 0x8000,
                                       list_tested);
}

// The set's upload chain, each sprite behind its palette packet, each glyph.
void check_count(benchmark::State& state, std::uint32_t count) {
    if (count != 1 + 60 * 2 + 200)
        state.SkipWithError(("the frame queued " + std::to_string(count) + " entries, not 1 + 60 x 2 + 200").c_str());
}

void PlainFrame(benchmark::State& state) {
    PlainMemory m(mission().builder.image());
    for (auto _ : state) {
        hud_frame(m, false);
        benchmark::ClobberMemory();
    }
    check_count(state, m.read16(mr::kDrawQueueCounts + 2));
}
BENCHMARK(PlainFrame);

// A fresh view per frame, as each stage builds its UiSystems; the frame's pages are copied after the
// first frame, as in a running mission.
void ViewFrame(benchmark::State& state) {
    mr::Simulation& sim = mission().rig.sim;
    std::uint32_t count = 0;
    for (auto _ : state) {
        mr::SimMemory m = sim.memory();
        hud_frame(m, false);
        count = m.read16(mr::kDrawQueueCounts + 2);
        benchmark::ClobberMemory();
    }
    check_count(state, count);
}
BENCHMARK(ViewFrame);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double plain = mr::bench::seconds_of(runs, "PlainFrame");
        const double view = mr::bench::seconds_of(runs, "ViewFrame");
        if (plain > 0 && view > 0) std::printf("ratio to PlainFrame: ViewFrame %.2f\n", view / plain);
    });
}
