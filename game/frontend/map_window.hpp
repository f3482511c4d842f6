#pragma once
// The map window of the pre-mission screens: one EE record on the game heap (3,016 bytes, tag 83)
// that owns the GS packets, texture handles and sprites of a 2D panel showing the stage map
// picture, the squads' routes with their markers, radar contacts and a position marker. The
// record is built and released in map_window.cpp and placed, slid, drawn and queued each frame
// in map_window_draw.cpp.
//
// The one fact a reader must not miss: the route line and square packets have fixed capacities
// (count * 6400 + 208 bytes for the other routes, 6608 for the selected one) and the drawing stops
// adding to a full packet, so a frame with more points than they hold loses the rest silently.

#include <cstdint>

namespace mr::map_window_field {

inline constexpr std::uint32_t kSize = 3016;
inline constexpr std::uint8_t kTag = 83;

inline constexpr std::uint32_t kBackground = 0;      // u32 PacketBuffer (240)
inline constexpr std::uint32_t kFrame = 4;           // u32 PacketBuffer (336)
inline constexpr std::uint32_t kGsState = 8;         // u32 PacketBuffer (128)
inline constexpr std::uint32_t kOwnMapTexture = 12;  // u32 BankHandle, 0
inline constexpr std::uint32_t kMapSprite = 16;      // u32 Sprite
inline constexpr std::uint32_t kLines = 20;          // u32 PacketBuffer, other routes
inline constexpr std::uint32_t kLinesSelected = 24;  // u32 PacketBuffer, selected route
inline constexpr std::uint32_t kSquares = 28;
inline constexpr std::uint32_t kSquaresSelected = 32;
inline constexpr std::uint32_t kMarkerHandles = 36;      // u32[7] BankHandle
inline constexpr std::uint32_t kMarkerSprites = 64;      // u32[64][7]: + 28 n + 4 k
inline constexpr std::uint32_t kMarkerPriorities = 1856;  // u16[64][7]: + 14 n + 2 k
inline constexpr std::uint32_t kRouteCount = 2752;        // s16: routes shown
inline constexpr std::uint32_t kShowAll = 2754;           // u8
inline constexpr std::uint32_t kSlotCount = 2756;         // s16: route slots built
inline constexpr std::uint32_t kSlotList = 2758;          // u8[6]
inline constexpr std::uint32_t kContactHandles = 2764;    // u32[5] BankHandle
inline constexpr std::uint32_t kContactSprites = 2784;    // u32[32] Sprite
inline constexpr std::uint32_t kAdditive = 2912;          // u32 PacketBuffer (64)
inline constexpr std::uint32_t kPositionHandle = 2916;    // u32 BankHandle
inline constexpr std::uint32_t kPositionSprite = 2920;    // u32 Sprite
inline constexpr std::uint32_t kSlotMode = 2924;          // u8, 1
inline constexpr std::uint32_t kSingleColour = 2925;      // u8
inline constexpr std::uint32_t kState = 2926;             // u8
inline constexpr std::uint32_t kSlideWait = 2928;         // s16
inline constexpr std::uint32_t kCurrentX = 2932;          // f32
inline constexpr std::uint32_t kTargetX = 2936;           // f32
inline constexpr std::uint32_t kSlideSpeed = 2940;        // f32
inline constexpr std::uint32_t kSlideDecel = 2944;        // f32
inline constexpr std::uint32_t kSlideFrames = 2948;       // s32
inline constexpr std::uint32_t kMarkerX = 2952;           // f32, 1/16 pixel from the picture's left
inline constexpr std::uint32_t kMarkerY = 2956;           // f32, from the picture's top
inline constexpr std::uint32_t kMarkerAngle = 2960;       // s16 degrees
inline constexpr std::uint32_t kMarkerSpins = 2962;       // u8
inline constexpr std::uint32_t kMarkerShown = 2963;       // u8
inline constexpr std::uint32_t kMarkerScreenX = 2964;     // s16 pixels
inline constexpr std::uint32_t kMarkerScreenY = 2966;
inline constexpr std::uint32_t kWidth = 2968;     // s16
inline constexpr std::uint32_t kHeight = 2970;    // s16
inline constexpr std::uint32_t kDockedX = 2972;   // s16
inline constexpr std::uint32_t kCentreY = 2974;   // s16
inline constexpr std::uint32_t kPriority = 2976;  // u16
inline constexpr std::uint32_t kPulseLevel = 2980;         // f32
inline constexpr std::uint32_t kPulseSpeedSelected = 2984;  // f32
inline constexpr std::uint32_t kPulseSpeedNone = 2988;      // f32
inline constexpr std::uint32_t kMarkerPulse = 2992;         // f32
inline constexpr std::uint32_t kMarkerPulseSpeed = 2996;    // f32
inline constexpr std::uint32_t kContactFade = 3000;         // f32
inline constexpr std::uint32_t kContactFadeSpeed = 3004;    // f32
inline constexpr std::uint32_t kContactAngle = 3008;        // f32
inline constexpr std::uint32_t kSpare = 3012;               // f32

// Sizes of what the record owns.
inline constexpr std::uint32_t kMarkerKinds = 7;    // 0..3 labels, 4 start, 5 end, 6 not drawn
inline constexpr std::uint32_t kMaxSlots = 64;
inline constexpr std::uint32_t kSlotListSize = 6;
inline constexpr std::uint32_t kContactKinds = 5;
inline constexpr std::uint32_t kContacts = 32;
inline constexpr std::uint32_t kRoutePacketPerSlot = 6400;  // 200 lines or squares of 32 bytes
inline constexpr std::uint32_t kRoutePacketExtra = 208;     // the state block and the packet's end

// Window states.
inline constexpr std::uint8_t kHidden = 0, kSlidingIn = 1, kShown = 2, kClosing = 3, kSlidingOut = 4;

// The GS state packet's SCISSOR_1 value, 96 bytes after its data start (its register at 104).
inline constexpr std::uint32_t kStateScissor = 96;

}  // namespace mr::map_window_field

