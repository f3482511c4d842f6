#pragma once
// The front end's console machine: the 32 MiB EE RAM loaded from the boot executable, the game heap
// inside it, the disc archive and the loader that copies archive files into the heap, and the PC
// settings and per-boot state that translated front-end and mission-boot code reads.
//
// Translated code reaches the EE RAM through the accessors of its `EeView` (`ee()`, ee_ram.hpp) or
// indexes `ee_ram` itself with the same rule: the address masked with 0x1FFFFFF, and an access whose
// last byte would pass the image refused with std::out_of_range. `ee_ram` is made 32 MiB and is
// never resized: the heap, the loader and every view point into it.

#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/game_heap.hpp"
#include "game/machine/gs_memory.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mr {

struct BootLog;  // the Game's boot log: lists of text lines that translated code appends to

class BootImage {
public:
    // Loads "SLUS_907.41" from the data folder into a zeroed 32 MiB EE RAM, points the heap handle
    // at EE 0x4CFF80 (the heap itself is laid out later by the game's boot state), opens the
    // archive of "SLUS_907.41" and "CDA.PAK" in the folder and makes the loader. The loader's and
    // the archive's errors pass out unchanged.
    BootImage(const std::filesystem::path& data_folder, BootLog* log_sink);

    // The heap, the archive and the loader point into the object itself.
    BootImage(const BootImage&) = delete;
    BootImage& operator=(const BootImage&) = delete;

    // The accessors over the EE RAM (ee_ram.hpp): masked addresses; std::out_of_range when a value
    // would pass the image's end.
    EeView ee() { return EeView::over(ee_ram.data()); }
    EeConstView ee() const { return EeConstView::over(ee_ram.data()); }

    // Typed EE access, the same accessors.
    std::uint8_t read8(std::uint32_t address) const { return ee().read8(address); }
    std::uint16_t read16(std::uint32_t address) const { return ee().read16(address); }
    std::uint32_t read32(std::uint32_t address) const { return ee().read32(address); }
    float read_float(std::uint32_t address) const { return ee().read_float(address); }
    void write8(std::uint32_t address, std::uint32_t value) { ee().write8(address, value); }
    void write16(std::uint32_t address, std::uint32_t value) { ee().write16(address, value); }
    void write32(std::uint32_t address, std::uint32_t value) { ee().write32(address, value); }
    void write_float(std::uint32_t address, float value) { ee().write_float(address, value); }

    // EE strings: NUL-terminated; every byte is addressed on its own as (start + i) masked, so a
    // string running past the top of the image continues at offset 0.
    // The bytes up to the first NUL, or exactly `max_length` bytes when no NUL comes first.
    // The longest file name the game's routines read from EE RAM.
    static constexpr std::uint32_t kNameLimit = 256;
    std::string read_string(std::uint32_t address, std::uint32_t max_length) const;
    // The address just past the string's NUL (address + length + 1, not masked).
    std::uint32_t skip_string(std::uint32_t address) const;
    // Copies the string at `source`, its NUL included, byte by byte in increasing order.
    void copy_string(std::uint32_t destination, std::uint32_t source);
    // Writes the text's bytes and a NUL.
    void write_string(std::uint32_t address, const std::string& text);
    // Formats one integer with the format string at `format_address` (at most 256 bytes read) and
    // writes the result, cut to 127 characters, and its NUL to `destination`. The format must be
    // literal text, "%%" and one integer conversion (see ee_format.hpp); else std::runtime_error.
    void format_into(std::uint32_t destination, std::uint32_t format_address, std::uint32_t value);

    // The next number of the front end's generator (seed at EE 0x3A7E80) below n: the seed becomes
    // seed * 7 + 5, the result is (seed >> 16) modulo the low 16 bits of n (0 counts as 1).
    std::uint32_t random(std::uint32_t n);

    // Heap allocation that throws std::runtime_error "heap exhausted: " + size + " bytes, tag " +
    // tag (from the top: "heap exhausted (top): ...") when nothing fits; the heap is then unchanged.
    std::uint32_t alloc(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag);
    std::uint32_t alloc_top(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag);
    // The same, with the first `size` bytes of the data set to 0.
    std::uint32_t alloc_zeroed(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag);
    std::uint32_t alloc_top_zeroed(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag);

    // Loads an archive file into the heap from the bottom (CdaLoader::load).
    std::uint32_t load_asset(const std::string& name) { return loader.load(name); }

    // Members in this order: translated code holds a pointer to the EE RAM, the first member.
    std::vector<std::uint8_t> ee_ram;  // always exactly 32 MiB, never resized
    GameHeap heap;
    CdaArchive archive;
    CdaLoader loader;
    BootLog* log_sink;                  // not owned
    std::filesystem::path data_folder;  // where the sound start-up finds its files
    GsMemory gs_memory;                 // the emulated 4 MiB GS local memory, zeroed

    // State of the translated front-end and mission-boot code, with its start values. The mission
    // boot settings are these fields (their names in the boot's own terms in brackets).
    std::int32_t gs_upload_count = 0;  // texture-bank uploads so far (the count of GS uploads)
    std::uint8_t enemy_roll = 0;       // randomizer on and its enemy rolls on (enemy_rolls_on)
    std::uint8_t enemy_weapons = 0;    // the randomizer's enemy-weapons switch
    std::uint8_t randomizer_on = 0;    // (randomizer_on)
    std::uint32_t seed = 0;         // effective randomizer seed
    std::uint64_t roll_budget = 0;  // heap bytes the enemy roll may use in this boot attempt (roll_budget)
    std::int32_t attempt_class = 0;  // (roll_mode)
    std::int32_t difficulty_class = 0;  // 1 Hard, 2 Brutal, 0 otherwise (difficulty_class)
    std::uint32_t difficulty = 1;  // randomizer difficulty 0..3
    std::vector<std::string> randomizer_lines;  // (randomizer_lines)
    std::filesystem::path mission_edits_file;
    std::filesystem::path mission_dump_folder;  // empty when dumps are off (the mission-info dump folder)
    std::uint8_t mission_edits_enabled = 1;  // (edits_allowed)
    std::int32_t mission_edits_applied = 0;  // (edit_count)
    std::vector<std::string> mission_edit_lines;  // (edit_lines)

    // A member weapon replacement of the enemy rolls (a 12-byte record in the console's terms):
    // members below `member_count` of group `group` whose stage unit entry names weapon row
    // `old_row` get `new_row` instead.
    struct WeaponReplacement {
        std::int32_t group = 0;
        std::int32_t member_count = 0;
        std::int16_t new_row = 0;
        std::int16_t old_row = 0;
    };
    // In the order the enemy rolls appended them; the stage tables read them.
    std::vector<WeaponReplacement> weapon_replacements;
};

// The current stage (mission) number, u16.
inline constexpr std::uint32_t kEeStageNumber = 0x313E54;

// A new EeRam owning a copy of the BootImage's 32 MiB.
EeRam copy_ee_ram(const BootImage& boot);

// The chapter 0..3 of the current mission number (u16 at EE 0x313E54): 1..20 gives 0, 21..40
// gives 1, 41..50 gives 2, 51..99 gives 3, anything else 0.
std::uint32_t chapter_of_mission(const BootImage& boot);

}  // namespace mr
