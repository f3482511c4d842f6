/*
 * Assembles a small game folder for tests: a boot ELF, a CDA.PAK archive and a VCINFO00.IK sound
 * directory. The add functions put a file's bytes in the archive, its names and table rows in the
 * EE data, or both, so that the two agree on names. Writing comes last, since the ELF is built
 * from the finished data and the archive's rows.
 */
#include "tests/support/front_end_folder.hpp"

#include <fstream>
#include <stdexcept>

namespace mr::test {

namespace {

constexpr std::uint32_t kBootFileNameWord = 0x267700;
constexpr std::uint32_t kBootImageTable = 0x305828;
// Six 4-byte fields, as add_boot_image writes them.
constexpr std::uint32_t kBootImageRowSize = 24;
constexpr std::uint32_t kAttractTable = 0x304A30;

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers both
    // opening and writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The byte size follows from the sector count at 2048 bytes a sector, so an entry of 0 sectors has
// size 0.
SoundEntryFields stream_entry(const char* name, std::uint32_t start, std::uint32_t sectors) {
    SoundEntryFields e;
    e.name = name;
    e.record_name = name;
    e.start_sector = start;
    e.sector_count = sectors;
    e.rate = 48000;
    e.channels = 2;
    e.byte_size = sectors * 2048;
    e.priority = 5;
    e.kind = 2;
    return e;
}

}  // namespace

std::vector<SoundEntryFields> FrontEndFiles::default_sound_entries() {
    // Entry 1's record also names the effect table's sectors: none.
    return {stream_entry("BOOTBGM", 0, 1), stream_entry("TITLEBGM", 1, 0)};
}

UiBootFiles FrontEndFiles::card_screen_ui() {
    UiBootFiles ui;
    ui.card_message_banks = 36;
    return ui;
}

// The word holds the address of the name, not the name itself. There is just one such word, so a
// second call replaces the first file as the boot file.
void add_boot_file(const BootFile& file, FrontEndData& data, CdaArchiveBuilder& archive) {
    archive.add(file.name, file.bytes);
    data.put_string(file.name_address, file.name).put32(kBootFileNameWord, file.name_address);
}

void add_boot_image(const BootImageRow& row, FrontEndData& data, CdaArchiveBuilder& archive) {
    // An empty bank stands for a generated chain of bank_count banks; otherwise bank_count goes
    // unused.
    archive.add(row.bank_name, row.bank.empty() ? clut_bank_chain(row.bank_count) : row.bank);
    // Row 2, for example, starts at 0x305828 + 48 = 0x305858.
    const std::uint32_t at = kBootImageTable + kBootImageRowSize * static_cast<std::uint32_t>(row.n);
    data.put_string(row.name_address, row.bank_name)
        .put32(at, row.name_address)
        .put_float(at + 4, row.hold_seconds)
        .put32(at + 8, row.wait_for_cross)
        .put32(at + 12, 0)
        .put32(at + 16, static_cast<std::uint32_t>(row.stream))
        .put32(at + 20, 0);
}

void add_attract_table(const std::array<std::uint16_t, 3>& movies, FrontEndData& data) {
    for (std::uint32_t i = 0; i < movies.size(); ++i) data.put16(kAttractTable + 2 * i, movies[i]);
}

void add_movie_table(const MovieTable& table, FrontEndData& data) {
    // Only the table's own bytes: MovieTable::data() also holds a new FrontEndData's defaults.
    for (std::uint32_t i = 0; i < table.ids.size(); ++i)
        data.put32(kMovieIds + 4 * i, table.ids[i]).put16(kMovieVolumes + 2 * i, table.volumes[i]);
    data.put8(kMovieSkipByte, table.skip_byte);
}

void add_sound_data(const std::vector<SoundEntryFields>& entries, FrontEndData& data) {
    data.sound_records(entries).sound_words(1, 1, 1, 0);
}

// To change a value these steps put, write to data after this call, as the later write to a byte
// wins.
void add_front_end(const FrontEndFiles& files, FrontEndData& data, CdaArchiveBuilder& archive) {
    add_boot_file(files.boot_file, data, archive);
    add_boot_image(files.boot_image, data, archive);
    add_attract_table(files.attract, data);
    add_movie_table(files.movies, data);
    add_sound_data(files.sound_entries, data);
    add_ui_boot_files(files.ui, data, archive);
    add_title_files(files.title, data, archive);
    add_campaign_screen_files(files.campaign, data, archive);
}

// Only the sound entries of files are used here; they should be the ones whose records are in
// data, or the ELF and VCINFO00.IK disagree.
void write_front_end_folder(const std::filesystem::path& folder, const FrontEndData& data,
                            const CdaArchiveBuilder& archive, const FrontEndFiles& files) {
    BootElfBuilder elf;
    data.add_to(elf);
    // The rows have to go in before build() makes the ELF's bytes.
    archive.add_rows_to(elf);
    // Opening a file for output doesn't create missing directories, so the folder comes first.
    std::filesystem::create_directories(folder);
    write_file(folder / "SLUS_907.41", elf.build());
    write_file(folder / "CDA.PAK", archive.bytes());
    write_file(folder / "VCINFO00.IK", vcinfo_file(files.sound_entries));
}

void write_front_end_folder(const std::filesystem::path& folder, const FrontEndFiles& files) {
    FrontEndData data;
    CdaArchiveBuilder archive;
    add_front_end(files, data, archive);
    write_front_end_folder(folder, data, archive, files);
}

}  // namespace mr::test
