/*
 * Keeps the archive as one growing byte buffer and a list of rows that say where each file lies in
 * it. Adding a file extends both, and reading or overwriting one finds its row by name first.
 * write_game_folder then puts the rows into the executable's table and the buffer into the archive
 * file, so the offsets in the one fit the bytes of the other.
 */
#include "tests/support/cda_archive_builder.hpp"

#include <algorithm>
#include <stdexcept>

namespace mr::test {

namespace {

const CdaArchiveBuilder::File& file_named(const std::vector<CdaArchiveBuilder::File>& files,
                                          const std::string& name) {
    const auto f = std::find_if(files.begin(), files.end(),
                                [&](const CdaArchiveBuilder::File& x) { return x.name == name; });
    if (f == files.end()) throw std::out_of_range("the archive has no file " + name);
    return *f;
}

}  // namespace

std::vector<std::uint8_t> CdaArchiveBuilder::file_bytes(const std::string& name) const {
    const File& f = file_named(files_, name);
    return std::vector<std::uint8_t>(bytes_.begin() + f.offset, bytes_.begin() + f.offset + f.size);
}

CdaArchiveBuilder& CdaArchiveBuilder::overwrite(const std::string& name,
                                                const std::vector<std::uint8_t>& bytes) {
    const File& f = file_named(files_, name);
    // More bytes would run into the file packed behind this one, and fewer would leave old bytes
    // at its end.
    if (bytes.size() != f.size) throw std::out_of_range("overwrite: " + name + " keeps its size");
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + f.offset);
    return *this;
}

CdaArchiveBuilder& CdaArchiveBuilder::add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The row comes before the bytes because the buffer's size at this moment is the new file's
    // offset: after a first file of 10 bytes, the second starts at 10.
    files_.push_back(
        File{name, static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(bytes.size())});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CdaArchiveBuilder& CdaArchiveBuilder::add(const std::string& name, std::string_view bytes) {
    return add(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void CdaArchiveBuilder::add_rows_to(BootElfBuilder& elf) const {
    for (const File& f : files_) elf.add_file(f.name, f.offset, f.size);
}

std::filesystem::path CdaArchiveBuilder::write(const TempDir& dir, const std::filesystem::path& rel) const {
    return dir.write(rel, bytes_);
}

std::filesystem::path write_game_folder(const TempDir& dir, BootElfBuilder elf,
                                        const CdaArchiveBuilder& archive, const std::filesystem::path& rel) {
    // The rows must be in before the executable is written. They go into the by-value parameter,
    // not the caller's object.
    archive.add_rows_to(elf);
    elf.write(dir, rel / "SLUS_907.41");
    archive.write(dir, rel / "CDA.PAK");
    return dir / rel;
}

}  // namespace mr::test
