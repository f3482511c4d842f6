// The disc image reader (ISO 9660 in its three sector layouts), the SYSTEM.CNF boot line, and the
// whole disc check over a small table of two files.
//
// Input: the image file.
//
// What must hold: the reader accepts the image in one of its layouts or refuses it with one of its
// own texts; the boot file name is the text after "cdrom0:\" up to ';', CR or LF; the check writes
// nothing but the table's files and its manifest into the game data folder and nothing outside it,
// leaves no ".part" file, and when it says verified every file is there with the image's bytes.
//
// Reached (mr::fuzz::reached, the corpus test's probe): an image opened.
#include <algorithm>
#include <memory>

#include "launcher/disc_image.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/fnv_hasher.hpp"

namespace {

namespace fs = std::filesystem;

constexpr mr::RetailFile kFiles[] = {
    {"SLUS_907.41", 300, ""},
    {"DATA.BIN", 5000, ""},
};

void check_boot_line(std::string_view text) {
    const std::string name = mr::boot_file_name(text);
    if (name.empty()) return;
    FUZZ_CHECK(name.find_first_of(";\r\n") == std::string::npos, name);
    FUZZ_CHECK(text.find("cdrom0:\\" + name) != std::string_view::npos, name);
}

// The file's bytes as the image holds them: whole 2,048-byte sectors of user data from its first.
std::vector<std::uint8_t> file_on_disc(mr::DiscImage& disc, const mr::DiscEntry& entry, std::uint64_t size) {
    std::vector<std::uint8_t> out((size + 2047) / 2048 * 2048);
    for (std::uint64_t s = 0; s * 2048 < size; ++s)
        FUZZ_CHECK(disc.read_at(disc.sector_offset(entry.first_sector + s), out.data() + s * 2048, 2048),
                   entry.name);
    out.resize(size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path work = mr::fuzz::scratch() / "disc";
    fs::create_directories(work);
    mr::fuzz::empty_folder(work);
    const fs::path image = work / "image.iso";
    mr::fuzz::write_file(image, data, size);

    check_boot_line(std::string_view(reinterpret_cast<const char*>(data), size));

    mr::DiscImage disc;
    const std::string error = disc.open(image);
    if (!error.empty()) {
        FUZZ_CHECK(error == mr::kNoIsoText || error == mr::kRootDamagedText, error);
    } else {
        mr::fuzz::reached();
        const auto layout = std::make_pair(disc.sector_size(), disc.data_offset());
        FUZZ_CHECK(layout == std::make_pair(2048u, 0u) || layout == std::make_pair(2352u, 16u) ||
                   layout == std::make_pair(2352u, 24u));
        FUZZ_CHECK(disc.volume_label().size() <= 32 &&
                   (disc.volume_label().empty() || disc.volume_label().back() != ' '));
        for (const mr::DiscEntry& e : disc.entries())
            FUZZ_CHECK(e.name.find(';') == std::string::npos, e.name);
    }

    mr::DiscCheckSetup setup;
    setup.game_data_folder = work / "game";
    setup.files = kFiles;
    setup.make_hasher = [] { return std::make_unique<mr::test::FnvHasher>(); };
    setup.signature = [](const fs::path& p) { return L"sig " + p.filename().wstring(); };
    const mr::DiscCheckResult result = mr::check_disc_image(image, setup);
    FUZZ_CHECK(!result.text.empty());

    std::vector<std::string> allowed = {"game", "game/DATA.BIN", "game/SLUS_907.41", "game/disc_manifest.txt",
                                        "image.iso"};
    for (const std::string& path : mr::fuzz::tree(work))
        FUZZ_CHECK(std::find(allowed.begin(), allowed.end(), path) != allowed.end(), "wrote " + path);
    if (!result.verified) {
        FUZZ_CHECK(!fs::exists(setup.game_data_folder / "disc_manifest.txt"));
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(result.text == mr::kDiscVerifiedText);
    for (const mr::RetailFile& f : kFiles) {
        const mr::DiscEntry* entry = disc.find(f.name);
        FUZZ_CHECK(entry != nullptr && entry->size == f.size, std::string(f.name));
        FUZZ_CHECK(mr::fuzz::read_file(setup.game_data_folder / std::string(f.name)) ==
                       file_on_disc(disc, *entry, f.size),
                   std::string(f.name));
    }
    FUZZ_CHECK(mr::disc_manifest_matches(image, setup));
    return 0;
}
