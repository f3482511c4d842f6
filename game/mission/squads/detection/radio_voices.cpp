// The player squads' radio voices: each squad's request bits in its group flags, handled in a
// fixed order, pick a voice line from the squad's voice set; at most one line is spoken per tick
// (the lowest squad's first request wins, the style-of-order lines and the member-0-lost line
// apart), and every request handled is consumed whether or not it spoke.
#include "game/audio/ee_sound.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

namespace radio {
constexpr std::uint32_t kStreamPlaying = 0x100;        // the stream-state word while a voice plays
constexpr std::uint8_t kSpeakingMode = 5;              // the mission mode in which voices sound

// Voice tables of s16 stream entries.
constexpr std::uint32_t kLossLeaderFocused = 0x309718, kLossLeaderOther = 0x309888;
constexpr std::uint32_t kLossMemberFocused = 0x3097D0, kLossMemberOther = 0x309940;
constexpr std::uint32_t kLeaderLostIndex = 0x30A630;  // s8 per voice set
constexpr std::uint32_t kLeaderLostOffset = 0x30A650;  // s8 by random sum
// Indexed by whether the voice-variant word is nonzero: element 0 when it is zero, element 1
// otherwise.
constexpr std::uint32_t kLeaderLostByGroup[2] = {0x30A69A, 0x30A688};
constexpr std::uint32_t kLeaderLostBySet[2] = {0x30A672, 0x30A660};
constexpr std::uint32_t kAttackerFocused = 0x30A408, kAttackerOther4 = 0x30A4C0, kAttackerOther = 0x30A578;
constexpr std::uint32_t kOrderStyle = 0x309FB6;
constexpr std::uint32_t kHeldRoute = 0x3093D0;
constexpr std::uint32_t kTargetFocused = 0x309D90, kTargetOther1 = 0x309E48, kTargetOther = 0x309F00;
constexpr std::uint32_t kLatchedFocused = 0x3095B0, kLatchedOther10 = 0x309628, kLatchedOther = 0x3096A0;
constexpr std::uint32_t kReleasedRoute = 0x309B68;

// Clearing a style request drops bit 0x400 along with the two style bits 0xC0.
constexpr std::uint32_t kLossBits = 0x300, kLeaderLostBit = 0x4000, kAttackerBits = 0xC, kStyleBits = 0xC0,
                        kStyleClear = 0x4C0, kHeldBit = 0x800, kTargetBits = 0x3, kLatchedBits = 0x30,
                        kReleasedBit = 0x1000;

}  // namespace radio

