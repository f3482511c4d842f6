/*
 * Connects the application record to the sound driver and its output device. Start-up loads a
 * driver and opens the device on its mixer; after that, a per-frame call passes the game's sound
 * requests to the driver, and a poll applies volume changes from a text file. Both later calls
 * tolerate a record without a driver, which is how sound being off is represented.
 */
#include "game/host/audio_runtime.hpp"

#include "game/audio/byte_fields.hpp"
#include "game/audio/output_device.hpp"
#include "game/audio/sound_driver.hpp"
#include "game/host/app_state.hpp"
#include "game/machine/text_int.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace mr::audio {

void audio_start(AppState& app, const std::filesystem::path& data_dir, std::FILE* out) {
    auto driver = std::make_unique<SoundDriver>();
    std::string error;
    if (!driver->load(data_dir, error)) {
        std::fprintf(out, "audio: off (%s)\n", error.c_str());
        return;
    }
    driver->mixer().set_master_gain(volume_to_gain(app.volume));
    if (app.audio_device == nullptr) {
        std::fprintf(out, "audio: no output device (%s)\n", "no output device was made");
        return;
    }
    if (!app.audio_device->open(driver->mixer(), error)) {
        std::fprintf(out, "audio: no output device (%s)\n", error.c_str());
        return;
    }
    // Stored only once the device is open, so an earlier return destroys the local driver. The
    // move keeps the driver's address, so the mixer given to the device stays valid.
    app.sound_driver = std::move(driver);
    std::fprintf(out, "audio: on (%zu sound files, volume %d %%)\n", app.sound_driver->directory()->size(),
                 app.volume);
}

bool emitter_position(const SoundFrameSource& game, std::uint32_t address, Vec4& out) {
    std::uint8_t bytes[16];
    if (!game.read_vec4(address, bytes)) return false;
    float f[4];
    for (int i = 0; i < 4; ++i) {
        // Words at byte offsets 0, 4, 8 and 12; memcpy keeps their bits as floats without an
        // aliasing violation.
        const std::uint32_t word = field_u32(bytes, 4 * i);
        std::memcpy(&f[i], &word, 4);
    }
    out = Vec4{f[0], f[1], f[2], f[3]};
    return true;
}

void audio_game_frame(AppState& app, SoundFrameSource* game) {
    if (!app.sound_driver || game == nullptr) return;
    const EmitterQuery query = [game](std::uint32_t address, Vec4& out) {
        return emitter_position(*game, address, out);
    };
    app.sound_driver->game_frame(game->tick_requests(), game->game_clock(), query);
}

void volume_file_poll(AppState& app, std::FILE* out) {
    if (app.volume_file.empty()) return;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(app.volume_file, ec);
    // A missing file keeps the current volume and is tried again at the next poll.
    if (ec) return;
    const std::int64_t stamp = written.time_since_epoch().count();
    if (stamp == app.volume_file_time) return;
    app.volume_file_time = stamp;

    std::ifstream in(app.volume_file);
    std::string line;
    while (std::getline(in, line)) {
        // The first matching line wins: "volume=250" gives 100.
        if (line.size() <= 6 || line.compare(0, 7, "volume=") != 0) continue;
        // Read as the C library's atoi would, but without its undefined overflow.
        const int volume = std::clamp<std::int32_t>(atoi_int32(std::string_view(line).substr(7)), 0, 100);
        if (volume != app.volume) {
            app.volume = volume;
            std::fprintf(out, "audio: volume %d %%\n", volume);
        }
        break;
    }
    if (app.sound_driver) app.sound_driver->mixer().set_master_gain(volume_to_gain(app.volume));
}

}  // namespace mr::audio
