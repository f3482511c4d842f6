// The front end's sound entries on the Game: effects, the emulated IOP driver and the stream
// queue over the BootImage's flat EE RAM, and the pad vibration player.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"

namespace mr {

using namespace ee_sound;

// The methods below build this as a temporary for a single call, so whatever must outlast the call
// has to lie in the EE RAM or in the Game's stream slots and request list. The note callback holds
// the Game by reference, so the Game must outlive the object.
FeSoundSystems::FeSoundSystems(Game& game, bool fade_tail)
    : EeSoundDriver<EeView>(
          game.boot().ee(), game.stream_slots(), game.sound_requests(), {},
          [&game](const std::string& text) { game.note_once(text); }, fade_tail) {}

std::uint32_t Game::fe_sound_play(std::int32_t n) {
    EeView ee = boot_->ee();
    return effect_play(ee, sound_requests_, n, 0);
}

void Game::fe_sound_stop(std::uint32_t handle) { effect_stop(sound_requests_, handle); }

void Game::fe_sound_rpc(std::uint32_t command, std::uint32_t argument) {
    FeSoundSystems(*this).iop_sound_rpc(command, argument);
}

void Game::fe_options_apply() {
    const std::uint32_t options = boot_->read32(kOptionWord);
    // Bit 20 of the option word becomes the enable byte, and bit 21 selects the command's
    // argument: 0x100000 gives enable 1 and argument 2, 0x200000 gives enable 0 and argument 1.
    boot_->write8(kVibrationEnable, (options >> 20) & 1);
    fe_sound_rpc(0x80E0, (options & 0x200000) != 0 ? 1 : 2);
}

bool Game::fe_stream(std::int32_t entry, std::uint32_t repeat, bool music) {
    return FeSoundSystems(*this).start_entry(music ? 1 : 0, entry, repeat);
}

std::int32_t Game::fe_stream_status(std::int32_t entry) { return FeSoundSystems(*this).stream_status(entry); }

bool Game::fe_stream_stop(std::int32_t entry, std::uint32_t fade) {
    // Both stop calls pass the message-scene switch as fade_tail; the other calls leave it at its
    // default.
    return FeSoundSystems(*this, message_scenes_on()).stream_stop(entry, fade);
}

void Game::fe_stream_stop_all(std::uint32_t fade) {
    FeSoundSystems(*this, message_scenes_on()).stream_stop_all(fade);
}

std::int32_t Game::vibrate(std::int32_t pattern, std::uint16_t priority) {
    // The player is also rebuilt for each call, so a running pattern carries on from EE RAM, not
    // from this object.
    return VibrationPlayer<EeView>(boot_->ee(), sound_requests_).vibrate(pattern, priority);
}

void Game::vibration_stop() { VibrationPlayer<EeView>(boot_->ee(), sound_requests_).reset(); }

void Game::vibration_frame(std::int32_t frame_step) {
    VibrationPlayer<EeView>(boot_->ee(), sound_requests_).player_step(frame_step);
}

void Game::vibration_apply() { VibrationPlayer<EeView>(boot_->ee(), sound_requests_).apply(); }

// Runs the same reset as vibration_stop.
void Game::vibration_reset() { VibrationPlayer<EeView>(boot_->ee(), sound_requests_).reset(); }

void Game::vibration_motor(std::int32_t motor, std::uint8_t level) {
    VibrationPlayer<EeView>(boot_->ee(), sound_requests_).motor(motor, level);
}

}  // namespace mr
