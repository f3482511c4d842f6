#pragma once
// The path job ring: 64 jobs of 16 bytes in the World. Members queue full-path jobs; each
// squad-AI tick the ring is served (cancellations and straight-line probes answered at once, at
// most one full search), and the member takes its route from the route buffer and releases the
// slot. find_path runs one search outside the ring for the route set-up screen.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mr {

class Simulation;

namespace path_job {
inline constexpr std::size_t kSize = 16;
inline constexpr int kSlots = 64;
inline constexpr std::size_t kFromX = 0;  // s16; after service the result cell's x
inline constexpr std::size_t kFromZ = 4;  // s16; after service the result cell's z
inline constexpr std::size_t kToX = 6;
inline constexpr std::size_t kToZ = 10;
inline constexpr std::size_t kKind = 12;        // u8
inline constexpr std::size_t kRouteReady = 13;  // u8
inline constexpr std::size_t kGroup = 14;
inline constexpr std::size_t kMember = 15;
inline constexpr std::uint8_t kFree = 255;
inline constexpr std::uint8_t kDone = 0;
inline constexpr std::uint8_t kCancelled = 1;
inline constexpr std::uint8_t kProbe = 2;
inline constexpr std::uint8_t kFullPath = 3;
inline constexpr std::uint8_t kRefused = 255;  // queue_path_job's answer for a full ring
}  // namespace path_job

namespace path_globals {
inline constexpr std::size_t kBusy = 0;    // u8: while not 0 full-path jobs wait
inline constexpr std::size_t kServed = 2;  // u16: slot whose route is in the route buffer, 0xFFFF none
inline constexpr std::size_t kHead = 4;    // u16
inline constexpr std::size_t kTail = 6;    // u16
inline constexpr std::uint16_t kNone = 0xFFFF;
}  // namespace path_globals

std::uint16_t path_globals_u16(const Simulation& sim, std::size_t field);
void set_path_globals_u16(Simulation& sim, std::size_t field, std::uint16_t value);

// Writes a full-path job at head and returns its slot, or 255 when no other free slot lies between
// head and tail.
std::uint8_t queue_path_job(Simulation& sim, std::uint16_t from_x, std::uint16_t from_z, std::uint16_t to_x,
                            std::uint16_t to_z, std::uint8_t group, std::uint8_t member);
// Frees a slot (64 or more is ignored); while `served` names the slot, also clears busy and served.
void release_path_job(Simulation& sim, std::uint8_t slot);
bool path_job_done(const Simulation& sim, std::uint8_t slot);
// The tick's service under the EE floating-point mode is `run_path_jobs`, declared with the
// squad AI's steps (squad_systems.hpp).
void serve_path_jobs(Simulation& sim);
// One search from (fx, fz) to (tx, tz) outside the ring: the route buffer's bytes go to
// route_bytes and the World's route buffer keeps what it held; true when the search reached the goal.
bool find_path(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x, std::int32_t to_z,
               std::vector<std::uint8_t>& route_bytes);

}  // namespace mr
