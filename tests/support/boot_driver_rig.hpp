#pragma once
// A Game whose BootImage holds a valid mission image and a laid-out game heap, with a stand-in
// behind the boot driver's load seam: each attempt runs the next step of a script that may apply
// mission edits, add boot log lines, leave a chosen amount of free heap or throw a chosen error.
// What each attempt saw (roll mode, roll budget, edits allowed) is recorded.

#include "game/frontend/game.hpp"
#include "game/machine/game_heap.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr::test {

struct BootAttemptStep {
    std::optional<std::uint32_t> free_after;  // free heap after the run-time block; none: as it falls
    std::string error;                        // thrown as std::runtime_error when not empty
    std::vector<std::string> edits;           // mission edit lines the attempt applies
    std::vector<std::string> log_lines;       // boot log lines it adds
    std::vector<std::string> randomizer_lines;

    BootAttemptStep leaving(std::uint32_t bytes) const {
        auto s = *this;
        s.free_after = bytes;
        return s;
    }
    BootAttemptStep throwing(std::string text) const {
        auto s = *this;
        s.error = std::move(text);
        return s;
    }
    BootAttemptStep editing(std::vector<std::string> lines) const {
        auto s = *this;
        s.edits = std::move(lines);
        return s;
    }
    BootAttemptStep logging(std::vector<std::string> lines) const {
        auto s = *this;
        s.log_lines = std::move(lines);
        return s;
    }
    BootAttemptStep rolling(std::vector<std::string> lines) const {
        auto s = *this;
        s.randomizer_lines = std::move(lines);
        return s;
    }
};

struct BootAttemptSeen {
    std::int32_t roll_mode = 0;
    std::uint64_t roll_budget = 0;
    bool edits_allowed = false;
};

struct BootDriverRig {
    static constexpr std::uint32_t kHeapCapacity = 0x800000;  // below the image builder's blocks at 16 MiB
    static constexpr std::uint16_t kStage = 5;

    TempDir dir{"boot_driver"};
    std::unique_ptr<Game> game;
    std::vector<BootAttemptStep> script;  // the last step repeats
    std::vector<BootAttemptSeen> seen;

    explicit BootDriverRig(GameOptions options = {}, MissionImageBuilder image = {},
                           const CdaArchiveBuilder& archive = default_archive()) {
        const std::filesystem::path data = write_game_folder(dir, BootElfBuilder{}, archive);
        game = std::make_unique<Game>(data, std::move(options));
        game->top_machine_frame = [](Game&) {};
        BootImage& b = game->boot();
        const EeRam ram = image.ram();
        std::copy(ram.data(), ram.data() + b.ee_ram.size(), b.ee_ram.begin());
        b.heap.init(kHeapCapacity, 0);
        b.write16(kEeStageNumber, kStage);
        game->push_settings();
        game->mission_load_step = [this](Game& g) { attempt(g); };
    }

    static CdaArchiveBuilder default_archive() {
        CdaArchiveBuilder archive;
        archive.add("usr/ovo/dat/a.bin", std::string_view("abcd"));
        return archive;
    }

    void attempt(Game& g) {
        BootImage& b = g.boot();
        seen.push_back({b.attempt_class, b.roll_budget, b.mission_edits_enabled != 0});
        const BootAttemptStep& step =
            script.empty() ? BootAttemptStep{} : script[std::min(seen.size(), script.size()) - 1];
        // Edits are applied only while the driver allows them, as the edit reader does.
        if (b.mission_edits_enabled != 0) {
            for (const std::string& edit : step.edits) {
                b.mission_edit_lines.push_back(edit);
                ++b.mission_edits_applied;
                if (b.log_sink != nullptr) b.log_sink->lines.push_back("mission edit: " + edit);
            }
        }
        for (const std::string& line : step.log_lines)
            if (b.log_sink != nullptr) b.log_sink->lines.push_back(line);
        for (const std::string& line : step.randomizer_lines) b.randomizer_lines.push_back(line);
        if (!step.error.empty()) throw std::runtime_error(step.error);
        if (step.free_after) leave_free(b, *step.free_after);
    }

    // Takes from the top of the heap what leaves `target` bytes free once the driver has taken its
    // 64 KiB run-time block from the bottom.
    static void leave_free(BootImage& b, std::uint32_t target) {
        const std::uint32_t probe = b.alloc(0x10000, 64, 254);
        const std::uint32_t after = b.heap.free_bytes();
        b.heap.free(probe);
        // A block from the top costs its size, its header and the header of the free block it splits.
        constexpr std::uint32_t kOverhead = 32;
        if (after <= target + kOverhead)
            throw std::logic_error("the rig's heap is too small for the free heap asked for");
        b.alloc_top(after - target - kOverhead, 16, 1);
        const std::uint32_t check = b.alloc(0x10000, 64, 254);
        const std::uint32_t left = b.heap.free_bytes();
        b.heap.free(check);
        if (left != (target & ~15u)) throw std::logic_error("the rig did not leave the free heap asked for");
    }

    std::size_t count_messages(const std::string& prefix) const {
        return static_cast<std::size_t>(
            std::count_if(game->messages().begin(), game->messages().end(),
                          [&](const std::string& m) { return m.starts_with(prefix); }));
    }
};

}  // namespace mr::test
