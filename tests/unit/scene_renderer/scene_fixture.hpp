#pragma once
// What the scene renderer's tests share: a booted mission whose EE image holds a program table of 16
// empty programs, a small archive, and recording stand-ins for the Simulation's draw queries.

#include "game/gfx/scene_renderer.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/gs_memory.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/scene_ee_builder.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mr::test {

// Free EE space for the tests' instances, bones and draw areas.
inline constexpr std::uint32_t kSceneSpace = 0x500000;
inline constexpr std::uint32_t kProgramSpace = 0x600000;

// An archive written to a temporary folder.
struct SceneArchive {
    explicit SceneArchive(const CdaArchiveBuilder& builder)
        : folder(write_game_folder(dir, BootElfBuilder(), builder)),
          archive(folder / "SLUS_907.41", folder / "CDA.PAK") {}
    SceneArchive() : SceneArchive(CdaArchiveBuilder().add("usr/ovo/dat/x.bin", "x")) {}
    // Members are built in the order declared here, not in that of the initializer list: the
    // folder is written inside `dir`, and the archive is opened from `folder`, so moving either
    // declaration up would use a member before it is built.
    TempDir dir{"scene"};
    std::filesystem::path folder;
    CdaArchive archive;
};

// The mission: prepare `image`, then start() makes the EeRam, the World and the Simulation.
struct SceneMission {
    SceneMission() {
        for (int i = 0; i < 16; ++i)
            put_program(image, i, kProgramSpace + 0x100 * static_cast<std::uint32_t>(i), 0, {});
    }
    // Each step needs the one before it, since the World is imported from the EeRam and the
    // Simulation takes both. Being declared in the same order, they are destroyed in reverse, with
    // the Simulation first.
    void start() {
        ram.emplace(image.ram());
        world.emplace(import_world(*ram));
        sim = std::make_unique<Simulation>(*world, *ram);
    }
    MissionImageBuilder image;
    std::optional<EeRam> ram;
    std::optional<World> world;
    std::unique_ptr<Simulation> sim;
    GsMemory gs;
};

// Stand-ins for the draw queries: each call is recorded ("name arg ...") and answered from the
// tables below.
struct DrawStandIns {
    // The lookups unit_model_list, draw_item_threshold, free_model_slots, unit_slot_regions,
    // read_ee_bytes, unit_model_refs, unit_model_key and name_in_table leave no entry here, so a
    // log compared as a whole does not show them.
    std::vector<std::string> calls;
    std::vector<Simulation::DrawItem> map_items;
    std::map<std::uint32_t, std::vector<BoneDrawRecord>> bones;  // by instance
    std::vector<std::vector<Simulation::DrawItem>> far_map_batches;
    Simulation::FarMapStats far_map_stats;
    std::map<std::int32_t, std::vector<Simulation::DrawItem>> unit_parts;
    std::int32_t threshold = -1;
    std::vector<std::int32_t> far_candidates;
    std::vector<std::int32_t> free_slots;
    std::map<std::int32_t, std::uint32_t> keys;
    std::map<std::uint32_t, std::string> names;  // by type entry
    std::map<std::int32_t, std::vector<Simulation::SlotRegion>> slot_regions;
    std::function<void(Simulation&)> on_map_list;  // runs inside map_model_list
    // Zero once every save_for_draw has had its restore_after_draw, and negative after a restore
    // without a save.
    int saved = 0;                                 // open draw brackets

    void record(std::string text) { calls.push_back(std::move(text)); }
    // Compares the whole text with its arguments: "draw_bones" alone does not match a logged
    // "draw_bones 5 0".
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& c : calls) n += c == text;
        return n;
    }

    void install(Simulation& sim) {
        Simulation::DrawQueries& q = sim.draw_queries;
        // The hook runs before `map_items` is copied into the result, so what it changes there is
        // already in this call's answer.
        q.map_model_list = [this](Simulation& s) {
            record("map_model_list");
            if (on_map_list) on_map_list(s);
            return map_items;
        };
        q.draw_bones = [this](Simulation&, std::uint32_t instance, std::uint32_t kind) {
            record("draw_bones " + std::to_string(instance) + " " + std::to_string(kind));
            const auto found = bones.find(instance);
            return found == bones.end() ? std::vector<BoneDrawRecord>{} : found->second;
        };
        q.save_for_draw = [this](Simulation&) {
            record("save_for_draw");
            ++saved;
        };
        q.restore_after_draw = [this](Simulation&) {
            record("restore_after_draw");
            --saved;
        };
        q.far_map_draws = [this](Simulation&, std::int32_t factor, float radius,
                                 const Simulation::DrawItemBatch& callback, std::int32_t widening) {
            // The radius is cut to a whole number for the log, so 99.9 is written as 99. The
            // batches are then handed over one by one inside this call, before the statistics are
            // returned.
            record("far_map_draws " + std::to_string(factor) + " " + std::to_string(int(radius)) + " " +
                   std::to_string(widening));
            for (const auto& batch : far_map_batches) callback(batch);
            return far_map_stats;
        };
        q.unit_model_list = [this](Simulation&, std::int32_t unit) {
            const auto found = unit_parts.find(unit);
            return found == unit_parts.end() ? std::vector<Simulation::DrawItem>{} : found->second;
        };
        q.draw_item_threshold = [this](Simulation&) { return threshold; };
        q.far_unit_candidates = [this](Simulation&, float factor, std::int32_t n) {
            record("far_unit_candidates " + std::to_string(int(factor)) + " " + std::to_string(n));
            return far_candidates;
        };
        q.free_model_slots = [this](Simulation&) { return free_slots; };
        q.create_unit_models = [this](Simulation&, std::int32_t unit, std::int32_t slot) {
            record("create_unit_models " + std::to_string(unit) + " " + std::to_string(slot));
        };
        q.update_model_slot = [this](Simulation&, std::int32_t slot) {
            record("update_model_slot " + std::to_string(slot));
        };
        q.unit_slot_regions = [this](Simulation&, std::int32_t slot) {
            const auto found = slot_regions.find(slot);
            return found == slot_regions.end() ? std::vector<Simulation::SlotRegion>{} : found->second;
        };
        q.read_ee_bytes = [](Simulation& s, std::uint32_t address, std::uint32_t size,
                             std::vector<std::uint8_t>& out) {
            out.assign(size, 0);
            s.memory().read_bytes(address, out.data(), size);
        };
        // Logs only the address and size. The bytes do not reach EE memory, so a read_ee_bytes of
        // the same range still gives the old contents.
        q.write_ee_bytes = [this](Simulation&, std::uint32_t address, const std::uint8_t*, std::size_t size) {
            record("write_ee_bytes " + std::to_string(address) + " " + std::to_string(size));
        };
        // The unit number itself becomes the first instance, so draw_bones for that instance of
        // unit 3 looks under key 3 of `bones`.
        q.unit_model_refs = [](Simulation&, std::int32_t unit) {
            Simulation::UnitModelRefs refs;
            refs.instances[0] = static_cast<std::uint32_t>(unit);
            return refs;
        };
        q.set_unit_model_refs = [this](Simulation&, std::int32_t unit, const Simulation::UnitModelRefs&) {
            record("set_unit_model_refs " + std::to_string(unit));
        };
        q.unit_model_key = [this](Simulation&, std::int32_t unit) {
            const auto found = keys.find(unit);
            return found == keys.end() ? 0u : found->second;
        };
        q.name_in_table = [this](Simulation&, std::uint32_t entry, std::int32_t) {
            const auto found = names.find(entry);
            return found == names.end() ? std::string{} : found->second;
        };
    }
};

}  // namespace mr::test
