// The front end's message-scene player: the shared steps (msg_*_steps.hpp) over the front end's
// services, and the front end's own side of them (`FeMsgHost`).
#include "game/frontend/msg_player.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/msg_draw_steps.hpp"
#include "game/frontend/msg_frame_steps.hpp"
#include "game/frontend/msg_player_steps.hpp"
#include "game/frontend/msg_run_steps.hpp"
#include "game/frontend/msg_talk_steps.hpp"
#include "game/frontend/sprites.hpp"

#include <stdexcept>

namespace mr {

// Explicit instantiation for the front end's host. The member bodies are templates in the step
// headers, so those headers must stay included above this line for the members to be generated
// here.
template class MsgPlayerT<FeMsgHost>;

std::int32_t msg_scene_run(FrontEnd host, std::uint32_t area, std::int16_t n, std::uint16_t clock) {
    if (area == 0) return 0;
    MsgPlayer player(host, area);
    return player.entry(n, clock);
}

// The explicit template argument matters: a plain call with an EeView would prefer this
// non-template overload and recurse without end.
void msg_reset_step_words(EeView ee, std::uint32_t area) { msg_reset_step_words<EeView>(ee, area); }

// Copies the pad words into the message pad's own words first, then decides from those copies, so
// the copies are refreshed even when the answer is false.
bool FeMsgHost::skip_pressed() const {
    EeView ee = this->ee;
    ee.write16(msgee::kMsgPadPressed, ee.read16(kPadPressed));
    ee.write16(msgee::kMsgPadHeld, ee.read16(kPadWorkAreaSecond + pad_area::kHeld));
    ee.write16(msgee::kMsgPadRepeat, ee.read16(kPadRepeat));
    ee.write16(msgee::kMsgPadFourth, ee.read16(msgee::kPadFourth));
    const std::uint16_t a = ee.read16(msgee::kAdvanceModifierA);
    const std::uint16_t b = ee.read16(msgee::kAdvanceModifierB);
    std::uint16_t held = ee.read16(msgee::kMsgPadHeld);
    // With both modifiers held, B is dropped from the held copy and A wins. With A = 4, B = 8 and
    // held = 12, held becomes 4: mode 1 accepts it, while mode 2 and the default mode refuse it.
    if ((held & a) != 0 && (held & b) != 0) {
        held = static_cast<std::uint16_t>(held & ~b);
        ee.write16(msgee::kMsgPadHeld, held);
    }
    bool allowed = false;
    // Modes 1 and 2 need their modifier to be bound (nonzero) and held. Any other mode needs both
    // modifiers up, and an unbound one counts as up.
    switch (ee.read16(msgee::kAdvanceMode)) {
        case 1:
            allowed = a != 0 && (held & a) != 0;
            break;
        case 2:
            allowed = b != 0 && (held & b) != 0;
            break;
        default:
            allowed = (held & a) == 0 && (held & b) == 0;
            break;
    }
    return allowed && (ee.read16(msgee::kMsgPadPressed) & ee.read16(msgee::kAdvanceMask)) != 0;
}

// Leaves a note when a Game is present and answers -1 whatever the group.
std::int32_t FeMsgHost::group_current_member(std::int32_t) const {
    if (game != nullptr) game->note_once("FUN_00198e28 group target in a front-end message (no mission)");
    return -1;
}

void FeMsgHost::camera_shot(float, std::int32_t, std::int32_t, const std::uint32_t (&)[4]) const {
    if (game == nullptr) return;
    game->note_once("FUN_00160d38 camera focus in a front-end message (no mission)");
    game->note_once("FUN_00160e38 camera cut in a front-end message (no mission)");
}

void FeMsgHost::not_ported(const std::string& text) const {
    if (game != nullptr) game->note_once(text);
}

void FeMsgHost::voice_stream_start(std::int32_t entry) const {
    require_game("message voice").fe_stream(entry, 0, false);
}

std::int32_t FeMsgHost::voice_stream_status(std::int32_t entry) const {
    return require_game("message voice").fe_stream_status(entry);
}


}  // namespace mr
