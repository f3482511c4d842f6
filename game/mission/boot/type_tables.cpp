// The loadout catalogue and the type tables (the console game's catalogue loader and its type
// table builder).
#include "game/mission/boot/type_tables.hpp"

#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kTypeNameLimit = 256;
constexpr std::uint8_t kTypeTag = 142;
constexpr std::uint8_t kScratchTag = 255;

// Member `index` of a file with a row table (the equipment bundle, the loadout records): its row and
// its start held to the file.
std::uint32_t member_of(const BootImage& boot, std::uint32_t file, std::int32_t index) {
    // The index is taken as a row number into the file's row table; bundle_model filters negative
    // values out before it gets here.
    return GameFile(boot, file).row_member(static_cast<std::uint32_t>(index), 1);
}

// The part of a type file or loadout record located by its offset word at +word: its start held to
// the file.
std::uint32_t located_in(const GameFile& file, std::uint32_t word, const char* what) {
    return file.located(word, 1, what);
}

// A model or sub-model of the equipment bundle: a negative index names none.
std::uint32_t bundle_model(const BootImage& boot, std::uint32_t bundle, std::uint32_t index_byte) {
    const auto index = static_cast<std::int8_t>(boot.read8(index_byte));
    // Row 0 is a real member, so only a negative byte means none. The 0 returned for that is what
    // load_type_entries tests before it falls back to a sub-model named by file.
    return index < 0 ? 0 : member_of(boot, bundle, index);
}

// A name into a 64-byte row field: at most 63 bytes and the NUL; an empty name is the game's
// empty string byte alone.
void put_row_name(BootImage& boot, std::uint32_t field, const std::string& name) {
    // Only the first byte of the field is written for an empty name. The other 63 keep whatever
    // the block held, since the row blocks are not zeroed, so readers must stop at the terminator.
    if (name.empty()) {
        boot.write8(field, boot.read8(loadout_ee::kEmptyString));
        return;
    }
    boot.write_string(field, name.substr(0, loadout::kFieldSize - 1));
}

// The four names (model, animation, sub-model, program) at `at`, and the address past them.
struct FourNames {
    // The addresses are kept beside the text because the name registers are given the address of a
    // name inside its file, not a copy.
    std::array<std::uint32_t, 4> address{};
    std::array<std::string, 4> text;
    std::uint32_t end = 0;
};
FourNames four_names(const BootImage& boot, std::uint32_t at) {
    FourNames n;
    for (std::size_t i = 0; i < 4; ++i) {
        n.address[i] = at;
        n.text[i] = boot.read_string(at, kTypeNameLimit);
        at = boot.skip_string(at);
    }
    n.end = at;
    return n;
}

// Register r's words.
std::uint32_t reg_word(std::uint32_t r, std::uint32_t word) {
    // For example, register 1's name array word (word 2) is at 0x3A9534 + 16 + 8 = 0x3A954C.
    return type_ee::kRegisters + type_ee::kRegisterSize * r + 4 * word;
}
std::int32_t reg_offset(std::uint32_t r, std::uint32_t word) {
    // name_register_add takes its register words as signed offsets from the global pointer, not as
    // addresses.
    return static_cast<std::int32_t>(reg_word(r, word) - kEeGlobalPointer);
}

// Records a loaded file's address in the register's last slot.
void record_last(BootImage& boot, std::uint32_t r, std::uint32_t address) {
    const std::uint32_t count = boot.read32(reg_word(r, 0));
    // With a count of 0 the index count - 1 would wrap around and the write would land far outside
    // the array. With a count of 3 the address goes to array + 8, so the name must be the newest
    // in its register when this runs.
    if (count == 0) return;
    boot.write32(boot.read32(reg_word(r, 3)) + 4 * (count - 1), address);
}

