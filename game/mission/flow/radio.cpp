// Radio requests (the radio table is UI script slot 0's work area; messages are numbered from 1)
// and the result messages: the chosen outcome text copied into the result window's buffer, laid out
// and opened.
#include "game/machine/ee_float.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace {

using namespace flow_ee;

// Radio table fields (offsets in the MsgWorkArea).
constexpr std::uint32_t kMessageCount = 0x5FCC;  // s16
// Each message has three u16 ids in a row, 6 bytes in all. Message 1, variant 2 is read at 30 + 6
// + 4 = offset 40.
constexpr std::uint32_t kMessageIds = 30;        // u16 at + 6n + 2v
constexpr std::uint32_t kMessageKinds = 0x5EC6;  // u16 at + 2n
constexpr std::uint32_t kMessageSpeakers = 0x322;  // u16 at + 2n
constexpr std::uint32_t kMessagePlayFlags = 0x4824;  // s8 at + n
constexpr std::uint32_t kRadioOff = 0x10;  // bit of the mission flag word

bool takes_radio(std::uint8_t mode) { return mode == 3 || mode == 5 || mode == 9 || mode == 18; }

}  // namespace

// Gives the table's base, or 0 when there is no table or n lies outside 1 to the stored count.
// Callers must test for 0 before adding an offset. The count is signed, so a negative one admits
// no message.
std::uint32_t MissionSystems::radio_block_for(std::int32_t n) {
    const std::uint32_t table = mem.read32(kRadioScene);
    if (table == 0 || n <= 0) return 0;
    return n <= static_cast<std::int16_t>(mem.read16(table + kMessageCount)) ? table : 0;
}

std::uint32_t MissionSystems::radio_message_id(std::int32_t n, std::int32_t variant) {
    // Bit 15 is tested apart from the sign, so a negative 16-bit value widened without its sign
    // also yields no id.
    if ((variant & 0x8000) != 0 || variant < 0) return 0;
    const std::uint32_t block = radio_block_for(n);
    if (block == 0) return 0;
    // Variants above 2 share the third id, so variant 5 reads the same message as variant 2.
    const auto v = static_cast<std::uint32_t>(std::min(variant, 2));
    return mem.read16(block + kMessageIds + 6 * static_cast<std::uint32_t>(n) + 2 * v);
}

std::int32_t MissionSystems::radio_message_kind(std::int32_t n) {
    const std::uint32_t block = radio_block_for(n);
    if (block == 0) return -1;
    return mem.read16(block + kMessageKinds + 2 * static_cast<std::uint32_t>(n));
}

// Returns 0 when the request was not taken and the caller may ask again, and 1 when it is finished
// with, even if no window opened. The stage triggers depend on this: on 0 they keep their state
// and retry on a later pass.
std::int32_t MissionSystems::radio_request(std::int32_t n, std::int32_t flag) {
    const std::uint8_t mode = sim->mission_mode;
    if (mode == 3 && campaign_part() == 2) return 1;
    if (!takes_radio(mode)) return 0;
    // This precedes the busy test, so a message without an id counts as finished even while
    // another request is pending.
    if (radio_message_id(n, mem.read8(kEeRoundNumber)) == 0) return 1;
    // A pending request holds new ones off when the low two bits of its kind word are 2; with
    // other kinds it is overwritten below.
    if (static_cast<std::int16_t>(mem.read16(kRadioRequest)) >= 0 && (mem.read16(kRadioKind) & 3) == 2) return 0;
    if ((mem.read32(kMissionFlags) & kRadioOff) != 0) return 1;
    // The number is stored before the kind is checked, so a kind outside 1 to 3 leaves the request
    // word set but the speaker, kind word and window as they were.
    mem.write16(kRadioRequest, static_cast<std::uint32_t>(n));
    const std::int32_t kind = radio_message_kind(n);
    if (kind < 1 || kind > 3) return 1;
    const std::uint32_t block = radio_block_for(n);
    if (block == 0) return 1;
    const auto u = static_cast<std::uint32_t>(n);
    mem.write16(block + kMessageSpeakers + 2 * u, mem.read16(msgee::kCurrentSlot));
    const auto play_flags = static_cast<std::int8_t>(mem.read8(block + kMessagePlayFlags + u));
    if (play_flags < 0) return 1;
    // The low two bits hold the kind, which the busy test above masks out with 3; flag and play
    // flags sit above them. Kind 2 with flag 1 and play flags 0 gives 2 | (2 << 2) = 10.
    mem.write16(kRadioKind, static_cast<std::uint32_t>(kind) |
                                ((2u * static_cast<std::uint32_t>(flag) | static_cast<std::uint32_t>(play_flags)) << 2));
    const std::uint8_t window = mem.read8(kWindowState);
    if (window == 3 || window == 10) sim->report_not_ported("FUN_00115a70 (radio request over window 3 / 10) not ported", -1);
    set_window_state(4);
    return 1;
}

