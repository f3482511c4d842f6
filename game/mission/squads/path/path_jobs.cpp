/*
 * Serves squad members' route requests from a ring of jobs kept in the World. queue_path_job
 * writes a request at head, serve_path_jobs works from tail, and a finished job carries the
 * reached cell in its own start fields until release_path_job frees the slot. Full searches share
 * one route buffer, so the busy and served globals tie that buffer to a slot. find_path uses the
 * same grid and buffer without touching the ring.
 */
#include "game/mission/squads/path/path_jobs.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/path/path_grid.hpp"

#include <cstring>
#include <stdexcept>

namespace mr {
namespace {

// The job at a slot in the World's ring (the World is reached through the Simulation even when it
// is const); a ring shorter than the slot throws.
std::uint8_t* job(const Simulation& sim, int slot) {
    auto& jobs = sim.world().path_jobs;
    const std::size_t o = static_cast<std::size_t>(slot) * path_job::kSize;
    if (o + path_job::kSize > jobs.size()) throw std::out_of_range("path job slot");
    return jobs.data() + o;
}
std::int16_t job_s16(const std::uint8_t* j, std::size_t f) {
    std::int16_t v;
    std::memcpy(&v, j + f, 2);
    return v;
}
// Keeps the low 16 bits, so an unsigned 65535 from queue_path_job reads back as -1 in job_s16.
void put_s16(std::uint8_t* j, std::size_t f, std::int32_t v) {
    const auto s = static_cast<std::int16_t>(v);
    std::memcpy(j + f, &s, 2);
}
int next_slot(int s) { return (s + 1) % path_job::kSlots; }
int slot_of(std::uint16_t v) { return v % path_job::kSlots; }

// Overwrites the start cell with the reached one: 0x00050003 becomes x 3 and z 5.
void store_result(std::uint8_t* j, std::uint32_t packed) {
    put_s16(j, path_job::kFromX, static_cast<std::int32_t>(packed & 0xFFFF));
    put_s16(j, path_job::kFromZ, static_cast<std::int32_t>(packed >> 16));
}

// The full search of the job at `slot`; the requesting member's own cells stay open.
void serve_full_path(Simulation& sim, int slot) {
    World& w = sim.world();
    std::uint8_t* j = job(sim, slot);
    const std::int32_t fx = job_s16(j, path_job::kFromX);
    const std::int32_t fz = job_s16(j, path_job::kFromZ);
    const std::int32_t tx = job_s16(j, path_job::kToX);
    const std::int32_t tz = job_s16(j, path_job::kToZ);
    fill_path_grid(sim, kPathOpen);
    mark_path_walls(sim, kPathWall);
    SquadAiRecord& rec = w.squad_ai.at(j[path_job::kGroup]).record;
    SquadMember m{&rec, static_cast<std::size_t>(j[path_job::kMember]) * SquadAiRecord::kMemberSize};
    const std::uint8_t status = m.u8(squad_member::kStatus);
    // The status is 1 just while member cells are marked, which leaves the requester out; without
    // the restore the squad AI would see a changed member.
    m.put8(squad_member::kStatus, 1);
    mark_member_cells(sim, kPathWall);
    m.put8(squad_member::kStatus, status);
    const std::int32_t stride = w.pass_grid_stride;
    // Opening start and goal must follow the wall passes, or a member standing there would close
    // them again. The bounds test matters because z * stride + x of an outside cell could land on
    // another row.
    if (inside_grid_bounds(sim, fx, fz)) path_grid_write(sim, fz * stride + fx, kPathOpen);
    if (inside_grid_bounds(sim, tx, tz)) path_grid_write(sim, tz * stride + tx, kPathOpen);
    const std::uint32_t r = path_wave_search(sim, fx, fz, tx, tz);
    j = job(sim, slot);
    store_result(j, r);
    j[path_job::kKind] = path_job::kDone;
    j[path_job::kRouteReady] = 1;
    // Ties the route buffer to this slot, so release_path_job knows which release may clear busy.
    set_path_globals_u16(sim, path_globals::kServed, static_cast<std::uint16_t>(slot));
}

}  // namespace

std::uint16_t path_globals_u16(const Simulation& sim, std::size_t field) {
    std::uint16_t v;
    std::memcpy(&v, sim.world().path_globals.data() + field, 2);
    return v;
}

void set_path_globals_u16(Simulation& sim, std::size_t field, std::uint16_t value) {
    std::memcpy(sim.world().path_globals.data() + field, &value, 2);
}

std::uint8_t queue_path_job(Simulation& sim, std::uint16_t from_x, std::uint16_t from_z, std::uint16_t to_x,
                            std::uint16_t to_z, std::uint8_t group, std::uint8_t member) {
    const int h = slot_of(path_globals_u16(sim, path_globals::kHead));
    const int tail = slot_of(path_globals_u16(sim, path_globals::kTail));
    // The job itself goes into the current head slot; this looks for the free slot that becomes
    // the next head. With head 63 and slot 0 still held, slot 1 is tried. Reaching tail refuses
    // the job with nothing written.
    int i = next_slot(h);
    if (i == tail) return path_job::kRefused;
    // A done slot is not free until it is released, so an unread result is not overwritten.
    while (job(sim, i)[path_job::kKind] != path_job::kFree) {
        i = next_slot(i);
        if (i == tail) return path_job::kRefused;
    }
    std::uint8_t* j = job(sim, h);
    put_s16(j, path_job::kFromX, from_x);
    put_s16(j, path_job::kFromZ, from_z);
    put_s16(j, path_job::kToX, to_x);
    put_s16(j, path_job::kToZ, to_z);
    j[path_job::kKind] = path_job::kFullPath;
    j[path_job::kRouteReady] = 0;
    j[path_job::kGroup] = group;
    j[path_job::kMember] = member;
    set_path_globals_u16(sim, path_globals::kHead, static_cast<std::uint16_t>(i));
    return static_cast<std::uint8_t>(h);
}

void release_path_job(Simulation& sim, std::uint8_t slot) {
    // Also absorbs the 255 that queue_path_job returns on refusal.
    if (slot >= path_job::kSlots) return;
    job(sim, slot)[path_job::kKind] = path_job::kFree;
    // The route buffer is shared: only the job whose route it holds frees it.
    if (path_globals_u16(sim, path_globals::kServed) == slot) {
        sim.world().path_globals[path_globals::kBusy] = 0;
        set_path_globals_u16(sim, path_globals::kServed, path_globals::kNone);
    }
}

bool path_job_done(const Simulation& sim, std::uint8_t slot) {
    // The range test runs first, so a refused slot of 255 answers false and is not looked up.
    return slot < path_job::kSlots && job(sim, slot)[path_job::kKind] == path_job::kDone;
}

void run_path_jobs(Simulation& sim) {
    EeFpuScope fpu;
    serve_path_jobs(sim);
}

void serve_path_jobs(Simulation& sim) {
    for (;;) {
        const int tail = slot_of(path_globals_u16(sim, path_globals::kTail));
        const int head = slot_of(path_globals_u16(sim, path_globals::kHead));
        std::uint8_t* j = job(sim, tail);
        // Read as signed, a free slot's 255 becomes -1, so free and done slots both take the first
        // branch and are stepped over until tail meets head.
        const auto kind = static_cast<std::int8_t>(j[path_job::kKind]);
        const auto advance = [&] {
            set_path_globals_u16(sim, path_globals::kTail, static_cast<std::uint16_t>(next_slot(tail)));
        };
        if (kind <= 0) {
            if (tail == head) return;
            advance();
        } else if (kind == path_job::kCancelled) {
            // No result is stored, so the start fields still hold the requested cell.
            j[path_job::kKind] = path_job::kDone;
            advance();
        } else if (kind == path_job::kProbe) {
            const std::int32_t fx = job_s16(j, path_job::kFromX);
            const std::int32_t fz = job_s16(j, path_job::kFromZ);
            const std::int32_t tx = job_s16(j, path_job::kToX);
            const std::int32_t tz = job_s16(j, path_job::kToZ);
            fill_path_rect(sim, kPathWall, kPathOpen, fx, fz, tx, tz);
            const std::uint32_t r = probe_line(sim, fx, fz, tx, tz);
            j = job(sim, tail);
            store_result(j, r);
            j[path_job::kKind] = path_job::kDone;
            advance();
        } else if (kind == path_job::kFullPath) {
            // Tail stays here while the buffer is in use, so jobs queued behind, probes included,
            // wait as well.
            if (sim.world().path_globals[path_globals::kBusy] != 0) return;
            serve_full_path(sim, tail);
            // Tail is left on the finished job; a later call finds it done or freed and moves on.
            return;
        } else {
            advance();
        }
    }
}

bool find_path(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x, std::int32_t to_z,
               std::vector<std::uint8_t>& route_bytes) {
    EeFpuScope fpu;
    World& w = sim.world();
    if (w.grid_rows * w.pass_grid_stride <= 0 || w.path_work.empty()) {
        sim.report_not_ported("FUN_00147270: no passability grid in this scene", -1);
        return false;
    }
    fill_path_grid(sim, kPathOpen);
    mark_path_walls(sim, kPathWall);
    // The search writes into the shared buffer, which may hold a member's unread route, so the
    // bytes are copied and put back.
    const std::vector<std::uint8_t> kept = w.path_out;
    const std::uint32_t r = path_wave_search(sim, from_x, from_z, to_x, to_z);
    route_bytes = w.path_out;
    w.path_out = kept;
    // The halves are compared as signed 16-bit values, so a packed 0xFFFF matches a coordinate of
    // -1.
    return static_cast<std::int16_t>(r & 0xFFFF) == static_cast<std::int16_t>(to_x) &&
           static_cast<std::int16_t>(r >> 16) == static_cast<std::int16_t>(to_z);
}

}  // namespace mr