// A shared file (animation in register 0, program in register 2): the address recorded for a
// name already there, else the file loaded (and recorded when the name was registered); 0 for no
// name.
std::uint32_t shared_file(BootImage& boot, const std::string& name, std::uint32_t looked_up, bool registers,
                          std::uint32_t r) {
    // Bit 31 of the lookup result marks a name that was already registered, and the low 31 bits
    // are its slot: 0x80000002 reads the address at array + 8 and loads nothing. An empty name is
    // never looked up, so its key stays 0 and falls through to the next test.
    if (registers && (looked_up & 0x80000000u) != 0)
        return boot.read32(boot.read32(reg_word(r, 3)) + 4 * (looked_up & 0x7FFFFFFFu));
    if (name.empty()) return 0;
    const std::uint32_t file = boot.loader.load(name);
    if (registers) record_last(boot, r, file);
    return file;
}

}  // namespace

void load_loadout_rows(BootImage& boot, std::uint32_t catalogue, std::uint32_t counts, std::uint32_t words,
                       std::uint32_t first, bool suit) {
    const GameFile a(boot, boot.read32(catalogue + loadout::kCatalogueFile));
    const std::uint32_t b = boot.read32(catalogue + loadout::kRecordFile);
    for (std::uint32_t s = 0; s < 2; ++s) {
        // A section starts with a count byte. Each row then holds a bank name, a display name and
        // one signed byte, the index of its member in the record file, so the rows have no fixed
        // size and must be walked in order.
        const std::uint32_t section = located_in(a, 4 * (first + s), "loadout catalogue section");
        const std::uint32_t n = boot.read8(section);
        boot.write8(counts + s, n);
        const std::uint32_t block = boot.alloc_top(n * loadout::kRowSize, 16, kTypeTag);
        boot.write32(words + 4 * s, block);
        std::uint32_t p = section + 1;
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint32_t row = block + j * loadout::kRowSize;
            const std::string bank = boot.read_string(p, kTypeNameLimit);
            p = boot.skip_string(p);
            put_row_name(boot, row + loadout::kRowDisplayName, boot.read_string(p, kTypeNameLimit));
            p = boot.skip_string(p);
            const auto index = static_cast<std::int8_t>(boot.read8(p));
            p += 1;
            const GameFile record = GameFile(boot, b).from(member_of(boot, b, index));
            const FourNames names = four_names(boot, located_in(record, 0, "loadout record names"));
            for (std::uint32_t k = 0; k < 4; ++k)
                put_row_name(boot, row + loadout::kRowFiles + loadout::kFieldSize * k, names.text[k]);
            put_row_name(boot, row + loadout::kRowBank, bank);
            if (suit) {
                // The part is required to be 76 bytes long because the last word read from it
                // starts at +72. The word at +16 goes into the row twice, at 0 and at 12.
                const std::uint32_t x = record.located(8, 76, "loadout record figures");
                boot.write32(row + 0, boot.read32(x + 16));
                boot.write32(row + 4, boot.read32(x + 20));
                boot.write32(row + 8, boot.read32(x + 72));
                boot.write32(row + 12, boot.read32(x + 16));
            }
        }
    }
}

void load_loadout_catalogue(BootImage& boot, std::uint32_t catalogue, const std::string& name) {
    // Both file words must be stored before the first load_loadout_rows call, which reads them
    // back from the catalogue.
    boot.write32(catalogue + loadout::kCatalogueFile, boot.loader.load_top(name));
    boot.write32(catalogue + loadout::kRecordFile,
                 boot.loader.load_top(boot.read_string(loadout_ee::kRecordName, kTypeNameLimit)));
    load_loadout_rows(boot, catalogue, catalogue + loadout::kCounts, catalogue + loadout::kBlocks, 0, true);
    // Category c owns sections 2c and 2c + 1. For c = 3 these are sections 6 and 7, with counts at
    // +54 and +55 and block words at +32 and +36.
    for (std::uint32_t c = 1; c <= 4; ++c)
        load_loadout_rows(boot, catalogue, catalogue + loadout::kCounts + 2 * c, catalogue + loadout::kBlocks + 8 * c,
                          2 * c, false);
}

