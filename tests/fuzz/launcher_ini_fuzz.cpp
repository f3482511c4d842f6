// launcher.ini: reading a key and replacing one.
//
// Input: u8 choosing a key ("volume", "last_image", "v" or "volume2"), then the file.
//
// What must hold: the volume read from any value is 0..100; after a key is set, it reads back as
// set, every other key reads as before, and no temporary file is left beside the file.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a file in which some key has a value.
#include <algorithm>

#include "launcher/paths.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "common/text.hpp"

namespace {

constexpr std::string_view kKeys[] = {"volume", "last_image", "v", "volume2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::string_view key = kKeys[in.u8() % std::size(kKeys)];
    const auto folder = mr::fuzz::scratch() / "ini";
    std::filesystem::create_directories(folder);
    mr::fuzz::empty_folder(folder);
    const auto path = folder / "launcher.ini";
    mr::fuzz::write_file(path, in.rest());
    const std::wstring ini = mr::from_fs_path(path);

    std::vector<std::wstring> before;
    for (const std::string_view k : kKeys) {
        before.push_back(mr::ini_get_file(ini, k));
        const int volume = mr::volume_from_ini(before.back());
        FUZZ_CHECK(volume >= 0 && volume <= 100);
    }

    if (std::any_of(before.begin(), before.end(), [](const std::wstring& v) { return !v.empty(); })) mr::fuzz::reached();

    const std::wstring value = L"42 \u00e9";
    mr::ini_set_file(ini, key, value);
    FUZZ_CHECK(mr::ini_get_file(ini, key) == value);
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i] != key) FUZZ_CHECK(mr::ini_get_file(ini, kKeys[i]) == before[i], std::string(kKeys[i]));
    }
    FUZZ_CHECK(mr::fuzz::tree(folder) == std::vector<std::string>{"launcher.ini"});
    return 0;
}
