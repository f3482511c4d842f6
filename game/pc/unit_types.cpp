/*
 * Answers questions about unit types and weapons from their data files in the boot archive, and
 * adds names to the stage's lists within a heap budget. unit_type_files reads the four file names
 * out of a data file once and caches them; the size count, the vantframe test and the weapon names
 * build on it. palette_add_name changes the list first, has unit_types_heap_bytes count the whole
 * result, and takes the change back when it is over the limit.
 */
#include "game/pc/unit_types.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

namespace mr {

namespace {

constexpr std::string_view kVantframeAnimationEnd = "X.anb";

// Reads the archive file, or nothing when there is no such entry.
std::optional<std::vector<std::uint8_t>> read_type_file(const BootImage& boot, std::string_view name) {
    const CdaEntry* entry = boot.archive.find(name);
    if (entry == nullptr) return std::nullopt;
    // The read can throw std::runtime_error, which both callers catch and treat like a missing
    // file.
    return boot.archive.read(*entry);
}

// The archive size of a file rounded up to 16 bytes; 0 for an empty name or a missing file.
std::uint64_t file_bytes(const BootImage& boot, const std::string& name) {
    if (name.empty()) return 0;
    const CdaEntry* entry = boot.archive.find(name);
    if (entry == nullptr) return 0;
    // A size of 432 stays 432 and 433 becomes 448. The sum is done in 64 bits so that a size near
    // 4 GiB does not wrap to 0.
    return (std::uint64_t{entry->size} + 15) & ~std::uint64_t{15};
}

// Ending squads per stage: {stage, groups..., -1}.
struct EndingSquads {
    std::uint16_t stage;
    std::array<std::int8_t, 4> groups;  // -1 ends the list
};
// The row of stage 23 uses all four places and has no -1 at its end, so a search must stop at the
// array's end too.
constexpr std::array<EndingSquads, 7> kEndingSquads{{
    {1, {9, -1, -1, -1}},
    {2, {26, -1, -1, -1}},
    {3, {9, 24, -1, -1}},
    {4, {9, -1, -1, -1}},
    {5, {8, 9, -1, -1}},
    {6, {8, 9, -1, -1}},
    {23, {8, 9, 10, 11}},
}};

}  // namespace

// A missing or unreadable file is cached as well, with four empty names, so it is not tried again
// on the next call.
const UnitTypeFiles& unit_type_files(UnitTypeCache& cache, std::string_view type) {
    if (auto found = cache.files.find(type); found != cache.files.end()) return found->second;
    UnitTypeFiles files;
    std::optional<std::vector<std::uint8_t>> data;
    try {
        data = read_type_file(*cache.boot, type);
    } catch (const std::runtime_error&) {
        data.reset();
    }
    if (data && data->size() >= 4) {
        const std::vector<std::uint8_t>& bytes = *data;
        // The first word of the file is the offset of four zero-terminated names stored one after
        // another. An offset past the end leaves them all empty.
        std::uint64_t at = load_le32(bytes.data());
        for (std::string* name : {&files.model, &files.animation, &files.sub_model, &files.program}) {
            while (at < bytes.size() && bytes[at] != 0) name->push_back(static_cast<char>(bytes[at++]));
            // Steps over the terminator, so an empty name still takes its place: the bytes a, 0,
            // 0, c, 0 give model "a", no animation and sub-model "c".
            ++at;
        }
    }
    return cache.files.emplace(std::string(type), std::move(files)).first->second;
}

bool text_find(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The size of `replaced` later serves as the list's original length, so `slots` must be the length
// before any name is added. A reference count of 0 marks a slot as free to take over.
PaletteSlots PaletteSlots::for_list(std::size_t slots) {
    PaletteSlots result;
    result.replaced.assign(slots, false);
    result.references.assign(slots, 0);
    return result;
}

std::uint64_t unit_types_heap_bytes(const PaletteBudget& budget) {
    const BootImage& boot = *budget.boot;
    std::uint64_t total = 0;
    // Animations and programs of unit types are counted once per name, however many types use
    // them. The other files count for each list row, and weapons share nothing.
    std::set<std::string> shared;
    for (const std::string& type : *budget.types) {
        const UnitTypeFiles& files = unit_type_files(*budget.cache, type);
        total += file_bytes(boot, type) + file_bytes(boot, files.model) + file_bytes(boot, files.sub_model);
        shared.insert(files.animation);
        shared.insert(files.program);
    }
    for (const std::string& name : shared) total += file_bytes(boot, name);
    for (const std::string& weapon : *budget.weapons) {
        const UnitTypeFiles& files = unit_type_files(*budget.cache, weapon);
        total += file_bytes(boot, weapon) + file_bytes(boot, files.model) +
                 file_bytes(boot, files.animation) + file_bytes(boot, files.sub_model) +
                 file_bytes(boot, files.program);
    }
    return total;
}

// Returns the name's slot, or -1 with list and slots unchanged when there is no room. The budget
// must point at the same list that is passed in, or the count would miss the new name.
std::int16_t palette_add_name(const PaletteBudget& budget, std::vector<std::string>& list,
                              PaletteSlots& slots, std::int16_t preferred, const std::string& name) {
    if (auto found = slots.registered.find(name); found != slots.registered.end()) return found->second;

    const auto original = static_cast<std::int32_t>(slots.replaced.size());
    // Only an original slot that nothing refers to and that was not already replaced may be
    // overwritten. The range checks come first because they guard the indexing after them.
    const bool take = preferred >= 0 && preferred < original &&
                      static_cast<std::size_t>(preferred) < list.size() &&
                      slots.references[preferred] == 0 && !slots.replaced[preferred];
    std::size_t index = 0;
    std::string old_name;
    if (take) {
        index = static_cast<std::size_t>(preferred);
        old_name = std::move(list[index]);
        list[index] = name;
    } else {
        // The stage's list reader stops at 256 names: a further slot would name nothing.
        if (list.size() >= kPaletteMaxNames) return -1;
        index = list.size();
        list.push_back(name);
    }

    // The total is counted with the new name in place; a total exactly at the limit is accepted.
    if (unit_types_heap_bytes(budget) > budget.limit) {
        if (take) {
            list[index] = std::move(old_name);
        } else {
            list.pop_back();
        }
        return -1;
    }
    // Keeps a later name from taking the same slot.
    if (take) slots.replaced[index] = true;
    const auto slot = static_cast<std::int16_t>(index);
    slots.registered.emplace(name, slot);
    return slot;
}

bool is_vantframe_type(const BootImage& boot, UnitTypeCache& cache, std::string_view type) {
    const CdaEntry* entry = boot.archive.find(type);
    // The size test comes first, so that files of other sizes are rejected without being read.
    if (entry == nullptr || (entry->size != 448 && entry->size != 432)) return false;
    const std::string& animation = unit_type_files(cache, type).animation;
    return animation.size() >= kVantframeAnimationEnd.size() &&
           std::string_view(animation).ends_with(kVantframeAnimationEnd);
}

std::int16_t read_unit_skill(const BootImage& boot, std::string_view type) {
    std::optional<std::vector<std::uint8_t>> data;
    try {
        data = read_type_file(boot, type);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!data || data->size() < 8) return 0;
    // In 64 bits: an offset near 4 GiB must not wrap back into the file.
    const std::uint64_t p = load_le32(data->data() + 4);
    // The whole 96-byte record must lie in the file. With an offset of 256 the skill is read from
    // bytes 350 and 351, and the file needs at least 352 bytes.
    if (p + 96 > data->size()) return 0;
    return static_cast<std::int16_t>(load_le16(data->data() + p + 94));
}

bool is_ending_squad(std::uint16_t stage, std::int32_t group) {
    for (const EndingSquads& row : kEndingSquads) {
        if (row.stage != stage) continue;
        // The test for group >= 0 keeps a group of -1 from matching the filler entries.
        return std::find(row.groups.begin(), row.groups.end(), group) != row.groups.end() && group >= 0;
    }
    return false;
}

std::string weapon_display_name(UnitTypeCache& cache, std::string_view weapon) {
    const UnitTypeFiles& files = unit_type_files(cache, weapon);
    if (!files.model.empty()) return files.model;
    return "built-in weapon " + std::string(weapon);
}

std::optional<std::string> built_in_weapon_entry(UnitTypeCache& cache,
                                                 const std::vector<std::string>& types,
                                                 const std::string& first, const std::string& second,
                                                 std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= types.size()) return std::nullopt;
    const std::string& model = unit_type_files(cache, types[static_cast<std::size_t>(slot)]).model;
    // An unreadable type has an empty model name, matches neither text and so gives no weapon.
    if (text_find(model, "runt002")) return first;
    if (text_find(model, "runt005")) return second;
    return std::nullopt;
}

}  // namespace mr
