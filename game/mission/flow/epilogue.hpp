#pragma once
// The stage epilogue: a short scripted scene of the stage's models after the results screen, with
// its own camera (a record at the start of the epilogue block in EE, where the console renderer
// expects it), letterbox bands, fades, sounds and effects.
//
// What a reader must not miss: a move over n frames makes n - 1 steps and ends one step short of its
// target; a group of interpolators is stepped only while its counter is at least 2.

#include "game/mission/effects/animation.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {

class Simulation;

// One moving value: linear (wrap 0) or an angle in degrees taking the short way (wrap 1); curve 0
// constant speed, 1 slowing down, 2 speeding up. All arithmetic in the EE's own rounding.
struct EpilogueInterp {
    float value = 0;
    float target = 0;
    float step_size = 0;
    float acceleration = 0;
    std::int32_t frames_left = 0;
    std::uint8_t wrap = 0;
    std::uint8_t curve = 0;

    void start(float from, float to, std::int32_t n, std::uint8_t wrap_kind, std::uint8_t curve_kind);
    void step();
};

// An actor: x, y, z and the rotations rx, ry, rz in degrees, their counter and whether it stands
// relative to the map offset.
struct EpilogueActor {
    std::array<EpilogueInterp, 6> values{};
    std::int32_t counter = 0;
    std::uint8_t map_relative = 0;
};

struct EpilogueEffectSlot {
    std::int16_t actor = -1;
    std::uint16_t point = 0;
    float x = 0, y = 0, z = 0;
    std::int32_t effect = -1;
};

inline constexpr std::size_t kEpilogueScriptLimit = 44212;
inline constexpr std::size_t kEpilogueSlots = 10;

// The epilogue's state in the Simulation.
struct EpilogueScene {
    std::uint8_t started = 0;
    std::string name;
    std::int32_t variant = 0;
    std::array<std::string, 3> names;

    std::vector<std::uint8_t> script;
    std::uint32_t cursor = 0;
    std::uint8_t state = 0;  // the last opcode's low byte: 0 ended
    std::int64_t frame = 0;
    std::int64_t wait = 0;
    std::uint16_t executed = 0;

    std::array<EpilogueInterp, 2> map_offset{};  // A, B
    std::int32_t map_counter = 0;
    float last_offset_x = 0, last_offset_z = 0;

    std::uint8_t camera_mode = 1;             // 1 orbit, 0 eye
    std::array<EpilogueInterp, 3> orbit{};    // C angle X, D angle Y (degrees), E distance
    std::int32_t orbit_counter = 0;
    std::int16_t eye_actor = -1;
    std::uint16_t eye_point = 0;
    std::array<EpilogueInterp, 3> eye{};      // F, G, H
    std::int32_t eye_counter = 0;
    std::int16_t look_actor = -1;
    std::uint16_t look_point = 0;
    std::array<EpilogueInterp, 3> look{};     // TX, TY, TZ
    std::int32_t look_counter = 0;

    std::vector<std::string> model_lines;
    std::array<EpilogueActor, kEpilogueSlots> actors{};
    std::array<std::uint32_t, kEpilogueSlots> instances{};
    std::int16_t model_count = 0;
    std::array<EpilogueEffectSlot, kEpilogueSlots> effects{};
    std::uint32_t block = 0;
    std::int32_t stream_starts = 0;
    std::int32_t music_starts = 0;
};

// The epilogue block (EE, zeroed at the start): the camera record, its view record and matrices,
// the two view blocks, the letterbox packet and the effect anchors.
namespace epilogue_block {
inline constexpr std::uint32_t kSize = 0x7A0;
inline constexpr std::uint32_t kView = 0xA0;           // the camera's view record
inline constexpr std::uint32_t kWorldView = 0xE0;      // 16 f32
inline constexpr std::uint32_t kViewScreen = 0x120;
inline constexpr std::uint32_t kWorldScreen = 0x1A0;
inline constexpr std::uint32_t kViewBlock1 = 0x2E0;    // 20 bytes
inline constexpr std::uint32_t kViewBlock2 = 0x300;    // 96 bytes
inline constexpr std::uint32_t kLetterbox = 0x360;     // packet words: start, position, tag, 272
inline constexpr std::uint32_t kLetterboxPacket = 0x370;
inline constexpr std::uint32_t kAnchorPositions = 0x480;  // + 16 i
inline constexpr std::uint32_t kAnchorMatrices = 0x520;   // + 64 i
}  // namespace epilogue_block

// The camera record at the block's start (f32).
namespace epilogue_camera {
inline constexpr std::uint32_t kProjection = 0x00;
inline constexpr std::uint32_t kScaleX = 0x04;
inline constexpr std::uint32_t kScaleY = 0x08;
inline constexpr std::uint32_t kCentreX = 0x0C;
inline constexpr std::uint32_t kCentreY = 0x10;
inline constexpr std::uint32_t kNearDepth = 0x14;
inline constexpr std::uint32_t kFarDepth = 0x18;
inline constexpr std::uint32_t kNear = 0x1C;
inline constexpr std::uint32_t kFar = 0x20;
inline constexpr std::uint32_t kEye = 0x30;        // x, y, z, w
inline constexpr std::uint32_t kDirection = 0x40;  // x, y, z
inline constexpr std::uint32_t kUp = 0x50;         // x, y, z, w
inline constexpr std::uint32_t kRollUp = 0x60;     // sin, cos, 0, 0
inline constexpr std::uint32_t kTarget = 0x70;     // x, y, z, w
inline constexpr std::uint32_t kDistance = 0x80;
inline constexpr std::uint32_t kAngleX = 0x84;
inline constexpr std::uint32_t kAngleY = 0x88;
inline constexpr std::uint32_t kRoll = 0x8C;
}  // namespace epilogue_camera

// The per-call view of the epilogue, built on the stack; owns nothing.
struct EpilogueSystems {
    // The animation hooks of the epilogue's models: the Simulation's generator, its reports under
    // no unit and its named counters (the unit models' shared code).
    class Hooks final : public simdetail::AnimHooks {
    public:
        explicit Hooks(Simulation& sim);
        std::uint32_t random(std::uint16_t n) override;
        void report(std::string_view text) override;
        void count(const char* text) override;

    private:
        AnimBridge bridge_;
    };

    EpilogueSystems(Simulation& sim, EpilogueScene& scene, std::uint32_t block);

    Simulation* sim;
    UiSystems ui;
    EpilogueScene* scene;
    std::uint32_t block;

    std::uint8_t start(std::int32_t variant);
    void draw();
    void clip_rects(float x0, float x1, float y0, float y1, float w0, float w1);
    void script_frame();
    void camera_frame();
    void actor_point(std::int16_t actor, std::uint16_t point, float& x, float& y, float& z);
    void camera_init(std::uint32_t k);
    void camera_angles(std::uint32_t k, float x, float y, float d);
    void camera_roll(std::uint32_t k, float r);
    void camera_update(std::uint32_t k, std::uint8_t orbit, std::uint8_t direction);
    void camera_matrices(std::uint32_t view, std::uint32_t k);

    Animator animator(Hooks& hooks);
};

// The scene of a Simulation (made on first use).
EpilogueScene& epilogue_scene(Simulation& sim);

}  // namespace mr
