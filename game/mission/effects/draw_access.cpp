// The Simulation's draw-side queries for the scene renderer. Their translations come with the draw
// preparation; until then each one reports its pass and answers as a mission with nothing to draw.
#include "game/machine/simulation.hpp"

namespace mr {

Simulation::DrawQueries Simulation::mission_draw_queries() {
    DrawQueries q;
    q.map_model_list = [](Simulation& sim) {
        sim.report_not_ported("Simulation::map_model_list", -1);
        return std::vector<DrawItem>{};
    };
    q.draw_bones = [](Simulation& sim, std::uint32_t, std::uint32_t) {
        sim.report_not_ported("Simulation::draw_bones", -1);
        return std::vector<BoneDrawRecord>{};
    };
    q.save_for_draw = [](Simulation& sim) { sim.report_not_ported("Simulation::save_for_draw", -1); };
    q.restore_after_draw = [](Simulation& sim) {
        sim.report_not_ported("Simulation::restore_after_draw", -1);
    };
    q.far_map_draws = [](Simulation& sim, std::int32_t, float, const DrawItemBatch&, std::int32_t) {
        sim.report_not_ported("Simulation::far_map_draws", -1);
        return FarMapStats{};
    };
    q.unit_model_list = [](Simulation& sim, std::int32_t unit) {
        sim.report_not_ported("Simulation::unit_model_list", unit);
        return std::vector<DrawItem>{};
    };
    q.draw_item_threshold = [](Simulation& sim) {
        sim.report_not_ported("Simulation::draw_item_threshold", -1);
        return std::int32_t{0};
    };
    q.far_unit_candidates = [](Simulation& sim, float, std::int32_t) {
        sim.report_not_ported("Simulation::far_unit_candidates", -1);
        return std::vector<std::int32_t>{};
    };
    q.free_model_slots = [](Simulation& sim) {
        sim.report_not_ported("Simulation::free_model_slots", -1);
        return std::vector<std::int32_t>{};
    };
    q.create_unit_models = [](Simulation& sim, std::int32_t unit, std::int32_t) {
        sim.report_not_ported("Simulation::create_unit_models", unit);
    };
    q.update_model_slot = [](Simulation& sim, std::int32_t) {
        sim.report_not_ported("Simulation::update_model_slot", -1);
    };
    q.unit_slot_regions = [](Simulation& sim, std::int32_t) {
        sim.report_not_ported("Simulation::unit_slot_regions", -1);
        return std::vector<SlotRegion>{};
    };
    q.read_ee_bytes = [](Simulation& sim, std::uint32_t, std::uint32_t size,
                         std::vector<std::uint8_t>& bytes) {
        sim.report_not_ported("Simulation::read_ee_bytes", -1);
        bytes.assign(size, 0);
    };
    q.write_ee_bytes = [](Simulation& sim, std::uint32_t, const std::uint8_t*, std::size_t) {
        sim.report_not_ported("Simulation::write_ee_bytes", -1);
    };
    q.unit_model_refs = [](Simulation& sim, std::int32_t unit) {
        sim.report_not_ported("Simulation::unit_model_refs", unit);
        return UnitModelRefs{};
    };
    q.set_unit_model_refs = [](Simulation& sim, std::int32_t unit, const UnitModelRefs&) {
        sim.report_not_ported("Simulation::set_unit_model_refs", unit);
    };
    q.unit_model_key = [](Simulation& sim, std::int32_t unit) {
        sim.report_not_ported("Simulation::unit_model_key", unit);
        return std::uint32_t{0};
    };
    q.name_in_table = [](Simulation& sim, std::uint32_t, std::int32_t) {
        sim.report_not_ported("Simulation::name_in_table", -1);
        return std::string{};
    };
    return q;
}

}  // namespace mr
