#include "tests/support/cda_archive_builder.hpp"

namespace mr::test {

CdaArchiveBuilder& CdaArchiveBuilder::add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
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
    archive.add_rows_to(elf);
    elf.write(dir, rel / "SLUS_907.41");
    archive.write(dir, rel / "CDA.PAK");
    return dir / rel;
}

}  // namespace mr::test
