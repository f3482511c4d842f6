// The disc archive's file table, read from the boot executable, and the loader that copies archive
// files into the game heap.
//
// Input: u32 archive length n, n bytes of "CDA.PAK", then the bytes of the executable from the
// table's offset (0x15ECF8) on: the table rows and the names they point at. The executable is zero
// below the table and at least as long as the table needs.
//
// What must hold: the table is refused with one of its own errors or every row is an entry inside
// the archive with a name of allowed characters; `find` gives the first row of a name; reading an
// entry gives exactly its bytes of the archive; a load puts them at the block the heap handed out,
// and a load that does not fit leaves the heap as it was.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a table accepted.
#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/game_heap.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

namespace fs = std::filesystem;
using mr::CdaArchive;

constexpr std::uint32_t kHeapHeader = 0x200000;
constexpr std::uint32_t kHeapCapacity = 256 * 1024;

bool allowed(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("-./?\\_").find(c) != std::string_view::npos;
}

// Rewrites the executable: zeros up to the table, the given bytes from there, zeros up to the
// smallest size the table needs.
void write_executable(const fs::path& path, const std::vector<std::uint8_t>& tail) {
    { std::ofstream create(path, std::ios::binary | std::ios::app); }
    fs::resize_file(path, CdaArchive::kTableOffset);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(CdaArchive::kTableOffset);
        out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
        out.close();
        FUZZ_CHECK(!out.fail());
    }
    fs::resize_file(path, std::max<std::uintmax_t>(CdaArchive::kMinExecutableSize,
                                                   CdaArchive::kTableOffset + tail.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::vector<std::uint8_t> archive_bytes = in.bytes(in.u32());
    const std::vector<std::uint8_t> tail = in.rest();
    const fs::path exe = mr::fuzz::scratch() / "SLUS_907.41";
    const fs::path pak = mr::fuzz::scratch() / "CDA.PAK";
    write_executable(exe, tail);
    mr::fuzz::write_file(pak, archive_bytes);

    std::optional<CdaArchive> archive;
    try {
        archive.emplace(exe, pak);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what == "invalid SLUS virtual address" || what == "filename pointer outside SLUS" ||
                       what == "invalid filename in SLUS CDA table" ||
                       what == "unterminated filename in SLUS CDA table" ||
                       mr::fuzz::starts_with(what, "CDA entry outside archive: "),
                   what);
        return 0;
    }

    const auto& entries = archive->entries();
    FUZZ_CHECK(entries.size() == CdaArchive::kRowCount);
    std::set<std::string> seen;
    for (const mr::CdaEntry& entry : entries) {
        FUZZ_CHECK(std::uint64_t{entry.offset} + entry.size <= archive_bytes.size(), entry.name);
        FUZZ_CHECK(entry.name.size() <= CdaArchive::kMaxNameLength + 1, entry.name);
        FUZZ_CHECK(std::all_of(entry.name.begin(), entry.name.end(), allowed), entry.name);
        if (seen.insert(entry.name).second) FUZZ_CHECK(archive->find(entry.name) == &entry, entry.name);
    }

    mr::fuzz::reached();

    // A few files through the loader, alternately from the bottom and the top of a fresh heap.
    static std::vector<std::uint8_t> ram = mr::new_ee_image();
    mr::GameHeap heap(mr::EeView(ram), kHeapHeader);
    heap.init(kHeapCapacity, 0);
    mr::CdaLoader loader(mr::EeView(ram), &heap, &*archive);
    int loads = 0;
    for (const std::string& name : seen) {
        if (loads == 4) break;
        const mr::CdaEntry& entry = *archive->find(name);
        const auto first = archive_bytes.begin() + entry.offset;
        const std::vector<std::uint8_t> expected(first, first + entry.size);
        FUZZ_CHECK(archive->read(entry) == expected, name);

        const std::uint32_t free_before = heap.free_bytes();
        const bool top = (loads++ & 1) != 0;
        std::uint32_t address = 0;
        try {
            address = top ? loader.load_top(name) : loader.load(name);
        } catch (const std::runtime_error& e) {
            FUZZ_CHECK(std::string(e.what()) == "heap exhausted loading " + name, e.what());
            FUZZ_CHECK(heap.free_bytes() == free_before, "a failed load changed the heap");
            continue;
        }
        FUZZ_CHECK(address > kHeapHeader && address + entry.size <= kHeapHeader + kHeapCapacity, name);
        FUZZ_CHECK(address % (top ? 64 : 16) == 0, name);
        FUZZ_CHECK(std::equal(expected.begin(), expected.end(), ram.begin() + mr::ee_offset(address)), name);
    }
    return 0;
}
