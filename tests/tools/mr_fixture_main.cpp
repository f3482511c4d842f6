// Writes synthetic game data for the script tests that drive the real programs under Wine.
//
//   mr_fixture game-folder <folder>   a boot executable "SLUS_907.41" and an archive "CDA.PAK"
//                                     with one small asset, built by the shared fixture builders
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int game_folder(const std::filesystem::path& folder) {
    mr::test::CdaArchiveBuilder archive;
    archive.add("usr/ovo/dat/a.bin", "asset");
    mr::test::BootElfBuilder elf;
    archive.add_rows_to(elf);
    std::filesystem::create_directories(folder);
    if (!write_file(folder / "SLUS_907.41", elf.build()) || !write_file(folder / "CDA.PAK", archive.bytes())) {
        std::fprintf(stderr, "mr_fixture: cannot write %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "game-folder") return game_folder(args[1]);
    std::fputs("usage: mr_fixture game-folder <folder>\n", stderr);
    return 2;
}
