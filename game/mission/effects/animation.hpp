#pragma once
// Animation of model instances: the hooks animation calls out through, the unit implementation of
// them, and the per-call Animator that starts motions and answers whether tracks are done.
//
// Motion table (instance +96): word 0 is the number of motions m, word n (n >= 1) the byte offset
// of motion n's script from the table's start; instance +92 holds m + 1 once bound (0: none).

#include "game/machine/sim_memory.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mr {

class Simulation;
struct UnitSystems;

namespace simdetail {

// What animation needs from its caller, in slot order: a random number below n (0 counts as 1), a
// report of a path the console game takes that is not ported, a named counter.
class AnimHooks {
public:
    virtual std::uint32_t random(std::uint16_t n) = 0;
    virtual void report(std::string_view text) = 0;
    virtual void count(const char* text) = 0;
    virtual ~AnimHooks() = default;
};

}  // namespace simdetail

// The hooks of unit models: the Simulation's generator (seed * 7 + 5, draw counter + 1, result
// (seed >> 16) mod n), its not-ported reports under the unit, its named counters.
class AnimBridge final : public simdetail::AnimHooks {
public:
    AnimBridge(Simulation& sim, std::uint32_t* seed, std::uint32_t* draw_count, std::int32_t unit)
        : sim_(&sim), seed_(seed), draw_count_(draw_count), unit_(unit) {}
    std::uint32_t random(std::uint16_t n) override;
    void report(std::string_view text) override;
    void count(const char* text) override;

private:
    Simulation* sim_;
    std::uint32_t* seed_;
    std::uint32_t* draw_count_;
    std::int32_t unit_;
};

// One bone's result of a bone pass: its index, world rotation (before the stored copy is cleaned),
// world position and the position's fourth component.
struct PosedBone {
    std::int32_t bone = 0;
    std::array<float, 16> matrix{};
    float x = 0, y = 0, z = 0, w = 0;
};

// out := in x Rx(x) x Ry(y) x Rz(z) for order 1, in x Rx x Rz x Ry for order 2, in x Rz x Ry x Rx
// for any other order (row vectors; sines and cosines by ee_sincos). out must not be in.
float* matrix_rotate_euler(float out[16], const float in[16], float x, float y, float z, std::int32_t order);
// out := in x Rz(angle), Rz with rows (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1).
float* matrix_rotate_z(float out[16], const float in[16], float angle);

// One animation call's context: the memory, the hooks, the tick delta as an integer and a float.
class Animator {
public:
    Animator(SimMemory mem, simdetail::AnimHooks& hooks, std::int32_t delta, float delta_float)
        : mem_(mem), hooks_(&hooks), delta_(delta), delta_float_(delta_float) {}

    // -1 without motions or track block; 0 when nothing started (a running script keeps running and
    // the new one waits in +100); 1 when motion n became the current script.
    std::int32_t start_motion(std::uint32_t instance, std::int32_t n);
    // No busy bone outside the track masks (+112, +116); with both masks 0: tracks-busy +72 is 0.
    bool tracks_done(std::uint32_t instance);
    // Binds a track block (0: none), calling no hook.
    void bind_tracks(std::uint32_t instance, std::uint32_t tracks);

    // Track block (instance +68): header word (bit 31: packed entries), then the byte offsets of
    // the track sets. A set holds, for channel 0 and then 1, a count and that many entries: packed,
    // one word with the bone as a signed byte in bits 24..31 and the program's offset in bits 0..23;
    // else two words, bone and offset. Starts set k on every named bone whose bit (bone mod 64) is
    // clear in the mask.
    void animate_sub_objects(std::uint32_t instance, std::int32_t set, std::uint64_t mask);
    // Advances every channel of every bone by one tick. Bad opcodes and states are reported through
    // the hooks and end the call; std::runtime_error "animation track does not yield" after 100,000
    // steps of one channel, "animation tracks loop without progress" after 1,000 restarts.
    void run_tracks(std::uint32_t instance);
    // Runs the current motion script until it yields (std::runtime_error "motion script does not
    // yield" after 100,000 records), the tracks, and with the flag the ten rotation slots.
    void run_motion_script(std::uint32_t instance, bool rotation_slots);
    // World matrices and positions of every bone, parents first (Euler order as
    // matrix_rotate_euler); with a list, one PosedBone per bone in pass order. A parent walk longer
    // than 256 links throws std::runtime_error "model bone chain does not terminate".
    void pose_bones(std::uint32_t instance, std::int32_t order, std::vector<PosedBone>* list);
    // Brings the float at the address into [-pi, pi) as wrap_angle does (infinities become NaN, huge
    // magnitudes take the exact remainder) and writes it back when that changed it; the result.
    float wrap_stored_angle(std::uint32_t address);
    // The 16 floats at an EE address, row by row.
    std::array<float, 16> read_matrix(std::uint32_t address);
    // point := point x matrix, plus the four floats at the address when it is not 0.
    void transform_point(float point[4], const float matrix[16], std::uint32_t address);

    SimMemory& mem() { return mem_; }
    simdetail::AnimHooks& hooks() { return *hooks_; }
    std::int32_t delta() const { return delta_; }
    float delta_float() const { return delta_float_; }

private:
    SimMemory mem_;
    simdetail::AnimHooks* hooks_;
    std::int32_t delta_;
    float delta_float_;
};

// UnitSystems::start_motion: an AnimBridge for the unit and an Animator over the view's memory
// and tick delta.
std::int32_t start_motion(UnitSystems& u, std::int32_t unit, std::uint32_t instance, std::int32_t n);

}  // namespace mr
