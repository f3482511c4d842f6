#pragma once
// Animation of model instances: the hooks animation calls out through, the unit implementation of
// them, and the per-call Animator that starts motions and answers whether tracks are done.
//
// Motion table (instance +96): word 0 is the number of motions m, word n (n >= 1) the byte offset
// of motion n's script from the table's start; instance +92 holds m + 1 once bound (0: none).

#include "game/machine/sim_memory.hpp"

#include <cstdint>
#include <string_view>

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