// Works on a local copy of each squad's flags: every block tests its bits, perhaps speaks, and
// clears them, and the copy is stored once at the end. The order of the blocks is the priority,
// because the first one to speak takes can_speak away from those after it.
void MissionSystems::radio_voices() {
    const auto entry = [&](std::uint32_t table, std::int32_t n) {
        return static_cast<std::int16_t>(ram->read16(table + 2 * static_cast<std::uint32_t>(n)));
    };
    // Outside the speaking mode nothing sounds, yet callers still use up the tick's turn and
    // consume the request.
    const auto speak = [&](std::int32_t e) {
        if (sim->mission_mode == radio::kSpeakingMode) sound_stream_start(*sim, e, 0);
    };
    const auto draw = [&] { return squad_random7(*sim); };
    const bool busy = mem.read8(ai_boot_ee::kChapterTwo) != 0;
    // Declared outside the squad loop on purpose: once squad 0 has used the turn, squads 1 and 2
    // lose theirs for this tick as well.
    bool can_speak = !busy && mem.read32(ee_sound::kChannelSingle) != radio::kStreamPlaying;
    const auto focused_group = static_cast<std::int16_t>(mem.read16(flow_ee::kDefaultSpeaker));
    for (std::int32_t g = 0; g < 3 && g < world->group_count; ++g) {
        SquadAiRecord& r = world->squad_ai.at(static_cast<std::size_t>(g)).record;
        std::uint32_t flags = r.get<std::uint32_t>(squad_group::kGroupFlags);
        const std::int32_t d = static_cast<std::int8_t>(mem.read8(pilot_ee::kSortiePilots + static_cast<std::uint32_t>(g)));
        const bool focused = g == focused_group;

        if (const std::uint32_t v = flags & radio::kLossBits; v != 0) {
            if (can_speak) {
                const std::int32_t n = draw() % 3;
                // Only bit 0x100 by itself picks the leader table; 0x200, or both bits together,
                // picks the member table.
                const std::uint32_t table = v == 0x100 ? (focused ? radio::kLossLeaderFocused : radio::kLossLeaderOther)
                                                       : (focused ? radio::kLossMemberFocused : radio::kLossMemberOther);
                // Three variants per voice set: d = 4 and n = 2 give entry 14, at byte 28 of the
                // table.
                speak(entry(table, 3 * d + n));
                can_speak = false;
            }
            flags &= ~radio::kLossBits;
        }
        // Unlike the other requests, this one stays set while the squad cannot speak and is tried
        // again next tick. It also leaves can_speak alone, so a later request may still start a
        // line in the same tick.
        if ((flags & radio::kLeaderLostBit) != 0 && can_speak) {
            const bool family = mem.read32(stage_kit::kVoiceVariant) != 0;
            const auto k = static_cast<std::int8_t>(ram->read8(radio::kLeaderLostIndex + static_cast<std::uint32_t>(d)));
            // A negative index means the voice set has no line of its own, so the line is chosen
            // by squad number plus a random offset instead.
            if (k < 0) {
                const auto o = static_cast<std::int8_t>(
                    ram->read8(radio::kLeaderLostOffset + static_cast<std::uint32_t>(squad_random_sum(*sim))));
                speak(entry(radio::kLeaderLostByGroup[family], 3 * g + o));
            } else {
                speak(entry(radio::kLeaderLostBySet[family], k));
            }
            flags &= ~radio::kLeaderLostBit;
        }
        if (const std::uint32_t v = flags & radio::kAttackerBits; v != 0) {
            if (can_speak) {
                const std::int32_t n = draw() % 3;
                // The focused squad stays silent when only bit 4 is set, but the turn is still
                // used up and the random draw already made. The target and latched requests below
                // follow the same pattern.
                if (!focused)
                    speak(entry(v == 4 ? radio::kAttackerOther4 : radio::kAttackerOther, 3 * d + n));
                else if (v != 4)
                    speak(entry(radio::kAttackerFocused, 3 * d + n));
                can_speak = false;
            }
            flags &= ~radio::kAttackerBits;
        }
        if (const std::uint32_t q = (flags & radio::kStyleBits) >> 6; q != 0) {
            // Tests busy rather than can_speak, so this line starts even over a playing stream or
            // after another squad's line.
            if (!busy) {
                // q runs from 1 to 3, so the table address lies one entry before the first line:
                // set 0 uses entries 1..3, set 1 entries 4..6. An entry of -1 is silent but still
                // ends the turn.
                const std::int16_t e = entry(radio::kOrderStyle, 3 * d + static_cast<std::int32_t>(q));
                if (e != -1) speak(e);
            }
            can_speak = false;
            flags &= ~radio::kStyleClear;
        }
        if ((flags & radio::kHeldBit) != 0) {
            if (can_speak) {
                const std::int32_t n = draw() % 6;
                if (!focused) speak(entry(radio::kHeldRoute, 6 * d + n));
                can_speak = false;
            }
            flags &= ~radio::kHeldBit;
        }
        if (const std::uint32_t v = flags & radio::kTargetBits; v != 0) {
            if (can_speak) {
                // The two bits hold a member number plus one: 1, 2 and 3 stand for members 0, 1
                // and 2.
                SquadMember m{&r, static_cast<std::size_t>(v - 1) * SquadAiRecord::kMemberSize};
                // With no reloads left the line is variant 0 or 1 at random; otherwise it is
                // variant 2, and no random number is drawn.
                const std::int32_t t = m.s16(squad_member::kReloadCount) <= 0 ? (draw() & 1) : 2;
                if (!focused)
                    speak(entry(v == 1 ? radio::kTargetOther1 : radio::kTargetOther, 3 * d + t));
                else if (v != 1)
                    speak(entry(radio::kTargetFocused, 3 * d + t));
                can_speak = false;
            }
            flags &= ~radio::kTargetBits;
        }
        if (const std::uint32_t w = flags & radio::kLatchedBits; w != 0) {
            if (can_speak) {
                const std::int32_t u = draw() % 2;
                // Rows here hold two entries, not three: set 4 uses entries 8 and 9.
                if (!focused)
                    speak(entry(w == 0x10 ? radio::kLatchedOther10 : radio::kLatchedOther, 2 * d + u));
                else if (w != 0x10)
                    speak(entry(radio::kLatchedFocused, 2 * d + u));
                can_speak = false;
            }
            flags &= ~radio::kLatchedBits;
        }
        if ((flags & radio::kReleasedBit) != 0) {
            if (can_speak) {
                const std::int32_t n = draw() % 3;
                if (!focused) speak(entry(radio::kReleasedRoute, 3 * d + n));
                can_speak = false;
            }
            flags &= ~radio::kReleasedBit;
        }
        // Stores the flags with the handled requests removed; a leader-lost request still waiting
        // and bits not used here are kept.
        r.set<std::uint32_t>(squad_group::kGroupFlags, flags);
    }
}

void squad_radio_voices(SquadSystems& sq) { MissionSystems(*sq.sim).radio_voices(); }

}  // namespace mr
