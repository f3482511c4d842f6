// Writes synthetic game data for the script tests that drive the real programs under Wine.
//
//   mr_fixture game-folder <folder>   a boot executable "SLUS_907.41" and an archive "CDA.PAK"
//                                     with one small asset, built by the shared fixture builders
//   mr_fixture release-site <root> <base-url> <version>...
//                                     a release site for the loopback release server: per version
//                                     an archive and its SHA256SUMS.txt, and the release list of
//                                     this build's repository (versions with "-rc" are marked
//                                     pre-releases), asset addresses below <base-url>
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/release_site_builder.hpp"
#include "update/release_repository.hpp"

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

int release_site(const std::filesystem::path& root, const std::string& base, const std::vector<std::string>& versions) {
    std::vector<mr::test::SiteRelease> releases;
    for (const auto& v : versions) {
        releases.push_back(mr::test::write_site_release(root, base, v, v.find("-rc") != std::string::npos));
    }
    mr::test::write_release_list(root, mr::kReleaseRepository, mr::test::release_list_json(releases));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "game-folder") return game_folder(args[1]);
    if (args.size() >= 4 && args[0] == "release-site") {
        return release_site(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    }
    std::fputs("usage: mr_fixture game-folder <folder> | release-site <root> <base-url> <version>...\n", stderr);
    return 2;
}
