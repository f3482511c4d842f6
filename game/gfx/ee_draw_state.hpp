#pragma once
// The game's 2D draw state in EE memory: the draw queues, the screen fades, the screen words, the
// global sprite scale and the line offsets of a screen slide. The front end and the in-mission code
// write it; the 2D layer reads it to build a frame.

#include <cstdint>

namespace mr {

// Draw-queue layout. Layer q's entry array address is the u32 at kDrawQueueArrays + 4q (0 = no
// array), its capacity the s16 at kDrawQueueCapacities + 2q, its count the s16 at
// kDrawQueueCounts + 2q. Entry: +0 u32 address (0 once removed), +4 u16 priority, +6 u8 kind,
// +7 u8 0.
inline constexpr std::uint32_t kDrawQueueArrays = 0x267D38;
inline constexpr std::uint32_t kDrawQueueCapacities = 0x3A80F0;
inline constexpr std::uint32_t kDrawQueueCounts = 0x3A80F8;
inline constexpr std::uint32_t kDrawContextSelector = 0x3A9264;  // u8: 0 = GS drawing context 1
inline constexpr std::uint32_t kDrawQueueEntrySize = 8;
// A sprite entry (kind 1) points at a Sprite record of this size.
inline constexpr std::uint32_t kSpriteSize = 56;

// The in-mission HUD's shared words (u32 each): the table of its Sprite addresses, the table of its
// upload block addresses, and the word naming its GS state PacketBuffer.
inline constexpr std::uint32_t kEeHudSpriteTable = 0x3A94D4;
inline constexpr std::uint32_t kEeHudUploadTable = 0x3A94D0;
inline constexpr std::uint32_t kEeHudGsState = 0x3A94C8;
// The table of the HUD slots' texture banks (the front end's INFORMATION screen keeps its exit row
// in the same word while no mission is built).
inline constexpr std::uint32_t kEeHudBankTable = 0x3A94CC;

// Fields of a Sprite.
inline constexpr std::uint32_t kSpriteWidth = 8;    // u16
inline constexpr std::uint32_t kSpriteHeight = 10;  // u16
inline constexpr std::uint32_t kSpriteShape = 17;   // u8, not 0: a strip of two triangles
inline constexpr std::uint32_t kSpriteFlags = 18;   // u16
inline constexpr std::uint32_t kSpriteX = 20;       // s16, 1/16 pixel
inline constexpr std::uint32_t kSpriteY = 22;
inline constexpr std::uint32_t kSpriteOriginX = 28;  // s16
inline constexpr std::uint32_t kSpriteOriginY = 30;
inline constexpr std::uint32_t kSpriteU0 = 32;  // u16, 1/16 texel
inline constexpr std::uint32_t kSpriteV0 = 34;
inline constexpr std::uint32_t kSpriteU1 = 36;
inline constexpr std::uint32_t kSpriteV1 = 38;
inline constexpr std::uint32_t kSpriteScaleX = 40;  // f32
inline constexpr std::uint32_t kSpriteScaleY = 44;
inline constexpr std::uint32_t kSpriteAngle = 48;  // f32 degrees
inline constexpr std::uint32_t kSpriteColour = 52;  // u8 R, G, B, A (128 = full)
inline constexpr std::uint32_t kSpriteAlpha = 55;   // u8

// Fade channel c's EE words: u32 red, green and blue at + 4c, f32 level, target and step at + 4c,
// s16 frames left at + 2c.
inline constexpr std::uint32_t kEeFadeColours[3] = {0x3A81E0, 0x3A81E8, 0x3A81F0};
inline constexpr std::uint32_t kEeFadeLevel = 0x3A81F8;
inline constexpr std::uint32_t kEeFadeTarget = 0x3A8200;
inline constexpr std::uint32_t kEeFadeStep = 0x3A8208;
inline constexpr std::uint32_t kEeFadeFrames = 0x3A8210;

// Screen words of the console game's data (s32 unless said).
inline constexpr std::uint32_t kScreenWidth = 0x3A7FC8;
inline constexpr std::uint32_t kScreenLines = 0x3A7FCC;
inline constexpr std::uint32_t kPrimOffsetX = 0x3A7FD8;  // 1/16 pixel
inline constexpr std::uint32_t kPrimOffsetY = 0x3A7FDC;
inline constexpr std::uint32_t kScreenMarginX = 0x3A7FE4;
inline constexpr std::uint32_t kScreenMarginY = 0x3A7FE8;

// The global sprite scale (f32 each).
inline constexpr std::uint32_t kGlobalScaleX = 0x3A8004;  // float
inline constexpr std::uint32_t kGlobalScaleY = 0x3A8008;

// The running screen slide. Line i: s16 x, s16 y offset at kLineOffsets + 4i.
inline constexpr std::uint32_t kLineOffsets = 0x2F0280;

// Pointer to the world sprite owner of the 2D layer.
inline constexpr std::uint32_t kWorldSpriteOwner = 0x3A8C58;

}  // namespace mr
