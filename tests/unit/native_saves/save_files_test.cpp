// The save file layer: what the reader refuses and with which text, and what the writer leaves on
// disk after each write.
#include "game/frontend/save_files.hpp"
#include "tests/support/native_saves_rig.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mr::test::Bytes;
using mr::test::damaged_copies;
using mr::test::file_bytes;
using mr::test::SaveFileBuilder;

// Gathers the names directly inside the folder, subfolders included, without descending into them.
// Directory iteration has no defined order, so the set is what lets a whole listing be compared in
// one step, and a stray temporary or backup file makes that comparison fail.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The bytes rise by 7 modulo 256 from the salt: salt 1 gives 1, 8, 15 and so on. As 7 is odd, a
// value returns only after 256 bytes, so shifted or cut data does not match by chance, and another
// salt changes every byte.
Bytes small_payload(std::size_t size, std::uint8_t salt) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + salt);
    return b;
}

struct ReadCase {
    const char* what;
    const char* file;  // file name in the folder
    // In these cases 2 goes with slot files and 1 with the system file, whose expected slot is -1.
    // Kind, slot and size are what the caller expects, not what the image holds.
    std::uint32_t kind;
    int slot;
    std::size_t size;
    std::function<Bytes()> image;  // empty: no file written
    bool accepted;
    std::string error;  // what follows the file name; "" for none
};

