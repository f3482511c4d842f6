#pragma once
// A front-end game whose archive holds one file as an entry of a fixed size that each fuzz input
// overwrites (the input's bytes, the rest zero), with the game heap set up and the EE RAM that
// every input starts from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_machine.hpp"

namespace mr::fuzz {

struct ArchiveEntryRig {
    test::FrontEndGame g;
    std::uint32_t entry_offset = 0;
    std::size_t entry_size = 0;
    std::vector<std::uint8_t> start;

    // The files of `archive`, the one named `name` replaced by `size` zero bytes; a heap of
    // `heap_capacity` bytes.
    ArchiveEntryRig(const test::FrontEndData& data, const test::CdaArchiveBuilder& archive, const std::string& name,
                    std::size_t size, std::uint32_t heap_capacity)
        : g(data, {}, with_blank_entry(archive, name, size)), entry_size(size) {
        const CdaEntry* entry = g.boot().archive.find(name);
        FUZZ_CHECK(entry != nullptr && entry->size == size);
        entry_offset = entry->offset;
        g.boot().heap.init(heap_capacity, 0);
        start = g.boot().ee_ram;
    }

    // The next input: into the entry, and the EE RAM back to where every input starts.
    void next_input(const std::uint8_t* data, std::size_t size) {
        overwrite_file_part(g.boot().archive.archive_path(), entry_offset, data, size, entry_size);
        std::copy(start.begin(), start.end(), g.boot().ee_ram.begin());
    }

private:
    static test::CdaArchiveBuilder with_blank_entry(const test::CdaArchiveBuilder& archive, const std::string& name,
                                                    std::size_t size) {
        test::CdaArchiveBuilder fixed;
        for (const auto& file : archive.files()) {
            if (file.name == name) {
                fixed.add(file.name, std::vector<std::uint8_t>(size, 0));
            } else {
                const auto at = archive.bytes().begin() + file.offset;
                fixed.add(file.name, std::vector<std::uint8_t>(at, at + file.size));
            }
        }
        return fixed;
    }
};

}  // namespace mr::fuzz
