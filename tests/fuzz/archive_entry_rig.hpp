#pragma once
// A front-end game whose archive holds files that each fuzz input replaces, with the game heap set
// up and the EE RAM that every input starts from: the game folder is written and the machine made
// once, and each input only rewrites its file in place and puts the EE RAM back.
//
// Each replaceable file has a fixed room in the archive. An input is either written over the room
// (the input's bytes, the rest zero: the file keeps the room's size) or becomes the whole file (cut
// to the room, and the file's size in the executable's table set to the input's, the archive read
// again): a parser that checks its offsets against the file's size sees the input's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/le_bytes.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_machine.hpp"

namespace mr::fuzz {

struct ArchiveEntryRig {
    struct Room {
        std::string name;
        std::vector<std::uint8_t> original;  // the file as the archive was given it
        std::size_t size = 0;                // the room
        std::size_t row = 0;                 // its row of the executable's table
        std::uint32_t offset = 0;            // where the room starts in the archive
    };

    test::FrontEndGame g;
    std::vector<Room> rooms;
    std::vector<std::uint8_t> start;

    // The files of `archive`, the one named `name` replaced by `size` zero bytes; a heap of
    // `heap_capacity` bytes.
    ArchiveEntryRig(const test::FrontEndData& data, const test::CdaArchiveBuilder& archive, const std::string& name,
                    std::size_t size, std::uint32_t heap_capacity)
        : ArchiveEntryRig(data, {}, archive, {{name, size}}) {
        g.boot().heap.init(heap_capacity, 0);
        start = g.boot().ee_ram;
    }

    // The files of `archive`, each named in `replaced` given that many bytes of room (its own bytes,
    // then zeros); the game made with `options` and its heap as FrontEndGame lays it out.
    ArchiveEntryRig(const test::FrontEndData& data, GameOptions options, const test::CdaArchiveBuilder& archive,
                    const std::vector<std::pair<std::string, std::size_t>>& replaced)
        : g(data, std::move(options), with_rooms(archive, replaced)) {
        for (const auto& [name, size] : replaced) {
            const CdaEntry* entry = g.boot().archive.find(name);
            FUZZ_CHECK(entry != nullptr && entry->size == size, name);
            FUZZ_CHECK(file_bytes(archive, name).size() <= size, name + " is larger than its room");
            Room room{name, file_bytes(archive, name), size,
                      static_cast<std::size_t>(entry - g.boot().archive.entries().data()), entry->offset};
            rooms.push_back(std::move(room));
        }
        dirty_.assign(rooms.size(), true);  // each room holds zeros until its file is written
        start = g.boot().ee_ram;
    }

    // The next input over the first room (the rest of the room zero), and the EE RAM back to where
    // every input starts.
    void next_input(const std::uint8_t* data, std::size_t size) {
        overwrite_file_part(g.boot().archive.archive_path(), rooms[0].offset, data, size, rooms[0].size);
        restore_ee();
    }

    // The next input as the whole file of room `r` (at most the room's bytes), every other room
    // back to its own file, and the EE RAM back to where every input starts.
    void next_file(std::size_t r, const std::uint8_t* data, std::size_t size) {
        bool sizes_changed = false;
        for (std::size_t k = 0; k < rooms.size(); ++k) {
            const bool input = k == r;
            const std::uint8_t* bytes = input ? data : rooms[k].original.data();
            const std::size_t n = std::min(input ? size : rooms[k].original.size(), rooms[k].size);
            if (!input && !dirty_[k]) continue;
            overwrite_file_part(g.boot().archive.archive_path(), rooms[k].offset, bytes, n, rooms[k].size);
            sizes_changed |= set_size(k, static_cast<std::uint32_t>(n));
            dirty_[k] = input;
        }
        if (sizes_changed) g.boot().archive = CdaArchive(g.boot().archive.executable_path(), g.boot().archive.archive_path());
        restore_ee();
    }

    void restore_ee() { std::copy(start.begin(), start.end(), g.boot().ee_ram.begin()); }

private:
    std::vector<bool> dirty_;  // rooms that do not hold their own file

    // The file's size in its table row; whether it changed.
    bool set_size(std::size_t k, std::uint32_t n) {
        const CdaEntry& entry = g.boot().archive.entries().at(rooms[k].row);
        if (entry.size == n) return false;
        std::uint8_t word[4];
        store_le32(word, n);
        std::fstream exe(g.boot().archive.executable_path(), std::ios::in | std::ios::out | std::ios::binary);
        exe.seekp(CdaArchive::kTableOffset + CdaArchive::kRowSize * rooms[k].row + 4);
        exe.write(reinterpret_cast<const char*>(word), 4);
        FUZZ_CHECK(static_cast<bool>(exe));
        return true;
    }

    static std::vector<std::uint8_t> file_bytes(const test::CdaArchiveBuilder& archive, const std::string& name) {
        for (const auto& file : archive.files()) {
            if (file.name != name) continue;
            const auto at = archive.bytes().begin() + file.offset;
            return std::vector<std::uint8_t>(at, at + file.size);
        }
        FUZZ_CHECK(false, "no file " + name);
        return {};
    }

    static test::CdaArchiveBuilder with_rooms(const test::CdaArchiveBuilder& archive,
                                              const std::vector<std::pair<std::string, std::size_t>>& replaced) {
        test::CdaArchiveBuilder fixed;
        std::vector<std::string> given;  // names whose first file got its room (the one `find` gives)
        for (const auto& file : archive.files()) {
            const auto at = archive.bytes().begin() + file.offset;
            std::vector<std::uint8_t> bytes(at, at + file.size);
            const auto room = std::find_if(replaced.begin(), replaced.end(),
                                           [&](const auto& r) { return r.first == file.name; });
            if (room != replaced.end() && std::find(given.begin(), given.end(), file.name) == given.end()) {
                bytes.assign(room->second, 0);
                given.push_back(file.name);
            }
            fixed.add(file.name, bytes);
        }
        return fixed;
    }
};

}  // namespace mr::fuzz