TEST(ReadSave, EdgeCasesNameTheFileOnly) {
    const Bytes slot3 = mr::test::slot_payload(3);
    // Makes an image function from a valid slot 3 file with one change applied, so that a refusal
    // can be traced to that change alone.
    const auto slot_file = [&](auto change) {
        // The copy capture matters: `change` is a parameter of the outer lambda and is gone when
        // the stored function runs later in the loop.
        return [=] {
            SaveFileBuilder b = SaveFileBuilder::slot_file(3, slot3);
            change(b);
            return b.build();
        };
    };
    const auto keep = [](SaveFileBuilder&) {};
    // The table also fixes which refusal wins when several apply. A file of 1 << 20 bytes with a
    // foreign start is reported as a wrong size, not as a foreign file, while 31 bytes, one less
    // than the header, are reported as not a save.
    const ReadCase cases[] = {
        {"no file", "MRIDGE_SLOT03.mrsave", 2, 3, 32052, {}, false, ""},
        {"31 bytes", "MRIDGE_SLOT03.mrsave", 2, 3, 32052, [] { return Bytes(31, 'M'); }, false,
         ": not a Tarvel Morvex Ridge Reworked save"},
        {"another magic", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         [] {
             SaveFileBuilder b;
             b.magic = "MRPCSAVF";
             const Bytes image = b.build();
             // Cut to exactly the 32 header bytes: long enough to hold a whole header, yet without
             // payload. The expected text therefore shows that the magic is judged before the
             // missing payload is.
             return Bytes(image.begin(), image.begin() + 32);
         },
         false, ": not a Tarvel Morvex Ridge Reworked save"},
        {"version 2", "MRIDGE_SLOT03.mrsave", 2, 3, 32052, slot_file([](SaveFileBuilder& b) { b.version = 2; }),
         false, ": unsupported format version 2"},
        {"version 0xFFFFFFFF", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         slot_file([](SaveFileBuilder& b) { b.version = 0xFFFFFFFFu; }), false,
         ": unsupported format version 4294967295"},
        {"slot 4 read for slot 3", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         slot_file([](SaveFileBuilder& b) { b.slot = 4; }), false, ": kind / slot mismatch"},
        {"system kind read as a slot", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         slot_file([](SaveFileBuilder& b) { b.kind = 1; }), false, ": kind / slot mismatch"},
        {"system file, any slot field", "MRIDGE_SYSTEM.mrsave", 1, -1, 2792,
         [] {
             SaveFileBuilder b = SaveFileBuilder::system_file(small_payload(2792, 1));
             // The caller passes slot -1 and the file says 9, so acceptance proves that the slot
             // field is not compared for the system kind.
             b.slot = 9;
             return b.build();
         },
         true, ""},
        {"one extra byte", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         [&] {
             Bytes b = SaveFileBuilder::slot_file(3, slot3).build();
             // A valid file has 32 + 32,052 = 32,084 bytes; this one has 32,085. Header and
             // payload are still intact, so only the length can refuse it.
             b.push_back(0);
             return b;
         },
         false, ": wrong size"},
        {"far too long, with another magic", "MRIDGE_SLOT03.mrsave", 2, 3, 32052, [] { return Bytes(1 << 20, 'x'); },
         false, ": wrong size"},
        {"size field 32,051", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         slot_file([](SaveFileBuilder& b) { b.payload_size = 32051; }), false, ": wrong size"},
        {"one byte short", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         [&] {
             Bytes b = SaveFileBuilder::slot_file(3, slot3).build();
             b.pop_back();
             return b;
         },
         false, ": wrong size"},
        {"one changed payload byte", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         [&] {
             Bytes b = SaveFileBuilder::slot_file(3, slot3).build();
             // Byte 16,000 of the payload, after the 32 header bytes. XOR with 1 is sure to change
             // it and keeps the length, which leaves the checksum as the only check that can
             // notice.
             b[32 + 16000] ^= 0x01;
             return b;
         },
         false, ": CRC mismatch (file damaged)"},
        {"any save header word at +28", "MRIDGE_SLOT03.mrsave", 2, 3, 32052,
         slot_file([](SaveFileBuilder& b) { b.save_header_word = 0x00010000; }), true, ""},
        {"intact", "MRIDGE_SLOT03.mrsave", 2, 3, 32052, slot_file(keep), true, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the listing at the end of the loop sees only this case's
        // file.
        mr::test::TempDir dir("saves");
        const fs::path path = dir / c.file;
        Bytes image;
        // An empty std::function tests false; the file is then never made, which is the "no file"
        // case.
        if (c.image) {
            image = c.image();
            dir.write(c.file, image);
        }
        // Payload and error start with recognisable values. A reader that forgot to clear the
        // error, or that wrote to the payload before refusing, would show here.
        const Bytes sentinel{0xAA};
        Bytes payload = sentinel;
        std::string error = "stale";
        const bool ok = mr::read_save(path, c.kind, c.slot, c.size, payload, error);
        EXPECT_EQ(ok, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(error, "");
            // An accepted read hands back what follows the 32-byte header, and nothing of the
            // header itself.
            EXPECT_EQ(payload, Bytes(image.begin() + 32, image.end()));
        } else {
            // A missing file is a plain false with an empty error, which lets a caller tell it
            // from a refused one. Refusals name the file without its folder, for example
            // "MRIDGE_SLOT03.mrsave: wrong size".
            EXPECT_EQ(error, c.error.empty() ? "" : c.file + c.error);
            // Emptied on a CRC mismatch; otherwise not touched.
            EXPECT_EQ(payload, c.error == ": CRC mismatch (file damaged)" ? Bytes{} : sentinel);
        }
        // The reader leaves the folder as it found it.
        if (c.image) {
            EXPECT_EQ(file_bytes(path), image);
            EXPECT_EQ(names_in(dir.path()), std::set<std::string>{c.file});
        } else {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
}

TEST(ReadSave, UnreadableStatusMeansNoFileAndAFolderCannotBeOpened) {
    mr::test::TempDir dir("saves");
    dir.write("plain", "x");
    Bytes payload;
    std::string error = "stale";
    // A path below a file has no status.
    EXPECT_FALSE(mr::read_save(dir / "plain" / "MRIDGE_SLOT00.mrsave", 2, 0, 32052, payload, error));
    EXPECT_EQ(error, "");

    // The save's own name is given to a folder: it exists, so it is not taken for a missing file,
    // but it cannot be opened as one. The parent has a non-ASCII letter to test the text
    // conversion.
    const fs::path folder = dir / fs::path(u8"saves \u00e9") / "MRIDGE_SLOT01.mrsave";
    fs::create_directories(folder);
    EXPECT_FALSE(mr::read_save(folder, 2, 1, 32052, payload, error));
    // The whole path, as UTF-8 text.
    const std::u8string utf8 = folder.u8string();
    EXPECT_EQ(error, "cannot open " + std::string(utf8.begin(), utf8.end()));
    // The letter must appear as its two UTF-8 bytes, C3 A9. A conversion through a single-byte
    // code page would give one other byte here.
    EXPECT_NE(error.find("saves \xC3\xA9"), std::string::npos);
    EXPECT_TRUE(payload.empty());
}

TEST(WriteSave, MakesTheFolderAndWritesTheImageWithoutBackup) {
    mr::test::TempDir dir("saves");
    // Neither "new" nor "saves" exists yet, so the write has to create both levels.
    const fs::path folder = dir / "new" / "saves";
    const fs::path path = mr::slot_file_path(folder, 7);
    const Bytes data = mr::test::slot_payload(7);
    std::string error = "stale";
    ASSERT_TRUE(mr::write_save(folder, path, mr::kSaveKindSlot, 7, data, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(file_bytes(path), SaveFileBuilder::slot_file(7, data).build());
    // The save is the only entry: the temporary file has been renamed away, and with no earlier
    // save there was nothing to back up.
    EXPECT_EQ(names_in(folder), std::set<std::string>{"MRIDGE_SLOT07.mrsave"});

    // Reads the file back through the real reader, so that writer and reader are held to the same
    // format and not only to the builder's idea of it.
    Bytes back;
    ASSERT_TRUE(mr::read_save(path, mr::kSaveKindSlot, 7, mr::kSlotPayloadSize, back, error));
    EXPECT_EQ(back, data);
}

TEST(WriteSave, EachLaterWriteKeepsThePreviousVersionAsBackup) {
    mr::test::TempDir dir("saves");
    const fs::path folder = dir.path();
    const fs::path path = mr::slot_file_path(folder, 3);
    std::vector<Bytes> versions;
    // One backup generation is kept. After the third write the target holds version 2 and ".bak"
    // version 1, counted from 0; version 0 is gone.
    for (unsigned v = 0; v < 3; ++v) {
        const Bytes data = mr::test::slot_payload(100 + v);
        versions.push_back(SaveFileBuilder::slot_file(3, data).build());
        std::string error;
        ASSERT_TRUE(mr::write_save(folder, path, mr::kSaveKindSlot, 3, data, error)) << error;
        EXPECT_EQ(file_bytes(path), versions[v]);
        if (v == 0) {
            EXPECT_FALSE(fs::exists(mr::save_backup_path(path)));
        } else {
            EXPECT_EQ(file_bytes(mr::save_backup_path(path)), versions[v - 1]) << "write " << v + 1;
        }
        EXPECT_FALSE(fs::exists(mr::save_temp_path(path)));
    }
    // The helpers are used in the checks above, so their results are pinned to literal names here;
    // a change of suffix would otherwise go unnoticed.
    EXPECT_EQ(mr::save_backup_path(path), folder / "MRIDGE_SLOT03.mrsave.bak");
    EXPECT_EQ(mr::save_temp_path(path), folder / "MRIDGE_SLOT03.mrsave.tmp");
}

TEST(WriteSave, ALeftOverTemporaryFileIsTruncatedAndReused) {
    mr::test::TempDir dir("saves");
    const fs::path path = mr::system_file_path(dir.path());
    // Longer than the new image, which is 32 + 2,792 = 2,824 bytes. If the writer opened the file
    // without truncating it, the old tail would remain and the comparison below would fail.
    dir.write("MRIDGE_SYSTEM.mrsave.tmp", std::string(40000, 'z'));
    const Bytes table = small_payload(2792, 5);
    std::string error;
    ASSERT_TRUE(mr::write_save(dir.path(), path, mr::kSaveKindSystem, -1, table, error)) << error;
    // A negative slot is stored as 0.
    EXPECT_EQ(file_bytes(path), SaveFileBuilder::system_file(table).build());
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"MRIDGE_SYSTEM.mrsave"});
}

// The failures that can be made on any system; each leaves the target as it was.
TEST(WriteSave, FailuresKeepTheTargetAndSayWhy) {
    struct Case {
        const char* what;
        const char* blocker;  // a folder made in this place
        const char* text;     // the error up to the path
        const char* path_of;  // which path the text names
        // Whether the finished temporary file stays after the failure. It cannot in the first
        // case, where a folder occupies its name.
        bool temp_left;
    };
    const Case cases[] = {
        {"temporary file cannot be made", "MRIDGE_SLOT05.mrsave.tmp", "cannot write ", ".tmp", false},
        {"backup cannot be replaced", "MRIDGE_SLOT05.mrsave.bak", "cannot keep the backup ", ".bak", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mr::test::TempDir dir("saves");
        const fs::path path = mr::slot_file_path(dir.path(), 5);
        const Bytes old = SaveFileBuilder::slot_file(5, mr::test::slot_payload(1)).write(path);
        // The file inside makes the blocking folder non-empty, so neither opening it as a file nor
        // renaming over it can succeed. Its content is checked afterwards to show that the writer
        // did not clear the folder away.
        dir.write(fs::path(c.blocker) / "inside", "keep");
        const Bytes data = mr::test::slot_payload(2);
        std::string error;
        EXPECT_FALSE(mr::write_save(dir.path(), path, mr::kSaveKindSlot, 5, data, error));
        fs::path named = path;
        // `+=` appends the suffix to the file name itself; `/` would have added a new path
        // component.
        named += c.path_of;
        const std::u8string utf8 = named.u8string();
        const std::string prefix = c.text + std::string(utf8.begin(), utf8.end());
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        // Only the backup failure carries a reason from the system. Its wording differs between
        // platforms, so the test asks for the separator and some text after it, not for a fixed
        // sentence.
        if (std::string(c.path_of) == ".bak") {
            // The system's own text follows.
            EXPECT_GT(error.size(), prefix.size() + 2);
            EXPECT_EQ(error.substr(prefix.size(), 2), ": ");
        } else {
            EXPECT_EQ(error, prefix);
        }
        EXPECT_EQ(file_bytes(path), old);
        EXPECT_EQ(mr::test::read_file_bytes(dir / c.blocker / "inside"), "keep");
        // The backup step comes after the temporary file is complete, so the new save is still on
        // disk in full under the temporary name although the write reports failure.
        if (c.temp_left) {
            EXPECT_EQ(file_bytes(mr::save_temp_path(path)), SaveFileBuilder::slot_file(5, data).build());
        }
    }
}

// Damage that a save file in place can carry; each gives bytes no reader accepts for slot 3.
struct Damage {
    const char* what;
    // Receives the intact image that is in place. A plain function pointer is enough because none
    // of the makers captures anything.
    Bytes (*make)(const Bytes& valid);
};
// The entries fail for different reasons: length, checksum, slot number or magic. Slot 4's file is
// well formed in itself and wrong only in this place, and the 32,084 bytes of 'x' have exactly the
// right length.
const Damage kDamages[] = {
    {"truncated", [](const Bytes& v) { return Bytes(v.begin(), v.begin() + 1000); }},
    {"one bit flipped",
     [](const Bytes& v) {
         Bytes b = v;
         b[32 + 5000] ^= 0x08;
         return b;
     }},
    {"foreign: another slot's file",
     [](const Bytes&) { return SaveFileBuilder::slot_file(4, mr::test::slot_payload(44)).build(); }},
    {"foreign: not a save", [](const Bytes&) { return Bytes(32084, 'x'); }},
    {"empty", [](const Bytes&) { return Bytes{}; }},
    {"one byte too long",
     [](const Bytes& v) {
         Bytes b = v;
         b.push_back(0);
         return b;
     }},
};

// A damaged file in place is not rotated into ".bak", where it would push out the last good
// version: it is kept aside under a name no write reuses for other bytes, and the same damage
// twice keeps one file.
TEST(WriteSave, OnlyAValidFileIsRotatedAndADamagedOneIsKeptAside) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        mr::test::TempDir dir("saves");
        const fs::path path = mr::slot_file_path(dir.path(), 3);
        std::string error;
        Bytes images[4];
        for (unsigned v = 0; v < 4; ++v)
            images[v] = SaveFileBuilder::slot_file(3, mr::test::slot_payload(60 + v)).build();
        // ASSERT_TRUE returns from the enclosing function, here the lambda, which must therefore
        // return void. A failed write ends the lambda but not the test, whose later checks go on.
        const auto write = [&](unsigned v) {
            ASSERT_TRUE(
                mr::write_save(dir.path(), path, mr::kSaveKindSlot, 3, mr::test::slot_payload(60 + v), error))
                << error;
        };
        write(0);
        write(1);
        // The starting point: version 1 in place and version 0 as the good backup that the damage
        // must not push out.
        ASSERT_EQ(file_bytes(mr::save_backup_path(path)), images[0]);

        const Bytes damaged = d.make(images[1]);
        dir.write("MRIDGE_SLOT03.mrsave", damaged);
        write(2);
        EXPECT_EQ(file_bytes(path), images[2]);
        // Still version 0. Version 1 was damaged in place, so rotating it would have replaced the
        // last good copy with bad bytes.
        EXPECT_EQ(file_bytes(mr::save_backup_path(path)), images[0]);
        auto kept = damaged_copies(dir.path(), "MRIDGE_SLOT03.mrsave");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(file_bytes(kept[0]), damaged);
        // Eight characters follow the prefix. The test with the empty file below shows where they
        // come from: its CRC-32 of 0 gives "00000000".
        EXPECT_EQ(kept[0].filename().string().size(),
                  std::string("MRIDGE_SLOT03.mrsave.damaged-").size() + 8);

        // The same damage again: still one kept file; the good backup still stays.
        dir.write("MRIDGE_SLOT03.mrsave", damaged);
        // The damaged bytes have overwritten version 2, so it never reaches the backup, and ".bak"
        // is still version 0 after this write.
        write(3);
        EXPECT_EQ(file_bytes(path), images[3]);
        EXPECT_EQ(file_bytes(mr::save_backup_path(path)), images[0]);
        EXPECT_EQ(damaged_copies(dir.path(), "MRIDGE_SLOT03.mrsave"), kept);
        EXPECT_EQ(file_bytes(kept[0]), damaged);
        // The save, its backup and the one damaged copy; no temporary file and no second copy of
        // the same damage.
        EXPECT_EQ(names_in(dir.path()).size(), 3u);
    }
}

TEST(WriteSave, OtherDamagedBytesAreKeptUnderAnotherName) {
    mr::test::TempDir dir("saves");
    const fs::path path = mr::system_file_path(dir.path());
    const Bytes table = small_payload(2792, 1);
    std::string error;
    std::set<Bytes> kept_bytes;
    // Each pass puts bad bytes over whatever is in place; in the second pass that is the valid
    // save just written. No write therefore ever finds a valid file to rotate, which is why no
    // backup may exist at the end.
    for (const std::uint8_t fill : {'a', 'b'}) {
        const Bytes damaged(100, fill);
        dir.write("MRIDGE_SYSTEM.mrsave", damaged);
        kept_bytes.insert(damaged);
        ASSERT_TRUE(mr::write_save(dir.path(), path, mr::kSaveKindSystem, -1, table, error)) << error;
    }
    // Compared as sets of contents, since neither the names of the copies nor their order matters
    // here.
    std::set<Bytes> found;
    for (const fs::path& p : damaged_copies(dir.path(), "MRIDGE_SYSTEM.mrsave")) found.insert(file_bytes(p));
    EXPECT_EQ(found, kept_bytes);
    EXPECT_FALSE(fs::exists(mr::save_backup_path(path)));
}

// The damaged file cannot be moved aside (a folder holds its name; an empty file's CRC-32 is 0):
// the write stops, and the file keeps its name and bytes.
TEST(WriteSave, ADamagedFileThatCannotBeKeptStopsTheWrite) {
    mr::test::TempDir dir("saves");
    const fs::path path = dir.write("MRIDGE_SLOT05.mrsave", "");
    // The folder takes the very name that the empty file would be moved to, and its content keeps
    // a rename from replacing it.
    dir.write("MRIDGE_SLOT05.mrsave.damaged-00000000/inside", "keep");
    std::string error;
    EXPECT_FALSE(mr::write_save(dir.path(), path, mr::kSaveKindSlot, 5, mr::test::slot_payload(5), error));
    const std::string prefix = "cannot keep the damaged file " +
                               mr::test::utf8_text(dir / "MRIDGE_SLOT05.mrsave.damaged-00000000") + ": ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_GT(error.size(), prefix.size());
    // The empty file must still be the one in place: it was neither lost nor replaced by the new
    // save.
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // The new image was complete before the damaged file was dealt with, and it stays under the
    // temporary name.
    EXPECT_EQ(file_bytes(mr::save_temp_path(path)),
              SaveFileBuilder::slot_file(5, mr::test::slot_payload(5)).build());
}

// What was written to the temporary file does not read back as the image (the disk gave back
// nothing, or other bytes): the write stops before anything is renamed.
TEST(WriteSave, AReadBackThatDiffersStopsTheWrite) {
    struct Case {
        const char* what;
        void (*change)(const fs::path& temp);
    };
    const Case cases[] = {
        {"read back empty", [](const fs::path& t) { fs::resize_file(t, 0); }},
        {"one byte short", [](const fs::path& t) { fs::resize_file(t, fs::file_size(t) - 1); }},
        {"one bit flipped",
         [](const fs::path& t) {
             // Opening with both in and out keeps the existing content, where out alone would
             // truncate it. Payload byte 77 is overwritten and the length stays the same, so only
             // a comparison of the content can find the change.
             std::fstream f(t, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(32 + 77);
             f.put('\x01');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mr::test::TempDir dir("saves");
        const fs::path path = mr::slot_file_path(dir.path(), 6);
        std::string error;
        // Two writes, so that both the target and its backup exist and both can be shown to
        // survive the failed third write.
        ASSERT_TRUE(mr::write_save(dir.path(), path, mr::kSaveKindSlot, 6, mr::test::slot_payload(1), error));
        ASSERT_TRUE(mr::write_save(dir.path(), path, mr::kSaveKindSlot, 6, mr::test::slot_payload(2), error));
        const Bytes current = file_bytes(path);
        const Bytes backup = file_bytes(mr::save_backup_path(path));
        // The hook is given the target's path, so the temporary path is derived from it. It acts
        // only at temp_written, when the file has been written but not yet read back; at another
        // step the change would miss the check.
        const mr::SaveWriteHook hook = [&](const fs::path& p, mr::SaveWriteStep step) {
            if (step == mr::SaveWriteStep::temp_written) c.change(mr::save_temp_path(p));
        };
        EXPECT_FALSE(
            mr::write_save(dir.path(), path, mr::kSaveKindSlot, 6, mr::test::slot_payload(3), error, hook));
        EXPECT_EQ(error, "verification failed: " + mr::test::utf8_text(mr::save_temp_path(path)));
        EXPECT_EQ(file_bytes(path), current);
        EXPECT_EQ(file_bytes(mr::save_backup_path(path)), backup);
        // The temporary file is removed here, unlike after a failed rename: its bytes are known to
        // differ from the image, so there is nothing worth keeping.
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"MRIDGE_SLOT06.mrsave", "MRIDGE_SLOT06.mrsave.bak"}));
    }
}

#if !defined(_WIN32)
// A device that takes no data: the stream reports the failed write, the incomplete temporary file
// stays, the target is kept.
TEST(WriteSave, AFailedWriteIsReportedAndKeepsTheTarget) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    mr::test::TempDir dir("saves");
    const fs::path path = mr::slot_file_path(dir.path(), 2);
    const Bytes old = SaveFileBuilder::slot_file(2, mr::test::slot_payload(1)).write(path);
    // The link stands at the temporary path, so the writer opens the device through it. Opening
    // succeeds and storing the data fails, which is a different failure from the blocked temporary
    // file above.
    fs::create_symlink("/dev/full", mr::save_temp_path(path));
    std::string error;
    EXPECT_FALSE(mr::write_save(dir.path(), path, mr::kSaveKindSlot, 2, mr::test::slot_payload(2), error));
    EXPECT_EQ(error, "write failed: " + mr::save_temp_path(path).string());
    EXPECT_EQ(file_bytes(path), old);
    // The old save was not rotated either: a failed write stops before the backup step.
    EXPECT_FALSE(fs::exists(mr::save_backup_path(path)));
}
#endif

TEST(SlotFilePath, TwoDigitSlotNumbers) {
    // The paths are only composed and compared, so this folder need not exist.
    const fs::path folder = fs::path("saves");
    EXPECT_EQ(mr::slot_file_path(folder, 0), folder / "MRIDGE_SLOT00.mrsave");
    EXPECT_EQ(mr::slot_file_path(folder, 3), folder / "MRIDGE_SLOT03.mrsave");
    EXPECT_EQ(mr::slot_file_path(folder, 14), folder / "MRIDGE_SLOT14.mrsave");
    EXPECT_EQ(mr::system_file_path(folder), folder / "MRIDGE_SYSTEM.mrsave");
}

TEST(SaveByteSum, AddsUnsignedBytes) {
    // 255 + 255 + 2 = 512, or 0x200. If the bytes were added as signed values, the sum would be -1
    // - 1 + 2 = 0.
    const Bytes three{0xFF, 0xFF, 0x02};
    EXPECT_EQ(mr::save_byte_sum(three), 0x200u);
    EXPECT_EQ(mr::save_byte_sum(Bytes{}), 0u);
    const Bytes data = mr::test::slot_payload(9);
    EXPECT_EQ(mr::save_byte_sum(data), mr::test::byte_sum(data));
}

}  // namespace
