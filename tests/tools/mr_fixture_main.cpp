// Writes synthetic game data for the script tests that drive the real programs under Wine.
//
//   mr_fixture front-end-folder <folder> [<boot-image-seconds>]
//                                     the minimal front end: a boot executable with the front
//                                     end's data, an archive with its files and "VCINFO00.IK", on
//                                     which the game boots to the title and the campaign, and
//                                     the attract movies "MV0.PSS" to "MV2.PSS" (one MPEG-2 pack
//                                     with a sequence header each); the boot image is held for
//                                     the seconds given (0 unless given)
//   mr_fixture campaign-folder <folder> [<boot-image-seconds>]
//                                     the same front end with pictures a person can judge: the boot
//                                     image a landscape named in letters, the title's objects their
//                                     roles in letters (title, prompt, menu items) over a checker
//   mr_fixture damaged-front-end-folder <folder> <archive-file>
//                                     the minimal front end with every byte of one archive file
//                                     zeroed, as a file damaged on the disc (size and place kept)
//   mr_fixture save-folder <folder>   native saves: slot 0 saved (mission 3, cycle 1) and the
//                                     system file that lists it
//   mr_fixture big-disc <image>       a disc image (raw 2,352-byte sectors) that the disc check
//                                     accepts as far as sizes go: SYSTEM.CNF and the ten files
//                                     at their retail sizes, zeros, written as a sparse file
//   mr_fixture release-site <root> <base-url> <version>...
//                                     a release site for the loopback release server: per version
//                                     an archive and its SHA256SUMS.txt, and the release list of
//                                     this build's repository (versions with "-rc" are marked
//                                     pre-releases), asset addresses below <base-url>
//   mr_fixture release-site-package <root> <base-url> <version> <package-folder>
//                                     the same for one release whose archive and SHA256SUMS.txt
//                                     the build's package step made in <package-folder>
#include "tests/support/campaign_folder.hpp"
#include "tests/support/front_end_folder.hpp"
#include "tests/support/iso_builder.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/pss_builder.hpp"
#include "tests/support/release_site_builder.hpp"
#include "tests/support/save_file_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/release_repository.hpp"

#include <cstdio>
#include <exception>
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

