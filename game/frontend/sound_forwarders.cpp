// The front end's one-line sound and pad operations: each forwards to the Game's sound entries
// with fixed extra arguments, or reads one pad word.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/pad_work_area.hpp"

namespace mr {

std::uint32_t FrontEnd::sound_play(std::int32_t effect) const {
    return require_game("front-end sound").fe_sound_play(effect);
}
void FrontEnd::sound_stop(std::uint32_t handle) const { require_game("front-end sound").fe_sound_stop(handle); }
bool FrontEnd::stream_start(std::int32_t entry, std::uint32_t argument) const {
    return require_game("front-end sound").fe_stream(entry, argument, true);
}
std::int32_t FrontEnd::stream_status(std::int32_t entry) const {
    return require_game("front-end sound").fe_stream_status(entry);
}
bool FrontEnd::stream_stop(std::int32_t entry) const {
    return require_game("front-end sound").fe_stream_stop(entry, 0);
}
void FrontEnd::stream_stop_all() const { require_game("front-end sound").fe_stream_stop_all(1); }
std::uint16_t FrontEnd::pad_buttons() const { return ee.read16(kPadPressed); }

}  // namespace mr
