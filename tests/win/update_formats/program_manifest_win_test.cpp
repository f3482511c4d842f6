// The manifests built into the shipped launcher and updater name the build's one version
// (kInstalledVersionText) in the four numbers Windows reads, major.minor.patch.build: a manifest
// that writes a version of its own falls behind as soon as the version moves on.
#include "update/version.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>

namespace mr::update {
namespace {

namespace fs = std::filesystem;

fs::path program_folder() {
    wchar_t self[1040];
    const DWORD n = GetModuleFileNameW(nullptr, self, 1040);
    if (n == 0 || n >= 1040) return {};
    return fs::path(std::wstring(self, n)).parent_path();
}

// The program's manifest resource (type RT_MANIFEST, id 1) as text; empty when it has none.
std::string embedded_manifest(const fs::path& exe) {
    HMODULE module = LoadLibraryExW(exe.wstring().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return {};
    std::string text;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const DWORD size = SizeofResource(module, found);
        if (HGLOBAL loaded = LoadResource(module, found)) {
            if (const void* bytes = LockResource(loaded)) text.assign(static_cast<const char*>(bytes), size);
        }
    }
    FreeLibrary(module);
    return text;
}

// The version attribute of the assemblyIdentity that names NAME (the program's own identity, not
// that of an assembly it depends on).
std::string identity_version(const std::string& manifest, const std::string& name) {
    const std::regex identity("<assemblyIdentity\\b[^>]*>");
    const std::regex named("\\bname=\"([^\"]*)\"");
    const std::regex version("\\bversion=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), identity); it != std::sregex_iterator();
         ++it) {
        const std::string element = it->str();
        std::smatch m;
        if (!std::regex_search(element, m, named) || m[1] != name) continue;
        if (std::regex_search(element, m, version)) return m[1];
    }
    return {};
}

TEST(ProgramManifestWin, ShippedProgramsNameTheBuildsVersion) {
    const ReleaseVersion v = parse_version(kInstalledVersionText);
    ASSERT_TRUE(v.valid) << kInstalledVersionText;
    const std::string expected = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                 std::to_string(v.patch) + "." + std::to_string(v.build);
    const fs::path bin = program_folder();
    ASSERT_FALSE(bin.empty());

    struct Program {
        const wchar_t* file;
        const char* identity;
    };
    for (const Program& p : {Program{L"MorvexRidgeLauncher.exe", "MorvexRidge.Launcher"},
                             Program{L"MorvexRidgeUpdater.exe", "MorvexRidge.Updater"}}) {
        SCOPED_TRACE(p.identity);
        const std::string manifest = embedded_manifest(bin / p.file);
        ASSERT_FALSE(manifest.empty()) << "no manifest resource in " << fs::path(p.file).string();
        EXPECT_EQ(identity_version(manifest, p.identity), expected);
        // The common controls the launcher depends on keep their own version.
        if (manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos) {
            EXPECT_EQ(identity_version(manifest, "Microsoft.Windows.Common-Controls"), "6.0.0.0");
        }
    }
}

}  // namespace
}  // namespace mr::update