// The folder's front end (the minimal one, or the campaign fixture's), its boot image held for the
// seconds given (none when empty), and the attract movies beside it.
int front_end_folder(const std::filesystem::path& folder, const std::string& hold_seconds, bool campaign) {
    mr::test::FrontEndFiles files = campaign ? mr::test::campaign_front_end_files() : mr::test::FrontEndFiles{};
    if (!hold_seconds.empty()) {
        std::size_t used = 0;
        try {
            files.boot_image.hold_seconds = std::stof(hold_seconds, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != hold_seconds.size()) {
            std::fprintf(stderr, "mr_fixture: not a number of seconds: %s\n", hold_seconds.c_str());
            return 2;
        }
    }
    try {
        if (campaign) {
            mr::test::write_campaign_folder(folder, files);
        } else {
            mr::test::write_front_end_folder(folder, files);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mr_fixture: %s\n", e.what());
        return 1;
    }
    const mr::test::PssBytes movie =
        mr::test::PssBuilder().pack_mpeg2().video({0x00, 0x00, 0x01, 0xB3, 0x28}).end().bytes();
    for (const std::uint16_t n : files.attract) {
        const std::filesystem::path path = folder / ("MV" + std::to_string(n) + ".PSS");
        if (!write_file(path, movie)) {
            std::fprintf(stderr, "mr_fixture: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}

// The minimal front end with the archive file `name` zeroed.
int damaged_front_end_folder(const std::filesystem::path& folder, const std::string& name) {
    const mr::test::FrontEndFiles files;
    mr::test::FrontEndData data;
    mr::test::CdaArchiveBuilder archive;
    try {
        mr::test::add_front_end(files, data, archive);
        archive.overwrite(name, std::vector<std::uint8_t>(archive.file_bytes(name).size(), 0));
        mr::test::write_front_end_folder(folder, data, archive, files);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mr_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The retail files' names and sizes.
constexpr struct {
    const char* name;
    std::uint32_t size;
} kRetailFiles[] = {
    {"SLUS_907.41", 2'838'228}, {"CDA.PAK", 245'806'000}, {"SX_SOUND.BIN", 373'082'112},
    {"VCINFO00.IK", 132'388},   {"MV0.PSS", 734'887'940}, {"MV1.PSS", 293'355'524},
    {"MV2.PSS", 49'037'316},    {"MV3.PSS", 49'135'620},  {"MV4.PSS", 178'159'620},
    {"MV5.PSS", 124'731'396},
};

// An image of small files whose root records are then given the retail sizes and sectors past the
// end; the file is extended to hold them, so the data reads as zeros.
int big_disc(const std::filesystem::path& image) {
    mr::test::IsoSpec spec;
    spec.volume = "SLUS_90741";
    spec.sector_size = 2352;
    spec.data_offset = 24;
    const std::string cnf = "BOOT2 = cdrom0:\\SLUS_907.41;1\r\nVER = 1.00\r\n";
    spec.files.push_back({"SYSTEM.CNF;1", std::vector<unsigned char>(cnf.begin(), cnf.end())});
    for (const auto& f : kRetailFiles) spec.files.push_back({std::string(f.name) + ";1", {}});
    mr::test::IsoImage iso = mr::test::build_iso_image(spec);
    std::uint64_t sector = iso.bytes.size() / iso.sector_size;
    for (const auto& f : kRetailFiles) {
        const std::uint64_t at = iso.root_record_offset(std::string(f.name) + ";1");
        mr::test::store_le32(&iso.bytes[at + 2], static_cast<std::uint32_t>(sector));
        mr::test::store_le32(&iso.bytes[at + 10], f.size);
        sector += (f.size + 2047) / 2048;
    }
    std::vector<std::uint8_t> bytes(iso.bytes.begin(), iso.bytes.end());
    if (!write_file(image, bytes)) {
        std::fprintf(stderr, "mr_fixture: cannot write %s\n", image.string().c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::resize_file(image, sector * iso.sector_size, ec);
    if (ec) {
        std::fprintf(stderr, "mr_fixture: cannot extend %s\n", image.string().c_str());
        return 1;
    }
    return 0;
}

int release_site(const std::filesystem::path& root, const std::string& base,
                 const std::vector<std::string>& versions) {
    std::vector<mr::test::SiteRelease> releases;
    for (const auto& v : versions) {
        releases.push_back(mr::test::write_site_release(root, base, v, v.find("-rc") != std::string::npos));
    }
    mr::test::write_release_list(root, mr::kReleaseRepository, mr::test::release_list_json(releases));
    return 0;
}

int release_site_package(const std::filesystem::path& root, const std::string& base,
                         const std::string& version, const std::filesystem::path& package) {
    const std::string archive = mr::test::read_file_bytes(package / mr::test::archive_name(version));
    const std::string sums = mr::test::read_file_bytes(package / "SHA256SUMS.txt");
    if (archive.empty() || sums.empty()) {
        std::fprintf(stderr, "mr_fixture: no package of %s in %s\n", version.c_str(),
                     package.string().c_str());
        return 1;
    }
    const mr::test::SiteRelease release = mr::test::write_site_release_files(
        root, base, version, archive, sums, version.find("-rc") != std::string::npos);
    mr::test::write_release_list(root, mr::kReleaseRepository, mr::test::release_list_json({release}));
    return 0;
}

int save_folder(const std::filesystem::path& folder) {
    const mr::test::Bytes data = mr::test::slot_payload(7);
    mr::test::CardTableBuilder table;
    table.saved(0, data, 3, 1).campaign(1, 11);
    try {
        mr::test::SaveFileBuilder::slot_file(0, data).write(folder / "MRIDGE_SLOT00.mrsave");
        mr::test::SaveFileBuilder::system_file(table.bytes).write(folder / "MRIDGE_SYSTEM.mrsave");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mr_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "front-end-folder")
        return front_end_folder(args[1], args.size() == 3 ? args[2] : std::string(), false);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "campaign-folder")
        return front_end_folder(args[1], args.size() == 3 ? args[2] : std::string(), true);
    if (args.size() == 3 && args[0] == "damaged-front-end-folder")
        return damaged_front_end_folder(args[1], args[2]);
    if (args.size() == 2 && args[0] == "save-folder") return save_folder(args[1]);
    if (args.size() == 2 && args[0] == "big-disc") return big_disc(args[1]);
    if (args.size() >= 4 && args[0] == "release-site") {
        return release_site(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    }
    if (args.size() == 5 && args[0] == "release-site-package") {
        return release_site_package(args[1], args[2], args[3], args[4]);
    }
    std::fputs(
        "usage: mr_fixture front-end-folder <folder> [<boot-image-seconds>] | campaign-folder <folder> "
        "[<boot-image-seconds>] | damaged-front-end-folder <folder> <archive-file> | save-folder <folder> | "
        "big-disc <image> | release-site <root> <base-url> "
        "<version>... | release-site-package <root> <base-url> <version> <package-folder>\n",
        stderr);
    return 2;
}
