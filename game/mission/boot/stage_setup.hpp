#pragma once
// The stage set-up before a mission boots, on the BootImage's EE RAM: the stage number from the
// campaign's tables, the draw-buffer constants, the stage's four files (index, field, AI data and
// `StageTable`) loaded from the archive into the bottom of the heap, and the map.
//
// The load sequence later finds the files through the fixed EE words below; the field file's
// block is copied into the view records and the AI data's five bytes packed into one word. In
// rounds after the first, a variant byte picks other index and AI data files for stages of
// chapters 0 and 1 by rewriting one character of their names.
//
// EE addresses are taken modulo 32 MiB; an access past the image throws std::out_of_range, a
// missing file the loader's "CDA.PAK has no entry " error, a full heap its "heap exhausted loading ".

#include "game/machine/boot_image.hpp"
#include "game/mission/effects/bone_draws.hpp"

#include "game/machine/frame_words.hpp"

#include <cstdint>

namespace mr {

namespace stage_ee {
inline constexpr std::uint32_t kVariant = 0x313CEB;        // u8, the stage variant of a later round
inline constexpr std::uint32_t kSetupCounter = 0x3A830C;   // u8, one more per stage set-up
inline constexpr std::uint32_t kIndexName = 0x310C60;      // the index file's name, built here
inline constexpr std::uint32_t kIndexPattern = 0x39C1D8;   // printf pattern of the index name
inline constexpr std::uint32_t kAiDataName = 0x310C80;     // the AI data file's name, copied here
inline constexpr std::uint32_t kAiDataNameRoom = bone_draw_ee::kFogBlock - kAiDataName;  // with its NUL
inline constexpr std::uint32_t kAiDataFile = 0x3A8814;     // u32
inline constexpr std::uint32_t kAiWord = 0x3A86A8;         // u32, the AI data's five bytes packed
inline constexpr std::uint32_t kFieldWordsA = 0x310D10;    // 23 words of the field block +0x00
inline constexpr std::uint32_t kFieldWordsB = bone_draw_ee::kFogBlock;    // 5 words of the field block +0x5C
inline constexpr std::uint32_t kFieldHalf = 0x3A881A;      // u16, the field block's byte +0x70
inline constexpr std::uint32_t kFieldHalfCopy = kEeAttractIndex;  // u16 := kFieldHalf at load and epilogue
inline constexpr std::uint32_t kFieldWordsC = bone_draw_ee::kLightBlock;    // 24 words of the field block +0x74
inline constexpr std::uint32_t kDrawBufferWords = 0x3A8710;  // six u32
inline constexpr std::uint32_t kDrawBufferScales = 0x30C420; // four f32
}  // namespace stage_ee

// The index file's words: offsets (from the file) of the names of the other three files, of the
// stage epilogue's names (an empty first name: the stage has no epilogue) and of the music cues'
// two block numbers.
namespace stage_index {
inline constexpr std::uint32_t kFieldName = 0x0;
inline constexpr std::uint32_t kEpilogueNames = 0x4;
inline constexpr std::uint32_t kMusicCues = 0x8;  // the two s16 music cue block numbers
inline constexpr std::uint32_t kAiDataName = 0xC;
inline constexpr std::uint32_t kStageTableName = 0x10;
}  // namespace stage_index

// The field file's words: offsets (from the file) of the camera sets, each a block of 23 words, 5
// words at +0x5C, a byte at +0x70 and 24 words at +0x74 that the mission's view records take: the
// mission's own set, then one per stage epilogue variant 0..2.
namespace stage_field {
inline constexpr std::uint32_t kMissionCameraSet = 0x8;
inline constexpr std::uint32_t kEpilogueCameraSets = 0xC;  // three u32, variant 0 first
inline constexpr std::uint64_t kCameraSetBytes = 0x74 + 4 * 24;
}  // namespace stage_field

// The camera set located by the field file's (EE word 0x3A880C) offset word at `word`: its
// kCameraSetBytes held to the file, else a GameFileError naming it.
std::uint32_t stage_field_camera_set(const BootImage& boot, std::uint32_t word);

// Raises the set-up counter, stores the type, sets the draw-buffer constants; type 1 (a campaign
// mission) and 2 (a program) look the stage number up, load the stage files and build the map (a
// program's status 1 becoming 3); any other type loads the files of the stage number already set.
void stage_setup(BootImage& boot, std::int32_t type);

// The draw-buffer words and the four scales of 1.0; adds its note to the boot log on every call.
void draw_buffer_constants(BootImage& boot);

// Loads the index, field, AI data and StageTable files of the current stage, copies the field
// block and the AI word, and logs the "stage files: " line.
void stage_files_load(BootImage& boot);

// The stage condition word from the five bytes at p: b0 | b1 << 8 | b2 << 16 | (b3 & 0x1F) << 24 |
// (b4 & 7) << 29.
std::uint32_t stage_condition_word(const BootImage& boot, std::uint32_t p);

}  // namespace mr
