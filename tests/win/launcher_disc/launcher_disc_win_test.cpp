// The launcher's disc check, game runner and bug reports on Windows: BCrypt SHA-256, the self-test
// mode, running a stand-in game with its output in a session log, crash detection, bug reports
// and the bounded version query.
#include "launcher/disc_image.hpp"
#include "launcher/paths.hpp"
#include "launcher/win/bug_report_win.hpp"
#include "launcher/win/disc_image_win.hpp"
#include "launcher/win/game_runner_win.hpp"
#include "tests/support/iso_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/win/sha256_win.hpp"
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using mr::test::TempDir;

// Digest of `data` passed in as a single update. Besides the vectors, it supplies the expected
// digest for a copied file that has no reference in the table.
std::string sha256_hex(std::string_view data) {
    mr::Sha256Hasher h;
    EXPECT_TRUE(h.ok());
    h.update(data.data(), data.size());
    return h.finish_hex();
}

TEST(Sha256Hasher, KnownVectors) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // One million bytes go through the same hasher as 1000 updates of 1000 bytes, so its state has
    // to carry over between calls.
    mr::Sha256Hasher million;
    const std::string chunk(1000, 'a');
    for (int i = 0; i < 1000; ++i) million.update(chunk.data(), chunk.size());
    EXPECT_EQ(million.finish_hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Hasher, BytesFedInPiecesGiveTheSameDigest) {
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    mr::Sha256Hasher h;
    // SHA-256 works in 64-byte blocks, so single bytes have to be gathered until a block is full.
    // The 56 characters plus one marker byte and the 8-byte length make 65, so the padding spills
    // into a second block.
    for (char c : text) h.update(&c, 1);
    EXPECT_EQ(h.finish_hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

void write_bytes(const fs::path& p, const std::vector<unsigned char>& bytes) {
    // The stream closes when the function returns, so a caller can reopen the file at once, as the
    // far-sector test does.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::string_view kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A disc whose boot file is "abc": its reference digest is known, the other rows have none.
struct ShaDisc {
    std::vector<mr::RetailFile> table;
    // `spec.files` has SYSTEM.CNF in front, so row i of `table` belongs to `spec.files[i + 1]`;
    // the boot file is `table[0]` but `files[1]`.
    mr::test::IsoSpec spec;
    // 2048 with offset 0 gives plain sectors. With 2352-byte raw sectors the file data starts
    // `data_offset` bytes into each one, after the sector's header.
    ShaDisc(std::uint32_t sector_size, std::uint32_t data_offset) {
        static const char* names[] = {"SLUS_907.41", "CDA.PAK", "SX_SOUND.BIN", "VCINFO00.IK", "MV0.PSS",
                                      "MV1.PSS",     "MV2.PSS", "MV3.PSS",      "MV4.PSS",     "MV5.PSS"};
        spec.sector_size = sector_size;
        spec.data_offset = data_offset;
        const std::string cnf = "BOOT2 = cdrom0:\\SLUS_907.41;1\r\n";
        // Names inside the image carry the ISO 9660 version suffix ";1". The table rows leave it
        // out, and so do the files copied to the data folder.
        spec.files.push_back({"SYSTEM.CNF;1", {cnf.begin(), cnf.end()}});
        for (int i = 0; i < 10; ++i) {
            // Rows after the first hold 1000 * i + 1 bytes: 1001 for CDA.PAK and 9001 for MV5.PSS.
            // These sizes are odd, so none fills its last 2048-byte sector, and a copy that
            // ignores the exact length would show.
            std::vector<unsigned char> data =
                i == 0 ? std::vector<unsigned char>{'a', 'b', 'c'}
                       : std::vector<unsigned char>(std::size_t(1000 * i + 1), 'x');
            // The row has to be added first: the next line moves `data` away, and its size could
            // no longer be read. Only the boot file gets a reference digest; the other rows get an
            // empty one.
            table.push_back({names[i], data.size(), i == 0 ? kAbcSha256 : std::string_view()});
            spec.files.push_back({std::string(names[i]) + ";1", std::move(data)});
        }
    }
};

mr::DiscCheckSetup sha_setup(const fs::path& data, const ShaDisc& disc) {
    mr::DiscCheckSetup s;
    s.game_data_folder = data;
    s.files = disc.table;
    s.make_hasher = mr::make_sha256_hasher;
    // The check passes a file system path while `image_signature` takes the wide string form, so
    // the lambda converts between them.
    s.signature = [](const fs::path& p) { return mr::image_signature(mr::from_fs_path(p)); };
    return s;
}

TEST(DiscCheckWithSha256, VerifiesAndRecordsDigestsInEveryLayout) {
    // Each layout gets its own temporary folder and disc, so no manifest or copied file from one
    // round can satisfy the next.
    for (auto [size, offset] : {std::pair{2048u, 0u}, {2352u, 16u}, {2352u, 24u}}) {
        TempDir dir("sha_disc");
        ShaDisc disc(size, offset);
        // Folders with letters outside ASCII, for the image and for the data.
        const fs::path folder = dir / fs::path(L"Disc \u00C9t\u00E9");
        fs::create_directories(folder);
        const fs::path image = folder / "x.iso";
        write_bytes(image, mr::test::build_iso_image(disc.spec).bytes);
        // Only `folder` exists so far. The "disc" folder below it has to be created by the check.
        const auto result = mr::check_disc_image(image, sha_setup(folder / "disc", disc));
        EXPECT_TRUE(result.verified) << mr::utf16_to_utf8(result.text);
        const std::string manifest = mr::test::read_file_bytes(folder / "disc" / "disc_manifest.txt");
        const std::string sig = mr::utf16_to_utf8(mr::image_signature(mr::from_fs_path(image)));
        // C3 89 and C3 A9 are the UTF-8 bytes of the two accented letters, so the path must come
        // through the conversion without replacement characters.
        EXPECT_NE(sig.find("Disc \xC3\x89t\xC3\xA9"), std::string::npos);
        EXPECT_EQ(mr::test::read_file_bytes(folder / "disc" / "SLUS_907.41"), "abc");
        // The manifest's first line, up to the first CR LF, must be "verified " followed by
        // exactly the signature that a fresh call gives for the same image.
        EXPECT_EQ(manifest.substr(0, manifest.find("\r\n")), "verified " + sig);
        EXPECT_NE(sig.find(" | "), std::string::npos);
        // The CR LF on both sides makes the search match a whole line of the form name, size,
        // digest, not just a part of a longer one.
        EXPECT_NE(manifest.find("\r\nSLUS_907.41 3 " + std::string(kAbcSha256) + "\r\n"), std::string::npos);
        // A row without a reference digest records the SHA-256 of what was copied.
        EXPECT_NE(manifest.find("\r\nCDA.PAK 1001 " + sha256_hex(std::string(1001, 'x')) + "\r\n"),
                  std::string::npos);
    }
}

// The real disc is over 2 GiB (a raw copy even more): files far into the image must be read. The
// last file is moved past 4 GiB in a sparse image file.
TEST(DiscCheckWithSha256, ReadsFilesPastFourGibibytes) {
    for (auto [size, offset] : {std::pair{2048u, 0u}, {2352u, 24u}}) {
        TempDir dir("far_disc");
        ShaDisc disc(size, offset);
        auto iso = mr::test::build_iso_image(disc.spec);
        // In 2048-byte sectors this is byte 4,697,620,480. An offset kept in 32 bits would wrap to
        // 402,653,184 and read the wrong place, although the sector number itself fits easily.
        const std::uint32_t far_sector = 0x230000;  // 4.4 GiB in, 5.2 GB with raw sectors
        const std::uint64_t record = iso.root_record_offset("MV5.PSS;1");
        // An ISO 9660 directory record holds the file's start sector twice: little-endian in bytes
        // 2 to 5 and big-endian in bytes 6 to 9. For 0x230000 the byte 0x23 lands at record + 4
        // and record + 7. Both copies are changed so that they agree whichever one a reader uses.
        for (int i = 0; i < 4; ++i) {
            iso.bytes[record + 2 + i] = static_cast<unsigned char>(far_sector >> (8 * i));
            iso.bytes[record + 9 - i] = static_cast<unsigned char>(far_sector >> (8 * i));
        }
        const fs::path image = dir / "far.iso";
        write_bytes(image, iso.bytes);
        const std::vector<unsigned char>& data = disc.spec.files.back().data;
        {
            // Opening for both reading and writing keeps the image just written; writing alone
            // would truncate it. The surrounding block closes the stream before the size is taken
            // and the check opens the image.
            std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
            // The 9001 bytes take five sectors. The last one carries 809 bytes and stays zero
            // after them.
            for (std::size_t done = 0, s = 0; done < data.size(); done += 2048, ++s) {
                std::vector<unsigned char> sector(2048, 0);
                std::copy(data.begin() + done, data.begin() + std::min(done + 2048, data.size()),
                          sector.begin());
                // The position is worked out anew for each sector, because in a raw image the data
                // parts lie 2352 bytes apart, not 2048. The first write past the old end extends
                // the file.
                out.seekp(static_cast<std::streamoff>(iso.offset_of(far_sector + std::uint32_t(s), 0)));
                out.write(reinterpret_cast<const char*>(sector.data()), 2048);
            }
            ASSERT_TRUE(out.good());
        }
        // Guards the test itself: if the image stayed below 4 GiB, the checks after this would
        // pass without trying large offsets.
        ASSERT_GT(fs::file_size(image), 0x100000000ull);
        const auto result = mr::check_disc_image(image, sha_setup(dir / "disc", disc));
        EXPECT_TRUE(result.verified) << size << ": " << mr::utf16_to_utf8(result.text);
        EXPECT_EQ(mr::test::read_file_bytes(dir / "disc" / "MV5.PSS"), std::string(data.begin(), data.end()));
    }
}

// The signature that tells a checked image from a changed one holds the whole size, past 4 GiB too.
TEST(ImageSignature, HoldsTheWholeSizeAndTheWriteTime) {
    TempDir dir("signature");
    const fs::path image = dir / "disc.iso";
    const std::wstring path = image.wstring();
    // The temporary stream closes at the end of this statement, so the file is no longer open when
    // it is resized.
    std::ofstream{image}.put('x');
    // Both sizes have the same low 32 bits, 5. A signature built from the low half alone would
    // match in the first round and fail in the second.
    for (const std::uint64_t size : {std::uint64_t{5}, (std::uint64_t{1} << 32) + 5}) {
        SCOPED_TRACE(size);
        fs::resize_file(image, size);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // Read after the resize, since that can change the write time. Windows gives the time as
        // two 32-bit halves, which are joined below into one 64-bit value.
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        const std::uint64_t time =
            (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(mr::image_signature(path), mr::format_image_signature(path, size, time));
    }
}

TEST(DiscCheckWithSha256, AlteredBootFileDiffers) {
    TempDir dir("sha_alter");
    ShaDisc disc(2048, 0);
    // `files[1]` is the boot file, so "abc" becomes "aBc". The size stays 3 and the table keeps
    // the old digest, which leaves the digest as the only thing that can reveal the change.
    disc.spec.files[1].data[1] = 'B';
    write_bytes(dir / "x.iso", mr::test::build_iso_image(disc.spec).bytes);
    const auto result = mr::check_disc_image(dir / "x.iso", sha_setup(dir / "disc", disc));
    EXPECT_FALSE(result.verified);
    EXPECT_EQ(
        result.text,
        L"This copy of the disc does not match the retail release (SLUS_907.41 differs).\r\nModified or "
        L"damaged images are not supported. Please make a fresh copy of your disc.");
    // A refused file must not leave its partly named copy in the data folder.
    EXPECT_FALSE(fs::exists(dir / "disc" / "SLUS_907.41.part"));
}

// ---- the stand-in game ----

fs::path test_bin_folder() {
    wchar_t buf[MAX_PATH];
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return fs::path(buf).parent_path();
}

class EnvVar {
public:
    EnvVar(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
    // A null value deletes the variable, so later tests start without it. An earlier value of the
    // same name is not brought back.
    ~EnvVar() { SetEnvironmentVariableW(name_, nullptr); }

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const wchar_t* name_;
};

struct GameFolder {
    TempDir dir{"game"};
    mr::GameRunPlaces places;
    // Tests that look for the process by name afterwards pass a name of their own, so another
    // test's mr_view.exe cannot be mistaken for it.
    GameFolder(const wchar_t* exe_name = L"mr_view.exe") {
        fs::copy_file(test_bin_folder() / "mr_standin_game.exe", dir / exe_name);
        fs::create_directories(dir / "logs");
        places.exe_folder = mr::from_fs_path(dir.path());
        places.game_data_folder = mr::from_fs_path(dir / "data dir" / "disc");
        places.launcher_ini = mr::from_fs_path(dir / "data dir" / "launcher.ini");
        places.volume = 40;
    }
    // Only builds a path from the current time; the log file itself comes into being when the game
    // is run.
    std::wstring new_log() const {
        return mr::from_fs_path(dir / "logs" / mr::session_log_name(mr::file_timestamp()));
    }
};

TEST(GameRunner, BothStreamsLandInOneSessionLog) {
    GameFolder game;
    const std::wstring log = game.new_log();
    const auto result = mr::run_game_process(log, game.places);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 0u);
    const auto logs = mr::session_logs(game.dir / "logs");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(mr::from_fs_path(logs[0]), log);
    const std::string text = mr::test::read_file_bytes(logs[0]);
    EXPECT_NE(text.find("game: standin started with 6 arguments: [" +
                        mr::utf16_to_utf8(game.places.game_data_folder) +
                        "] [--game] [--volume] [40] [--volume-file] [" +
                        mr::utf16_to_utf8(game.places.launcher_ini) + "]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("standin: a line on standard error"), std::string::npos) << text;
    EXPECT_NE(text.find("session 10:00:00: title"), std::string::npos) << text;
    EXPECT_EQ(mr::last_session_line(logs[0]), "session 10:00:00: title");
}

TEST(GameRunner, TwelveLogsLeaveElevenAfterAStart) {
    GameFolder game;
    for (int i = 0; i < 12; ++i) {
        // Days 1 to 9 get a leading zero, so the names run from 2020-01-01 to 2020-01-12 and sort
        // by date as plain text.
        game.dir.write(
            "logs/session_2020-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "_00-00-00.log",
            "old");
    }
    // Rotation runs before the new log exists. It brings the 12 logs down to 10 by dropping
    // January 1 and 2, and the run then adds the eleventh.
    mr::rotate_session_logs(game.dir / "logs");
    const std::wstring log = game.new_log();
    ASSERT_TRUE(mr::run_game_process(log, game.places).started);
    const auto logs = mr::session_logs(game.dir / "logs");
    ASSERT_EQ(logs.size(), 11u);
    EXPECT_EQ(logs.front().filename(), "session_2020-01-03_00-00-00.log");
    EXPECT_EQ(mr::from_fs_path(logs.back()), log);
}

TEST(GameRunner, ExitCodeZeroWithAGrownCrashLogIsACrash) {
    GameFolder game;
    game.dir.write("mr_view_crash.log", "crash: an older crash\n");
    // Taken after the older crash was written and before the run, so only what this run appends
    // counts as a crash.
    const auto at_start = mr::crash_log_size(game.dir.path());
    EnvVar crash(L"MR_STANDIN_CRASH", L"1");
    const auto result = mr::run_game_process(game.new_log(), game.places);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_TRUE(mr::game_run_crashed(result.exit_code, at_start, mr::crash_log_size(game.dir.path())));
    EXPECT_EQ(mr::crash_status_text(result.exit_code),
              L"The game closed unexpectedly (exit code 0x00000000).");
}

TEST(GameRunner, AccessViolationExitCodeIsShownAsSuch) {
    GameFolder game;
    EnvVar exit_code(L"MR_STANDIN_EXIT", L"0xC0000005");
    const auto at_start = mr::crash_log_size(game.dir.path());
    const auto result = mr::run_game_process(game.new_log(), game.places);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 0xC0000005u);
    EXPECT_TRUE(mr::game_run_crashed(result.exit_code, at_start, mr::crash_log_size(game.dir.path())));
    EXPECT_EQ(mr::crash_status_text(result.exit_code),
              L"The game closed unexpectedly (exit code 0xC0000005).");
}

TEST(GameRunner, CleanEndIsNoCrashAndMissingGameDoesNotStart) {
    GameFolder game;
    const auto result = mr::run_game_process(game.new_log(), game.places);
    // No crash log was ever written here, so the size at the start is 0 and a log that is still
    // missing must not count as growth.
    EXPECT_FALSE(mr::game_run_crashed(result.exit_code, 0, mr::crash_log_size(game.dir.path())));

    TempDir empty("nogame");
    mr::GameRunPlaces places = game.places;
    places.exe_folder = mr::from_fs_path(empty.path());
    const auto none = mr::run_game_process(mr::from_fs_path(empty / "session_x.log"), places);
    EXPECT_FALSE(none.started);
    // A run that did not start still carries an exit code, and it differs from the 0 of a clean
    // end.
    EXPECT_EQ(none.exit_code, 0xFFFFFFFFu);
}

// Looks through all processes of the machine by file name, ignoring case, so the answer is only
// meaningful for a name no other program uses. A failed snapshot gives false.
bool process_running(const wchar_t* exe_name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    // Windows requires the structure's size to be filled in; without it Process32FirstW fails and
    // the loop never runs.
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        if (_wcsicmp(entry.szExeFile, exe_name) == 0) found = true;
    }
    CloseHandle(snap);
    return found;
}

TEST(GameBuildText, ReadsTheVersionLine) {
    GameFolder game;
    const auto start = std::chrono::steady_clock::now();
    const std::string text = mr::game_build_text(
        L"\"" + game.places.exe_folder + L"\\mr_view.exe\" --version", game.places.exe_folder);
    EXPECT_EQ(text,
              "mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel Morvex Ridge Reworked (native PC port) - "
              "production build (developer tools not compiled in)");
    // Stays below the 4.5 seconds that the hanging game takes at least, so a query that sits out
    // its limit although the game has ended would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(mr::game_build_text(L"\"" + game.places.exe_folder + L"\\missing.exe\" --version",
                                  game.places.exe_folder),
              "");
}

TEST(GameBuildText, AGameThatNeverEndsIsEndedAfterTheLimit) {
    GameFolder game(L"mr_view_hang.exe");
    EnvVar hang(L"MR_STANDIN_HANG", L"1");
    const auto start = std::chrono::steady_clock::now();
    const std::string text = mr::game_build_text(
        L"\"" + game.places.exe_folder + L"\\mr_view_hang.exe\" --version", game.places.exe_folder);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(text.substr(0, 21), "mr_view 1.0.1-rc6.11 ");
    // The lower bound shows that the game was really given its time; the upper one leaves room for
    // ending it.
    EXPECT_GE(took, std::chrono::milliseconds(4500));
    EXPECT_LT(took, std::chrono::milliseconds(7500));
    EXPECT_FALSE(process_running(L"mr_view_hang.exe"));
}

// A program that floods its output gives its first line only, cut at a sane length; the query
// ends within its limit and the program with it.
TEST(GameBuildText, AFloodingGameGivesItsFirstLineOnly) {
    struct Case {
        const wchar_t* flood;
        std::string want;
    };
    const Case cases[] = {
        {L"lines",
         "mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel Morvex Ridge Reworked (native PC port) - "
         "production build (developer tools not compiled in)"},
        {L"long", std::string(mr::kGameBuildTextMax, 'x')},
    };
    // With "lines" the version line comes first and must be cut at its line break. With "long" no
    // line break ever comes, so only the length limit can end the text.
    for (const Case& c : cases) {
        GameFolder game(L"mr_view_flood.exe");
        EnvVar flood(L"MR_STANDIN_FLOOD", c.flood);
        const auto start = std::chrono::steady_clock::now();
        const std::string text = mr::game_build_text(
            L"\"" + game.places.exe_folder + L"\\mr_view_flood.exe\" --version", game.places.exe_folder);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(text, c.want);
        EXPECT_LT(took, std::chrono::milliseconds(7500));  // the limit, and the end of the program
        EXPECT_FALSE(process_running(L"mr_view_flood.exe"));
    }
}

TEST(BugReport, WritesTheReportWithTheGameBuild) {
    GameFolder game;
    game.dir.write("logs/session_2026-01-01_10-00-00.log", "session 10:00:01: logos\n");
    // In order: the game's folder, which is asked for its version, the folder with the session
    // logs, and the folder the report goes to.
    mr::BugReportPlaces places{game.places.exe_folder, mr::from_fs_path(game.dir / "logs"),
                               mr::from_fs_path(game.dir / "Bug Reports")};
    fs::create_directories(game.dir / "Bug Reports");
    // The image is passed with its full path, while the Disc line checked below shows only the
    // file name.
    const auto outcome = mr::write_bug_report("the game closed unexpectedly (exit code 0xC0000005)", places,
                                              true, L"C:\\images\\disc.iso", false);
    ASSERT_TRUE(outcome.written) << mr::utf16_to_utf8(outcome.status_text);
    const std::string name = mr::utf16_to_utf8(mr::from_fs_path(mr::to_fs_path(outcome.path).filename()));
    EXPECT_EQ(name.substr(0, 10), "BugReport_");
    EXPECT_EQ(outcome.status_text, mr::bug_report_written_text(mr::utf8_to_utf16(name)));
    const std::string text = mr::test::read_file_bytes(mr::to_fs_path(outcome.path));
    EXPECT_NE(text.find("\r\nGame build: mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel"), std::string::npos);
    EXPECT_NE(text.find("\r\nSystem: Windows "), std::string::npos);
    EXPECT_NE(text.find("\r\nDisc: verified US retail disc (SLUS-90741), image file name: disc.iso\r\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("Last game session: session_2026-01-01_10-00-00.log\r\nLast known game position: session "
                  "10:00:01: logos\r\n"),
        std::string::npos);
}

TEST(BugReport, AFailingWriteIsReportedAsAFailure) {
    GameFolder game;
    game.dir.write("not a folder", "x");
    // A plain file stands where a parent folder is needed, so the report's folder cannot be
    // created, whatever rights the test runs with.
    mr::BugReportPlaces places{game.places.exe_folder, mr::from_fs_path(game.dir / "logs"),
                               mr::from_fs_path(game.dir / "not a folder" / "Bug Reports")};
    const auto outcome = mr::write_bug_report("reason", places, false, L"", false);
    EXPECT_FALSE(outcome.written);
    const std::wstring name = mr::to_fs_path(outcome.path).filename().wstring();
    // The Windows error number is left open: the text is compared up to it, and then only the
    // closing full stop. The path is filled in on failure too, since the message names the file.
    const std::wstring start = L"The bug report could not be written (" + name + L", Windows error ";
    EXPECT_EQ(outcome.status_text.substr(0, start.size()), start);
    EXPECT_EQ(name.substr(0, 10), L"BugReport_");
    EXPECT_EQ(outcome.status_text.back(), L'.');
    EXPECT_FALSE(fs::exists(mr::to_fs_path(outcome.path)));
}

// The text depends on the machine, so the test can only ask that there is some.
TEST(DisplayAdapters, GivesSomeText) { EXPECT_FALSE(mr::display_adapters_text().empty()); }

// Starts the stand-in game of `game` on its own, as a player starts mr_view.exe.
bool start_game(const GameFolder& game, PROCESS_INFORMATION& pi) {
    std::wstring command = L"\"" + game.places.exe_folder + L"\\mr_view.exe\" x --game";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          game.places.exe_folder.c_str(), &si, &pi) != 0;
}

TEST(CloseGameProcesses, AGameWithAWindowIsAskedToCloseAndEnds) {
    GameFolder game;
    EnvVar window(L"MR_STANDIN_WINDOW", L"1");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(start_game(game, pi));
    // Its own window, once it is there. The process can own other hidden windows (the input method's)
    // before its own exists; a close request sent then would miss the window that ends it.
    struct Search {
        DWORD pid;
        bool found;
    } search{pi.dwProcessId, false};
    // Looks up to 200 times with 50 ms between, about 10 seconds in all, and stops as soon as the
    // window is there.
    for (int i = 0; i < 200 && !search.found; ++i) {
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                wchar_t class_name[32] = {};
                GetClassNameW(w, class_name, 32);
                if (owner == s->pid && std::wstring(class_name) == L"MrStandinGame") s->found = true;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(50);
    }
    EXPECT_TRUE(search.found);
    EXPECT_TRUE(mr::close_game_processes({pi.dwProcessId}, 10000));
    // A wait of 0 ms only asks for the current state, so the game must already have ended when the
    // call returned.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "the game ended on the close request";
    // Matters when a check above failed and the game still runs: it must not outlive the test.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(CloseGameProcesses, EmptyGoneAndWindowlessProcesses) {
    EXPECT_TRUE(mr::close_game_processes({}, 15000));
    // An id that belongs to no process counts as closed, just like an empty list.
    EXPECT_TRUE(mr::close_game_processes({0xFFFFFFF0u}, 1000));

    GameFolder game;
    EnvVar hang(L"MR_STANDIN_HANG", L"1");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(start_game(game, pi));
    // No window takes the close request: the wait runs out.
    EXPECT_FALSE(mr::close_game_processes({pi.dwProcessId}, 300));
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    // The same id now counts as closed. `pi.hProcess` is still open here, which keeps Windows from
    // giving the id to a new process, so the handles are closed only afterwards.
    EXPECT_TRUE(mr::close_game_processes({pi.dwProcessId}, 300));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
