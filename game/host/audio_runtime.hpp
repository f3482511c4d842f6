#pragma once
// The application's side of the sound runtime: starting it, handing it each tick's requests and
// following the volume file that the launcher rewrites while the game runs.

#include "game/audio/voice_engine.hpp"
#include "game/machine/sound_request.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace mr {
struct AppState;
}

namespace mr::audio {

// What the sound runtime reads of the game each tick; the Game answers it.
class SoundFrameSource {
public:
    virtual ~SoundFrameSource() = default;
    // The requests of the tick, in order.
    virtual const std::vector<SoundRequest>& tick_requests() const = 0;
    // The game clock word.
    virtual std::uint32_t game_clock() const = 0;
    // The 16 bytes of an emitter's position at an EE address; false when they cannot be read.
    virtual bool read_vec4(std::uint32_t address, std::uint8_t* destination) const = 0;
};

// Makes the sound driver over the data folder and opens `app.audio_device` on its mixer. Prints
// "audio: off (%s)" or "audio: no output device (%s)" and keeps no driver when either fails,
// else installs the driver and prints "audio: on (%zu sound files, volume %d %%)". A loader or
// render thread that cannot start throws std::system_error.
void audio_start(AppState& app, const std::filesystem::path& data_dir, std::FILE* out);

// Once per tick: the game's requests, clock and emitter positions to the driver. Nothing without
// a driver or a game.
void audio_game_frame(AppState& app, SoundFrameSource* game);

// The emitter-position query's body: the game's 16 bytes at the address as four little-endian
// floats.
bool emitter_position(const SoundFrameSource& game, std::uint32_t address, Vec4& out);

// Re-reads the volume file when its last write time changed: the first line beginning "volume="
// gives the volume (clamped to 0..100; "audio: volume %d %%" when it changed), and the driver's
// master gain is set again from it.
void volume_file_poll(AppState& app, std::FILE* out);

}  // namespace mr::audio
