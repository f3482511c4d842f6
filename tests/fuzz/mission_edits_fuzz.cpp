// The mission edits file, mission_edits.txt, written by the user.
//
// Input: the file's bytes. The builder stage is booted as round 1 mission 3 with its AI set-up
// words; both passes read and apply the file (the squad edits on the stage table, then the route
// edits), and the mission dump is written.
//
// What must hold: nothing is thrown but the heap's exhaustion; the heap still walks; the EE writes
// stay inside the stage table's list and entry words, its unit entries and group rows, the counts
// and points of the routes groups picked, and new blocks at the top of the heap; every line of the current
// mission gets exactly one report (a weapon change undone gets a second one, and the squad pass
// closes with its summary when it applied anything); the dump reports its file.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a file with a line for the current
// mission, applied without exhausting the heap.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/pc/mission_dump.hpp"
#include "game/pc/mission_edits.hpp"
#include "game/pc/route_edits.hpp"
#include "game/pc/squad_edits.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/mission_edits_rig.hpp"

namespace {

using mr::test::RollStage;

struct Rig {
    mr::test::MissionEditsRig rig;
    std::vector<std::uint8_t> image;
    Rig() {
        rig.boot->mission_dump_folder = mr::fuzz::scratch() / "dumps";
        image = rig.boot->ee_ram;
    }
    mr::BootImage& next() {
        mr::BootImage& b = *rig.boot;
        std::memcpy(b.ee_ram.data(), image.data(), image.size());
        b.mission_edits_applied = 0;
        b.mission_edit_lines.clear();
        rig.log = {};
        return b;
    }
};

// The EE ranges the passes may write, as [begin, end) pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> writable(const mr::BootImage& before) {
    const std::uint32_t t = RollStage::kTable;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out = {
        {t + 16, t + 24},                        // the type and weapon list words
        {t + 36, t + 40},                        // the unit entries word
        {t + 0x700, t + 0x700 + 16 * 4},         // unit entries 0..3
        {t + 0x900, t + 0x900 + 6 * 12},         // the group rows
        {mr::GameHeap::kBootHeader, mr::GameHeap::kBootHeader + 64},  // the heap header, sentinel, free block
    };
    for (std::uint32_t g = 0; g < RollStage::kGroups; ++g) {
        const auto r = static_cast<std::int8_t>(before.read8(RollStage::kRouteIndex + g));
        if (r < 0) continue;
        const std::uint32_t row = RollStage::kRouteTable + 16 * static_cast<std::uint32_t>(r);
        out.emplace_back(row + 4, row + 6);
        const std::uint32_t points = before.read32(row);
        out.emplace_back(points, points + 16 * static_cast<std::uint32_t>(std::max<std::int16_t>(
                                                   static_cast<std::int16_t>(before.read16(row + 4)), 0)));
    }
    return out;
}

// The position after an optionally negative decimal number at `pos` of `line`; npos without one.
std::size_t after_int(const std::string& line, std::size_t pos) {
    if (pos < line.size() && line[pos] == '-') ++pos;
    const std::size_t digits = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    return pos == digits ? std::string::npos : pos;
}

// `text` stands in `line` at `pos`.
bool text_at(const std::string& line, std::size_t pos, const char* text) {
    return pos != std::string::npos && line.compare(pos, std::strlen(text), text) == 0;
}

// "group N: weapon change undone: ..."
bool undone_line(const std::string& line) {
    return mr::fuzz::starts_with(line, "group ") && text_at(line, after_int(line, 6), ": weapon change undone: ");
}

// "N squad edit applied; types ..." or "N squad edits applied; types ..."
bool summary_line(const std::string& line) {
    std::size_t pos = after_int(line, 0);
    if (!text_at(line, pos, " squad edit")) return false;
    pos += 11;
    if (text_at(line, pos, "s")) ++pos;
    return text_at(line, pos, " applied; types ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    mr::BootImage& boot = rig.next();
    mr::fuzz::write_file(boot.mission_edits_file, data, size);
    const auto ranges = writable(boot);

    bool exhausted = false;
    try {
        mr::apply_squad_edits(boot, RollStage::kTable, 1);
        mr::apply_route_edits(boot);
        mr::write_mission_dump(boot);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(mr::fuzz::starts_with(e.what(), "heap exhausted"), e.what());
        exhausted = true;
    }
    mr::fuzz::check_heap_walk(boot, "mission edits");

    // Where the EE image changed (compared a page at a time, then byte by byte in changed pages).
    const std::uint32_t heap_end = mr::GameHeap::kBootHeader + mr::GameHeap::kBootCapacity;
    const std::uint32_t used = boot.read32(mr::GameHeap::kBootHeader + 16);
    const std::uint32_t blocks = boot.read32(mr::GameHeap::kBootHeader + 20);
    const std::uint32_t top_low = heap_end - 16 - used - 16 * (blocks + 2);
    constexpr std::uint32_t kPage = 4096;
    for (std::uint32_t a = 0; a < boot.ee_ram.size(); ++a) {
        if (a % kPage == 0 && std::memcmp(&boot.ee_ram[a], &rig.image[a], kPage) == 0) {
            a += kPage - 1;
            continue;
        }
        if (boot.ee_ram[a] == rig.image[a]) continue;
        const bool inside = std::any_of(ranges.begin(), ranges.end(),
                                        [a](const auto& r) { return a >= r.first && a < r.second; }) ||
                            (a >= top_low && a < heap_end);
        FUZZ_CHECK(inside, "EE byte " + std::to_string(a) + " changed");
    }
    if (exhausted) return 0;

    // One report per line of the current mission, the undone weapon changes and the summary.
    const std::size_t lines = mr::read_mission_edits(boot).edits.size();
    std::size_t extra = 0, summaries = 0;
    for (const std::string& line : boot.mission_edit_lines) {
        if (undone_line(line)) ++extra;
        if (summary_line(line)) ++summaries;
    }
    FUZZ_CHECK(summaries <= 1, std::to_string(summaries));
    if (lines > 0) mr::fuzz::reached();
    FUZZ_CHECK(boot.mission_edit_lines.size() == lines + extra + summaries,
               std::to_string(boot.mission_edit_lines.size()) + " reports for " + std::to_string(lines) + " lines");
    FUZZ_CHECK(!rig.rig.log.lines.empty() && mr::fuzz::starts_with(rig.rig.log.lines.back(), "mission dump: 12 groups, "),
               rig.rig.log.lines.empty() ? "no log" : rig.rig.log.lines.back());
    return 0;
}