std::int32_t MissionSystems::radio_request_line(std::uint16_t speaker, std::int32_t n) {
    // The speaker must be in the slot before the request, which copies it into the table. It stays
    // in the slot even when the request returns 0.
    mem.write16(msgee::kCurrentSlot, speaker);
    return radio_request(n, 0);
}

std::int32_t MissionSystems::radio_request_default(std::int32_t n) {
    mem.write16(msgee::kCurrentSlot, mem.read16(kDefaultSpeaker));
    return radio_request(n, 0);
}

std::int32_t Simulation::radio_message_kind(std::int32_t n) { return MissionSystems(*this).radio_message_kind(n); }
std::uint32_t Simulation::radio_message_id(std::int32_t n, std::int32_t variant) {
    return MissionSystems(*this).radio_message_id(n, variant);
}
std::int32_t Simulation::radio_request(std::int32_t n, std::int32_t flag) {
    return MissionSystems(*this).radio_request(n, flag);
}

void MissionSystems::result_message_open(std::int32_t k) {
    const std::uint32_t index = k >= 0 && k < static_cast<std::int32_t>(kResultCount) ? static_cast<std::uint32_t>(k) : 255;
    mem.write8(kResultIndex, index);
    // The buffer and its layout are filled before the window is opened; a failed opening below
    // puts the index back to 255.
    result_message_place(index);
    if (index == 255) return;
    if (world->run_time_block.address != 0) {
        if (result_message_text() == 0) {
            mem.write8(kResultShown, 0);
            mem.write8(kResultIndex, 255);
            return;
        }
    } else {
        sim->count_hit("FUN_001d8240 result message window (bare boot: no run-time block, taken as opened)");
    }
    mem.write8(kResultOpened, 1);
}

void MissionSystems::result_message_place(std::uint32_t index) {
    if (index >= kResultCount) {
        mem.write8(kResultBuffer, 0);
        return;
    }
    // The suffix goes behind the text; text, suffix and NUL stay inside the 256-byte buffer (the
    // next buffer starts right after it), so a long text is cut to make room.
    std::string suffix;
    for (std::uint32_t i = 0; i + 1 < kResultBufferSize; ++i) {
        const std::uint8_t c = mem.read8(kResultSuffix + i);
        if (c == 0) break;
        suffix.push_back(static_cast<char>(c));
    }
    // One byte is kept for the NUL: with a 3-byte suffix in the 256-byte buffer, 252 bytes are
    // left for the text.
    const std::uint32_t room = kResultBufferSize - 1 - static_cast<std::uint32_t>(suffix.size());
    const std::uint32_t text = ram->read32(kResultTexts + 4 * index);
    std::uint32_t length = 0;
    while (length < room) {
        const std::uint8_t c = mem.read8(text + length);
        if (c == 0) break;
        mem.write8(kResultBuffer + length, c);
        ++length;
    }
    // Width is 7 per text byte and the left edge is 320 less half of that, so the box is centred
    // on 320: 20 bytes give width 140 and x 250. The suffix is not counted.
    const float l = eefp::cvtsi2ss(static_cast<std::int32_t>(length));
    mem.write_float(kResultWidth, eefp::mulss(eefp::mulss(l, 0.5f), 14.0f));
    mem.write_float(kResultHeight, 22.0f);
    mem.write_float(kResultX, ee_sub(320.0f, eefp::mulss(eefp::mulss(l, 0.25f), 14.0f)));
    for (std::size_t i = 0; i < suffix.size(); ++i)
        mem.write8(kResultBuffer + length + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(suffix[i]));
    mem.write8(kResultBuffer + length + static_cast<std::uint32_t>(suffix.size()), 0);
}

}  // namespace mr
