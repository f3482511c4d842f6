// The result message layout of a mission: a message text (2-byte Shift-JIS units, CR LF rows,
// comment rows, an empty row after each block) laid out into the result TextField from an arena
// in the run-time block, with the 22-pixel font.
//
// Input: the first byte chooses the arena's size (in 1 KiB steps above its start, so that small
// arenas fail part way); the rest is the text, placed in EE memory and followed by zero bytes.
//
// What must hold: the layout never throws; it fails with the field's packets, sprites and block
// count at 0, or lays out n >= 1 blocks whose sprites, packets and pictures lie inside the arena,
// 32 or more pixels wide in multiples of 16 and 22 pixels a line high; memory is written only in
// the arena's pages and the field's page.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a message laid out.
#include <cstring>
#include <string>
#include <vector>

#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/mission_image_builder.hpp"

namespace {

constexpr std::uint32_t kField = 0x1ED2D50;
constexpr std::uint32_t kText = 0x1C00000;
constexpr std::uint32_t kFont = 0x1D00000;
constexpr std::uint32_t kBlock = 0x1800000;
constexpr std::size_t kMaxText = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kMaxText + 1) return 0;
    static const mr::EeRam ram = [] {
        mr::test::MissionImageBuilder b;
        b.put32(0x3A8D34, kFont);
        return b.ram();
    }();
    mr::World world = mr::import_world(ram);
    const std::uint32_t arena_end = kBlock + 1024 + 1024 * static_cast<std::uint32_t>(data[0]);
    world.run_time_block = {static_cast<std::int32_t>(kBlock), 0xF200, static_cast<std::int32_t>(arena_end)};
    mr::Simulation sim(world, ram);
    mr::UiSystems ui(sim);
    for (std::size_t i = 1; i < size; ++i) ui.mem.write8(kText + static_cast<std::uint32_t>(i - 1), data[i]);
    for (std::uint32_t i = 0; i < 4; ++i) ui.mem.write8(kText + static_cast<std::uint32_t>(size - 1) + i, 0);
    const std::size_t text_pages_from = kText & ~0xFFFu, text_pages_to = kText + size + 4;

    mr::ResultArena arena{kBlock + 1024, arena_end};
    const std::uint8_t done = mr::result_message_layout(ui, arena, kField, 22, kText, 224, 255, 255, 1);
    auto& m = ui.mem;
    const std::uint32_t packets = m.read32(kField + 96), sprites = m.read32(kField + 76);
    const std::uint32_t count = m.read16(kField + 114);
    if (done == 0) {
        FUZZ_CHECK(packets == 0 && sprites == 0 && count == 0, "a failed layout leaves its field drawable");
    } else {
        FUZZ_CHECK(count >= 1 && count == m.read16(kField + 84), "block counts");
        const auto inside = [&](std::uint32_t at, std::uint64_t bytes) {
            return at >= kBlock + 1024 && at + bytes <= arena_end;
        };
        FUZZ_CHECK(inside(packets, 320ull * count), "packets outside the arena");
        FUZZ_CHECK(inside(sprites, 56ull * count), "sprites outside the arena");
        for (std::uint32_t e = 0; e < count; ++e) {
            const std::uint32_t sprite = sprites + 56 * e;
            const std::uint32_t w = m.read16(sprite + 8), h = m.read16(sprite + 10);
            FUZZ_CHECK(w >= 32 && w % 16 == 0, "width " + std::to_string(w));
            FUZZ_CHECK(h % 22 == 0, "height " + std::to_string(h));
        }
        FUZZ_CHECK(inside(m.read32(kField + 64), 1), "pictures outside the arena");
        mr::fuzz::reached();
    }
    for (const auto& [page, bytes] : world.pages) {
        const bool arena_page = page + 4096 > kBlock + 1024 && page < arena_end;
        const bool field_page = page == (kField & ~0xFFFu) || page == ((kField + 127) & ~0xFFFu);
        const bool text_page = page + 4096 > text_pages_from && page < text_pages_to;
        FUZZ_CHECK(arena_page || field_page || text_page, "a page written outside the arena: " + std::to_string(page));
    }
    return 0;
}
