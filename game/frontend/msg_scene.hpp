#pragma once
// Loading a message scene: msg_scene_load builds a MsgWorkArea (msg_work_area.hpp) for a scene
// kind and a number from archive files whose names come from file-name templates in the boot
// executable's data, expanded with the scene directory (the EE string at EE 0x3A13F0) and the
// number. Kinds: 0 radio (mission), 1 situation, 2 briefing, 3 tips, 4 HUD script, 5 other.
//
// What a reader must not miss: a failed allocation or a missing archive file throws and nothing is
// undone; the blocks allocated before stay allocated, as the game's own loader leaves them.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <string>

namespace mr {

inline constexpr std::uint32_t kMsgSceneDirectory = 0x3A13F0;  // EE string, at most 256 bytes
inline constexpr std::uint32_t kMsgFileNameMax = 64;          // the name buffer, its NUL included
// The briefing scene's first sprite bank name (first campaign cycle). A mission's OPTIONS screen
// reads the value strings of its vibration and sound items through the words from this address on
// (u32 at + 8i + 4v: item i, value v).
inline constexpr std::uint32_t kMsgBriefingBankA = 0x3A14F0;

// A new work area for the kind and number; `preset_squad` not 0 also writes a preset squad.
std::uint32_t msg_scene_load(BootImage& boot, std::uint32_t kind, std::uint32_t number,
                             std::uint8_t preset_squad);

// The template at EE `templ` expanded: "%s" takes the directory, "%<digits>d" the number with the
// digits as flags and width, anything else after '%' is copied as it stands. Cut to 63 bytes.
std::string format_ee_file_name(const BootImage& boot, std::uint32_t templ, const std::string& directory,
                                 std::uint32_t number);

// False for the numbers 1 to 6 and 21 to 27, whose scenes have a second-cycle variant.
bool mission_without_cycle_variant(std::uint32_t number);

// Loads the bank file into the heap, stores it as the set's bank chain and builds one sprite per
// bank at scale 1.0 without the global 2D scale.
void sprite_set_from_file(BootImage& boot, std::uint32_t set, const std::string& name);

// The prompt-marker objects, built once (EE byte 0x3A8EF0).
void msg_marker_setup(BootImage& boot);

// The player's step reset without stopping a voice, the clock request byte set to 0 unacted.
void msg_scene_reset_step(BootImage& boot, std::uint32_t area);

// The entry count and the load-time prefixes (24 kind and option, 27 flags, 14 priority) of every
// entry into the area.
void msg_scene_read_headers(BootImage& boot, std::uint32_t area);

}  // namespace mr