std::int32_t load_type_entries(BootImage& boot, std::uint32_t list, std::uint32_t table_word,
                               std::int32_t& most_bones, std::int32_t& most_attached_bones,
                               const TypeTableSpec& spec) {
    // The count is signed. A negative one loads nothing, yet it is returned unchanged at the end.
    const auto n = static_cast<std::int16_t>(boot.read16(list));
    const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(n) : 0;
    const std::uint32_t table = boot.alloc_zeroed(count * type_entry::kSize, 4, kTypeTag);
    boot.write32(table_word, table);
    // An entry adds at most one name to each register, so arrays of count words cannot overflow.
    // They are set up and freed even when the table does not share files.
    for (std::uint32_t r = 0; r < 3; ++r) {
        boot.write32(reg_word(r, 0), 0);
        boot.write32(reg_word(r, 1), count);
        boot.write32(reg_word(r, 2), boot.alloc_top_zeroed(4 * count, 16, kTypeTag));
        boot.write32(reg_word(r, 3), boot.alloc_top_zeroed(4 * count, 16, kTypeTag));
    }
    // The instances of the equipment tables start from an identity matrix.
    std::uint32_t identity = 0;
    if (spec.identity) {
        identity = boot.alloc_top_zeroed(64, 16, kScratchTag);
        // The diagonal of a 4 x 4 float matrix lies 20 bytes apart: +0, +20, +40 and +60.
        for (std::uint32_t i = 0; i < 4; ++i) boot.write_float(identity + 20 * i, 1.0f);
    }
    const std::uint32_t bundle = spec.bundle ? boot.read32(loadout_ee::kEquipmentBundle) : 0;

    std::int32_t o = 0, a = 0;
    std::uint32_t p = list + 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = table + i * type_entry::kSize;
        std::uint32_t file = 0;
        if (!spec.bundle) {
            file = boot.loader.load(boot.read_string(p, kTypeNameLimit));
            p = boot.skip_string(p);
        } else {
            // Items of a bundle list are a name, which is skipped, and a signed byte with the
            // member's index. Items of the other lists are just the name of the file to load.
            p = boot.skip_string(p);
            file = member_of(boot, bundle, static_cast<std::int8_t>(boot.read8(p)));
            p += 1;
        }
        boot.write32(entry + type_entry::kFile, file);

        const GameFile type_file = spec.bundle ? GameFile(boot, bundle).from(file) : GameFile(boot, file);
        const FourNames names = four_names(boot, located_in(type_file, 0, "type file names"));
        std::uint32_t model = 0, sub_model = 0;
        if (spec.bundle) {
            model = bundle_model(boot, bundle, names.end);
            sub_model = bundle_model(boot, bundle, names.end + 1);
        }
        std::uint32_t animation_key = 0, program_key = 0;
        // Names are registered before any file is loaded, so that shared_file finds this entry's
        // new name in the last slot when it records the address.
        if (spec.registers) {
            if (!names.text[1].empty())
                animation_key = name_register_add(boot, names.address[1], reg_offset(0, 0), reg_offset(0, 2));
            if (!names.text[3].empty())
                program_key = name_register_add(boot, names.address[3], reg_offset(2, 0), reg_offset(2, 2));
            if (!names.text[2].empty()) {
                // Sub-model names are appended without a search, so a name used by two entries
                // takes two slots in register 1.
                const std::uint32_t c = boot.read32(reg_word(1, 0));
                boot.write32(boot.read32(reg_word(1, 2)) + 4 * c, names.address[2]);
                boot.write32(reg_word(1, 0), c + 1);
            }
        }

        const std::uint32_t instance = entry + type_entry::kInstance;
        if (!names.text[0].empty()) {
            if (!spec.bundle) model = boot.loader.load(names.text[0]);
            const std::uint32_t animation = shared_file(boot, names.text[1], animation_key, spec.registers, 0);
            // An index from the bundle takes precedence; the sub-model named in the type file is
            // loaded only when there is none.
            if (!spec.bundle || sub_model == 0) {
                sub_model = 0;
                if (!names.text[2].empty()) {
                    sub_model = boot.loader.load(names.text[2]);
                    if (spec.registers) record_last(boot, 1, sub_model);
                }
            }
            const std::uint32_t program = shared_file(boot, names.text[3], program_key, spec.registers, 2);
            // For a bundle table the animation and program files have been loaded and recorded by
            // now, but the instance itself is created with 0 for both.
            instance_create(boot, {instance, model, spec.bundle ? 0 : animation, sub_model, spec.bundle ? 0 : program,
                                   identity});
            // The two maxima are independent and may come from different entries: instances with
            // 30 and 22 bones whose attached instances have 4 and 9 give o = 30 and a = 9.
            o = std::max(o, static_cast<std::int32_t>(boot.read32(instance + kInstanceBoneCount)));
            const std::uint32_t attached = boot.read32(instance + kInstanceAttached);
            if (attached != 0)
                a = std::max(a, static_cast<std::int32_t>(boot.read32(attached + kInstanceBoneCount)));
        } else {
            // An entry without a model name gets no instance. Its bone count of 0 keeps
            // build_type_table from choosing it as the template.
            boot.write32(instance + kInstanceBoneCount, 0);
        }
        for (std::uint32_t k = 0; k < 3; ++k)
            boot.write32(entry + type_entry::kParameters + 4 * k,
                         located_in(type_file, 4 + 4 * k, "type file parameters"));
    }
    most_bones = o;
    most_attached_bones = a;

    if (identity != 0) boot.heap.free(identity);
    // Only the registers' own arrays are released. The files whose addresses they held stay
    // loaded, as the entries' instances were created from them.
    for (std::uint32_t r = 0; r < 3; ++r) {
        boot.write32(reg_word(r, 0), 0);
        boot.write32(reg_word(r, 1), 0);
        boot.heap.free(boot.read32(reg_word(r, 2)));
        boot.write32(reg_word(r, 2), 0);
        boot.heap.free(boot.read32(reg_word(r, 3)));
        boot.write32(reg_word(r, 3), 0);
    }
    return n;
}

