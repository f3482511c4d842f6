// Native save files: the reader of a slot file and of the system file, whose table the game then
// takes into EE memory and counts.
//
// Input: u8 choosing what is read (bit 0: 1 the system file, kind 1, any slot, a 2,792-byte table;
// 0 a slot file, kind 2, slot = (u8 >> 1) % 15, 32,052 bytes), then the file's bytes.
//
// What must hold: the reader changes nothing on disk; a refusal is one of the reader's own texts,
// naming the file, with the payload left empty; an accepted file has the right header, length and
// CRC, its table counts 0..15 saved slots, and written back and read again gives the same payload.
// A write over the file keeps it: an accepted file as the backup, a refused one under its damaged
// name (no backup made), and the new image then reads back.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a save read and written back.
#include "common/crc32.hpp"
#include "common/le_bytes.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "tests/fuzz/fuzz_check.hpp"

#include <algorithm>

namespace {

bool known_refusal(const std::string& error, const std::string& name) {
    static const char* const kTexts[] = {": not a Tarvel Morvex Ridge Reworked save", ": kind / slot mismatch",
                                         ": wrong size", ": CRC mismatch (file damaged)"};
    if (std::any_of(std::begin(kTexts), std::end(kTexts), [&](const char* t) { return error == name + t; })) {
        return true;
    }
    return mr::fuzz::starts_with(error, name + ": unsupported format version ");
}

// Writes a new version over `path`, which holds `file`, and checks where `file` went.
void write_over(const std::filesystem::path& folder, const std::filesystem::path& path, std::uint32_t kind,
                int slot, std::size_t payload_size, const std::vector<std::uint8_t>& file, bool valid) {
    const std::vector<std::uint8_t> next(payload_size, 0x5A);
    std::string error;
    FUZZ_CHECK(mr::write_save(folder, path, kind, slot, next, error), error);
    std::vector<std::uint8_t> back;
    FUZZ_CHECK(mr::read_save(path, kind, slot, payload_size, back, error), error);
    FUZZ_CHECK(back == next);
    const std::string name = path.filename().string();
    const std::vector<std::string> names = mr::fuzz::tree(folder);
    FUZZ_CHECK(names.size() == 2 && names[0] == name);
    const std::string kept = names.back();
    FUZZ_CHECK(valid ? kept == name + ".bak" : mr::fuzz::starts_with(kept, name + ".damaged-"), kept);
    FUZZ_CHECK(mr::fuzz::read_file(folder / kept) == file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::uint8_t choice = in.u8();
    const bool system = choice & 1;
    const int slot = system ? -1 : (choice >> 1) % mr::kSaveSlotCount;
    const std::uint32_t kind = system ? mr::kSaveKindSystem : mr::kSaveKindSlot;
    const std::size_t payload_size = system ? mr::kSystemPayloadSize : mr::kSlotPayloadSize;
    const std::vector<std::uint8_t> file = in.rest();

    const auto folder = mr::fuzz::scratch() / "saves";
    std::filesystem::create_directories(folder);
    mr::fuzz::empty_folder(folder);
    const auto path = system ? mr::system_file_path(folder) : mr::slot_file_path(folder, slot);
    const std::string name = path.filename().string();
    mr::fuzz::write_file(path, file);

    std::vector<std::uint8_t> payload;
    std::string error;
    const bool ok = mr::read_save(path, kind, slot, payload_size, payload, error);
    FUZZ_CHECK(mr::fuzz::read_file(path) == file);
    FUZZ_CHECK(mr::fuzz::tree(folder) == std::vector<std::string>{name});
    if (!ok) {
        FUZZ_CHECK(known_refusal(error, name), error);
        FUZZ_CHECK(payload.empty());
        write_over(folder, path, kind, slot, payload_size, file, false);
        return 0;
    }
    FUZZ_CHECK(error.empty(), error);
    FUZZ_CHECK(payload.size() == payload_size);
    FUZZ_CHECK(file.size() == payload_size + mr::SaveFileHeader::kSize);
    const mr::SaveFileHeader h = mr::SaveFileHeader::read(file.data());
    FUZZ_CHECK(h.magic == mr::SaveFileHeader::kMagic && h.version == 1 && h.kind == kind);
    FUZZ_CHECK(system || h.slot == static_cast<std::uint32_t>(slot));
    FUZZ_CHECK(h.crc == mr::crc32(payload.data(), payload.size()));
    FUZZ_CHECK(std::equal(payload.begin(), payload.end(), file.begin() + mr::SaveFileHeader::kSize));
    if (system) {
        const int saved = mr::CardSystemFile::slots_in_use(payload);
        FUZZ_CHECK(saved >= 0 && saved <= mr::kSaveSlotCount);
    }

    const auto again = mr::fuzz::scratch() / "again";
    std::filesystem::create_directories(again);
    mr::fuzz::empty_folder(again);
    const auto copy = again / name;
    FUZZ_CHECK(mr::write_save(again, copy, kind, slot, payload, error), error);
    std::vector<std::uint8_t> back;
    FUZZ_CHECK(mr::read_save(copy, kind, slot, payload_size, back, error), error);
    FUZZ_CHECK(back == payload);
    mr::fuzz::reached();
    write_over(folder, path, kind, slot, payload_size, file, true);
    return 0;
}