namespace mr::map_window_ee {

// The boot executable's tables that the build reads.
inline constexpr std::uint32_t kSlotCountByte = 0x371A41;   // u8: route slots - 3
inline constexpr std::uint32_t kMarkerEntries = 0x371608;   // s16[7] pack entries
inline constexpr std::uint32_t kMarkerNames = 0x371618;     // u32[7] name addresses
inline constexpr std::uint32_t kContactEntries = 0x371638;  // s16[5]
inline constexpr std::uint32_t kContactNames = 0x371648;    // u32[5]
inline constexpr std::uint32_t kPositionName = 0x3A34B8;    // text
inline constexpr std::uint32_t kPositionEntry = 43;         // its pack entry
inline constexpr std::uint32_t kPulseStartNone = 0x3A7E1C;  // f32 first pulse speeds
inline constexpr std::uint32_t kPulseStartMarker = 0x3A7E20;
inline constexpr std::uint32_t kPulseStartContacts = 0x3A7E24;
// Per-frame pulse steps (f32, times the frame step).
inline constexpr std::uint32_t kPulseStepNone = 0x3A7E28;
inline constexpr std::uint32_t kFadeStepContacts = 0x3A7E2C;
inline constexpr std::uint32_t kPulseStepMarker = 0x3A7E30;

// Route colours: RGB at + 4c, c = 0..3 (colour 3 for extra routes and the single-colour mode).
inline constexpr std::uint32_t kRouteColours = 0x371660;
// The stage's extra routes: RouteRows and their s16 count.
inline constexpr std::uint32_t kExtraRows = 0x381210;
inline constexpr std::uint32_t kExtraCount = 0x3A91F4;
// Radar contacts: 8 bytes each (s16 x, s16 y in half pixels of the picture, u8 kind).
inline constexpr std::uint32_t kContacts = 0x381240;
inline constexpr std::uint32_t kContactSize = 8;

// The TerrainMapHeader's words that name the map picture's two upload packets.
inline constexpr std::uint32_t kMapPictureUploads[2] = {4316, 4340};

}  // namespace mr::map_window_ee

namespace mr {

// The SCISSOR_1 value of a window of size w x h centred at (x, y), halves divided toward zero,
// formed as the console forms it: the four fields ORed as 64-bit signed values.
constexpr std::uint64_t map_window_scissor(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    const auto field = [](std::int32_t v, int shift) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) << shift;
    };
    return field(x - w / 2, 0) | field(x + w / 2, 16) | field(y - h / 2, 32) | field(y + h / 2, 48);
}

}  // namespace mr