std::int32_t build_type_table(BootImage& boot, std::uint32_t stage_table, const TypeTableSpec& spec) {
    const std::uint32_t list = stage_table_part(boot, stage_table, 4 * spec.list, 2).base();
    std::int32_t o = 0, a = 0;
    const std::int32_t n = load_type_entries(boot, list, spec.table_word, o, a, spec);
    const std::uint32_t slots = boot.alloc_zeroed(type_entry::kSlots * kModelInstanceSize, 16, kTypeTag);
    boot.write32(spec.slot_word, slots);
    // Without a single bone in the table there is no template to clone, and the slots stay zeroed.
    if (o <= 0) return n;

    const std::uint32_t table = boot.read32(spec.table_word);
    std::uint32_t chosen = 0;
    bool found = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t instance = table + static_cast<std::uint32_t>(i) * type_entry::kSize + type_entry::kInstance;
        if (static_cast<std::int32_t>(boot.read32(instance + kInstanceBoneCount)) != o) continue;
        const std::uint32_t attached = boot.read32(instance + kInstanceAttached);
        const bool reaches_both =
            attached != 0 && static_cast<std::int32_t>(boot.read32(attached + kInstanceBoneCount)) == a;
        // The first entry with o bones is taken, and a later one replaces it only if its attached
        // instance also has a bones. With o = 30 and a = 9, entries of 30/4, 30/9 and 30/9 lead to
        // the third.
        if (!found || reaches_both) {
            chosen = instance;
            found = true;
        }
    }
    const std::uint32_t source = found ? chosen : table + type_entry::kInstance;
    for (std::uint32_t s = 0; s < type_entry::kSlots; ++s) {
        const std::uint32_t slot = slots + s * kModelInstanceSize;
        // The clone is given both maxima besides the source, because the chosen template may fall
        // short of a.
        instance_clone(boot, {slot, source, o, a});
        boot.write32(slot + type_entry::kSlotOwner, 0xFFFFFFFFu);
    }
    return n;
}

}  // namespace mr
