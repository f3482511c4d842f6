#pragma once
// The compiled message-script format, shared by the front end's player and the mission's.
//
// Database: word 0 = 15, word 1 = entry count (low 16 bits), word 2 + n = offset of entry n from
// the database's start (low two bits ignored). Entry: optional prefixes in this order, each
// present or absent: {11, wait mode}, {24, kind, option}, {27, a, b, c}, {29, a, b}, {14,
// priority}; then the step table, one offset per step (low two bits ignored) and the stop code 13
// after the last. Step code: instructions of msg_op_words(opcode) words each (the opcode word
// included), ended for the frame by instruction 12.

#include <array>
#include <cstdint>

namespace mr {

namespace msgop {
inline constexpr std::uint32_t kText = 1;
inline constexpr std::uint32_t kAnim = 2;
inline constexpr std::uint32_t kFrameEntry = 3;
inline constexpr std::uint32_t kClut = 4;
inline constexpr std::uint32_t kPanel = 5;
inline constexpr std::uint32_t kTracks = 6;
inline constexpr std::uint32_t kTextLine = 7;
inline constexpr std::uint32_t kScrollText = 8;
inline constexpr std::uint32_t kVoice = 9;
inline constexpr std::uint32_t kChoice = 10;
inline constexpr std::uint32_t kWaitMode = 11;
inline constexpr std::uint32_t kEndFrame = 12;
inline constexpr std::uint32_t kStop = 13;
inline constexpr std::uint32_t kPriority = 14;
inline constexpr std::uint32_t kEntryCount = 15;
inline constexpr std::uint32_t kSound = 16;
inline constexpr std::uint32_t kFade = 17;
inline constexpr std::uint32_t kWait = 18;
inline constexpr std::uint32_t kCamera = 19;
inline constexpr std::uint32_t kVoicePilot = 21;
inline constexpr std::uint32_t kEntryKind = 24;
inline constexpr std::uint32_t kDelayedSprite = 25;
inline constexpr std::uint32_t kColourReset = 26;
inline constexpr std::uint32_t kEntryFlags = 27;
inline constexpr std::uint32_t kMissionClock = 29;
inline constexpr std::uint32_t kVoiceSquad = 30;
inline constexpr std::uint32_t kNop = 31;
inline constexpr std::uint32_t kLast = 31;
}  // namespace msgop

// Instruction sizes in 32-bit words by opcode, the opcode word included; 0 for opcodes that may
// not stand in step code (12 ends the frame, 13 stops, 14, 15, 24 and 27 are header words) and for
// any opcode past 31.
inline constexpr std::array<std::uint8_t, 32> kMsgOpWords = {
    0,                                   // 0
    8, 8, 4, 7, 9, 8, 5, 8, 3, 12,       // 1..10
    2, 0, 0, 0, 0, 4, 8, 3, 8, 8,        // 11..20
    12, 14, 6, 0, 10, 3, 0, 2, 3, 22,    // 21..30
    2,                                   // 31
};
// The most instructions one frame walks in a step's code: code without its closing instruction 12
// then ends as an invalid opcode ends it, instead of running on through memory.
inline constexpr std::int32_t kMsgMaxStepInstructions = 4096;

constexpr std::uint32_t msg_op_words(std::uint32_t opcode) {
    return opcode < kMsgOpWords.size() ? kMsgOpWords[opcode] : 0;
}

}  // namespace mr
