// The release archive reader over any file, extracting into a stage folder beside it.
//
// Input: the archive file (expected release 1.0.2).
//
// What must hold: nothing is written outside the stage folder; a refusal says why and leaves no
// stage folder; an accepted archive gives a flat stage folder of regular files, among them the two
// programs, each within the member size limit, and re-reading the same archive gives the same files.
//
// Reached (mr::fuzz::reached, the corpus test's probe): an archive staged.
#include <algorithm>
#include <map>

#include "tests/fuzz/fuzz_check.hpp"
#include "common/text.hpp"
#include "update/version.hpp"
#include "update/zip_reader.hpp"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<std::uint8_t>> stage_files(const fs::path& stage) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(stage)) {
        FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink(), entry.path().string());
        files[entry.path().filename().string()] = mr::fuzz::read_file(entry.path());
    }
    return files;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mr::update;
    const fs::path work = mr::fuzz::scratch() / "update";
    fs::create_directories(work);
    mr::fuzz::empty_folder(work);
    const fs::path archive = work / "update.zip";
    const fs::path stage = work / "stage";
    mr::fuzz::write_file(archive, data, size);
    const ReleaseVersion expected = parse_version("1.0.2");

    std::string error;
    const bool ok =
        extract_release_archive(mr::from_fs_path(archive), mr::from_fs_path(stage), expected, error);

    for (const std::string& path : mr::fuzz::tree(work))
        FUZZ_CHECK(path == "update.zip" || path == "stage" || mr::fuzz::starts_with(path, "stage/"),
                   "wrote " + path);
    if (!ok) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(!fs::exists(stage), "a refused archive left the stage folder: " + error);
        return 0;
    }
    FUZZ_CHECK(error.empty(), error);
    const auto files = stage_files(stage);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        FUZZ_CHECK(bytes.size() <= kMaxMemberBytes, name);
        FUZZ_CHECK(name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..", name);
        FUZZ_CHECK(!name.ends_with(".part"), name);
        names.push_back(lower(name));
    }
    FUZZ_CHECK(std::count(names.begin(), names.end(), "mr_view.exe") == 1);
    FUZZ_CHECK(std::count(names.begin(), names.end(), "morvexridgelauncher.exe") == 1);

    // The same archive into a second stage gives the same files.
    const fs::path again = work / "again";
    FUZZ_CHECK(extract_release_archive(mr::from_fs_path(archive), mr::from_fs_path(again), expected, error),
               error);
    FUZZ_CHECK(stage_files(again) == files);
    mr::fuzz::reached();
    return 0;
}
