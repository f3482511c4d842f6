// Writes the seed corpus of every fuzz target with the shared fixture builders:
//   mr_fuzz_seeds <folder>    writes <folder>/<target>/<seed> (the committed tests/fuzz/corpus)
// Each seed is an input in its target's own layout (see the target's header comment).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/frontend/randomizer_settings.hpp"
#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/pc/display_settings.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/gs_memory.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/stage_scripts.hpp"
#include "tests/fuzz/front_end_fixtures.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/stage_fixtures.hpp"
#include "tests/support/animation_builder.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/builder_stage.hpp"
#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/iso_builder.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/pss_builder.hpp"
#include "tests/support/release_site_builder.hpp"
#include "tests/support/save_file_builder.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/ui_data_builder.hpp"
#include "tests/support/stage_ai_data_builder.hpp"
#include "tests/support/stage_route_builder.hpp"
#include "tests/support/unit_list_builder.hpp"
#include "tests/support/unit_world_builder.hpp"
#include "tests/support/vif_stream_builder.hpp"
#include "tests/support/vu1_assembler.hpp"
#include "tests/support/zip_builder.hpp"
#include "update/install_journal.hpp"
#include "updater/updater_request.hpp"
#include "update/stage_digests.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using mr::test::append_le16;
using mr::test::append_le32;

// main sets this once, before it calls the first seed function. Until then it is empty, and seed()
// would build paths relative to the working directory.
fs::path g_root;

// Writes one input to <g_root>/<target>/<name>, making the target's folder if it is not there yet.
// The name has to be unique within its target, since two seeds of one name go to the same path.
// Nothing here removes older files, so a renamed seed leaves its former file in the corpus.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    mr::fuzz::write_file(dir / name, bytes);
}

// The text goes in byte for byte, with no NUL added at the end. A plain literal converted to a
// view ends at its first NUL, so a caller whose input holds a zero byte passes a std::string built
// with an explicit length.
void seed(const std::string& target, const std::string& name, std::string_view text) {
    seed(target, name, Bytes(text.begin(), text.end()));
}

// Filler bytes that come out the same on each run, so that the committed corpus does not change
// when it is written again. As 31 * 256 is a multiple of 256, the product alone would repeat each
// 256 bytes; the i >> 7 term makes neighbouring stretches differ. With salt 1, byte 0 is 1, byte 1
// is 32 and byte 128 is 3969 ^ 1 = 3968, kept as 0x80. Different salts keep two blocks of one seed
// apart.
Bytes pattern(std::size_t size, unsigned salt) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + salt) ^ (i >> 7));
    return b;
}

// The three executables differ in what their program headers ask for: one segment, two segments
// with a zero-filled tail, and a segment that is not the first header.
void boot_elf_seeds() {
    using mr::test::BootElfBuilder;
    seed("boot_elf", "one_segment", BootElfBuilder::bare().add_load(0x100000, pattern(256, 1)).build());
    // The first segment has 64 bytes of data for 4,096 bytes of memory, so the rest is for the
    // loader to clear. The second ends at 0x1FFFF00 + 0x100 = 0x2000000, exactly the end of the 32
    // MB of EE memory, which makes it a check on the upper bound.
    seed("boot_elf", "zero_fill_and_two_segments",
         BootElfBuilder::bare()
             .add_load(0x100000, pattern(64, 2), 4096)
             .add_load(0x1FFFF00, pattern(256, 3))
             .build());
    // A header that is not a load stands before the one that is, so a reader has to step over it
    // to find the segment.
    seed("boot_elf", "other_header_first",
         BootElfBuilder::bare().add_header({4, 0, 0, 0, 0}).add_load(0x200000, pattern(128, 4)).build());
}

// Archive length, archive, then the executable from the table on.
Bytes cda_input(const mr::test::CdaArchiveBuilder& archive, mr::test::BootElfBuilder elf) {
    // The builder came in by value, so the rows go into a local copy and the caller's builder
    // stays as it was.
    archive.add_rows_to(elf);
    const Bytes exe = elf.build();
    Bytes input;
    // The length in front is what lets a reader tell where the archive ends and the executable's
    // bytes begin, since the two follow each other without a mark.
    append_le32(input, static_cast<std::uint32_t>(archive.bytes().size()));
    input.insert(input.end(), archive.bytes().begin(), archive.bytes().end());
    // The bytes before the table are left out of the input. The built executable has to be at
    // least kTableOffset bytes long, or this range would start past its end.
    input.insert(input.end(), exe.begin() + mr::CdaArchive::kTableOffset, exe.end());
    return input;
}

// Two archives: one of plain files under different kinds of name, one in which a name is not
// unique.
void cda_archive_seeds() {
    // The names use both a slash and a backslash as the folder separator, and the last file has no
    // bytes, so its row has a size of 0.
    mr::test::CdaArchiveBuilder archive;
    archive.add("DATA/MENU.TIB", pattern(300, 5))
        .add("SND\\VOICE.BD", pattern(1000, 6))
        .add("EMPTY.BIN", Bytes{});
    seed("cda_archive", "three_files", cda_input(archive, mr::test::BootElfBuilder()));
    // The two files share a name but not a length or contents, 40 bytes against 50, so it shows
    // which of them a lookup by name returned.
    mr::test::CdaArchiveBuilder twice;
    twice.add("SAME.BIN", pattern(40, 7)).add("SAME.BIN", pattern(50, 8));
    seed("cda_archive", "name_twice", cda_input(twice, mr::test::BootElfBuilder()));
}

// Builds the same small disc in three sector layouts, then a disc that boots something else. The
// three share their files, so a difference in how they are read comes from the layout alone.
void disc_image_seeds() {
    // 300 bytes fit in one sector, while the 5,000 bytes of the data file take three of 2,048, the
    // last one only partly filled. That covers a read across sector borders and one that stops
    // inside a sector.
    const std::vector<unsigned char> boot(300, 0x42);
    std::vector<unsigned char> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    // The boot line names the executable with the ";1" version suffix that the image's own file
    // names carry. It has to agree with the second file of the spec below, or the disc would name
    // a file it does not hold.
    const std::string cnf = "BOOT2 = cdrom0:\\SLUS_907.41;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
    struct Layout {
        const char* name;
        std::uint32_t sector_size, data_offset;
    };
    // A raw sector is 2,352 bytes, of which 2,048 are file data. That data starts after 16 bytes
    // of sync and header in mode 1, and after 24 in mode 2, where a subheader of 8 bytes comes in
    // between.
    for (const Layout& layout :
         {Layout{"plain", 2048, 0}, Layout{"raw_mode1", 2352, 16}, Layout{"raw_mode2", 2352, 24}}) {
        mr::test::IsoSpec spec;
        spec.sector_size = layout.sector_size;
        spec.data_offset = layout.data_offset;
        spec.files = {
            {"SYSTEM.CNF;1", {cnf.begin(), cnf.end()}}, {"SLUS_907.41;1", boot}, {"DATA.BIN;1", data}};
        const auto image = mr::test::build_iso_image(spec).bytes;
        seed("disc_image", layout.name, Bytes(image.begin(), image.end()));
    }
    // This disc has a well-formed SYSTEM.CNF, but the executable it names is a different one and
    // is not in the image. The spec keeps its default sector layout.
    mr::test::IsoSpec other;
    const std::string other_cnf = "BOOT2 = cdrom0:\\SLES_123.45;1\n";
    other.files = {{"SYSTEM.CNF;1", {other_cnf.begin(), other_cnf.end()}}};
    const auto image = mr::test::build_iso_image(other).bytes;
    seed("disc_image", "other_game", Bytes(image.begin(), image.end()));
}

// Two zip files of a release, one with its files at the root and one with them under a single top
// folder. The number at the end of each member is the zip compression method: 8 for deflate, 0 for
// stored.
void release_archive_seeds() {
    using mr::test::ZipMember;
    // The run of 3,000 equal letters goes to the deflated member, so its packed size is far from
    // its unpacked size, while the two stored members have equal sizes.
    const std::vector<ZipMember> flat = {{"mr_view.exe", "MZ game " + std::string(3000, 'g'), 8},
                                         {"MorvexRidgeLauncher.exe", "MZ launcher", 0},
                                         {"VERSION.txt", "Morvex Ridge\r\nVersion: v1.0.2\r\n", 0}};
    seed("release_archive", "flat", mr::test::build_zip(flat));
    // The first member is the folder itself: a name that ends in a slash, without data. A reader
    // that treats each member as a file would trip over it.
    const std::vector<ZipMember> folder = {
        {"MorvexRidge-1.0.2/", "", 0},
        {"MorvexRidge-1.0.2/mr_view.exe", "MZ game", 0},
        {"MorvexRidge-1.0.2/MorvexRidgeLauncher.exe", "MZ launcher " + std::string(500, 'l'), 8},
        {"MorvexRidge-1.0.2/notes.md", "# Notes\n", 8}};
    seed("release_archive", "top_folder", mr::test::build_zip(folder));
}

// One text packed in the three block types of deflate: stored, fixed codes and dynamic codes.
void inflate_seeds() {
    // The repeated words and the 200 equal letters give an encoder earlier text to refer back to.
    // The whole comes to 76 + 200 + 8 = 284 characters.
    const std::string text = "Morvex Ridge release notes: squads, routes, routes, routes and more routes. " +
                             std::string(200, 'z') + " the end";
    // The layout is a u16 size, a u8 prefix and the packed stream. The size counts the prefix as
    // well as the text, so the fixed seed, with a prefix of 3, says 287 where the other two say
    // 284.
    const auto add = [&](const char* name, const Bytes& stream, std::uint8_t prefix) {
        Bytes input;
        append_le16(input, static_cast<std::uint16_t>(text.size() + prefix));
        input.push_back(prefix);
        input.insert(input.end(), stream.begin(), stream.end());
        seed("inflate", name, input);
    };
    add("stored", mr::test::deflate_stored(text, 100), 0);
    add("fixed", mr::test::deflate_fixed(text), 3);
    add("dynamic", mr::test::deflate_dynamic(text, 128), 0);
}

// Three documents for the parser: a realistic release list, one array with the value kinds side by
// side, and an object that names a key twice.
void json_seeds() {
    seed("json", "release_list",
         R"({"releases":[{"version":"1.0.2","url":"https://example.invalid/MorvexRidge-1.0.2.zip",)"
         R"("sha256":"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff","size":1048576,)"
         R"("notes":"Fixes \"squad\" routes\n\u00e9\ud83d\ude00"}],"channel":"stable"})");
    // 12345678901234567890 is above the largest signed 64-bit number, about 9.22e18, but below the
    // unsigned limit, about 1.84e19. -0 and 1.5e-3 cover the sign and the exponent, and empty
    // containers stand beside nested ones.
    seed("json", "values",
         R"([null, true, false, -0, 1.5e-3, 12345678901234567890, "", {}, [], {"a":{"b":[1,2]}}])");
    // The key k comes twice with different values, and a line end follows the closing brace, so
    // white space after the document is covered too.
    seed("json", "duplicates", "{\"k\": 1, \"k\": 2}\r\n");
}

// Site answers made of three releases: a stable one with two assets, a preview and a draft. Of the
// two flags in each, the first is set only for the preview and the second only for the draft.
void release_list_seeds() {
    using mr::test::SiteAsset;
    using mr::test::SiteRelease;
    // These are digests of short words, not of files, so they have the right form but match no
    // real asset.
    const std::string sums_digest = "sha256:" + mr::test::reference_sha256("sums");
    const std::string zip_digest = "sha256:" + mr::test::reference_sha256("zip");
    SiteRelease stable{
        "v1.0.2",
        "1.0.2",
        "http://127.0.0.1:1/r/1.0.2",
        false,
        false,
        {SiteAsset{mr::test::archive_name("1.0.2"), "http://127.0.0.1:1/a.zip", zip_digest, "1048576"},
         SiteAsset{"SHA256SUMS.txt", "http://127.0.0.1:1/s.txt", sums_digest, "120"}}};
    // The preview's asset has an empty digest, and its size is written as 1e3 instead of plain
    // digits, so both a missing digest and an exponent reach the reader.
    SiteRelease preview{
        "v1.0.3-rc2.4",
        "RC2 Build 4",
        "http://127.0.0.1:1/r/rc2",
        true,
        false,
        {SiteAsset{mr::test::archive_name("1.0.3-rc2.4"), "http://127.0.0.1:1/b.zip", "", "1e3"}}};
    // A draft with no page address and no assets. Its version, 2.0.0, is the highest of the three,
    // so neither the order of the list nor the version alone should lead a reader to it.
    SiteRelease draft{"v2.0.0", "2.0.0", "", false, true, {}};
    seed("release_list", "stable_and_preview", mr::test::release_list_json({stable, preview}));
    // The draft stands first, so taking the first entry without looking at its flags would pick it
    // over the stable release.
    seed("release_list", "draft_first", mr::test::release_list_json({draft, stable}));
    seed("release_list", "empty", std::string_view("[]"));
}

// Inputs of a file name to look for and a checksum list to look in. The name is written at the end
// of a list line as well, so the digest beside it can be found.
void sha256sums_seeds() {
    const std::string name = mr::test::archive_name("1.0.2");
    const std::string digest = mr::test::reference_sha256("archive");
    // The name's length goes into a single byte ahead of the name, so a name may have at most 255
    // characters; a longer one would wrap and shift the border between name and list.
    auto input = [&](const std::string& asset, const std::string& list) {
        std::string text(1, static_cast<char>(asset.size()));
        return text + asset + list;
    };
    // The wanted file is on the second line, after one for another file. The lines use the two
    // separators of the sha256sum tool, two blanks for text and a blank with an asterisk for
    // binary, and they end differently, one in LF and one in CRLF.
    seed(
        "sha256sums", "two_lines",
        input(name, mr::test::reference_sha256("other") + "  VERSION.txt\n" + digest + " *" + name + "\r\n"));
    // The digest mixes upper and lower case hex digits, a tab parts it from the name, and a blank
    // and a tab follow the name before the line ends.
    seed("sha256sums", "tab_and_upper_case",
         input(name, "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef\t" + name + " \t\n"));
}

// The game's own formatter writes this text, so the seed follows the current format when it is
// written again. The names are in byte order, capitals before lower case.
void stage_digests_seeds() {
    mr::update::StageDigests digests = {{"MorvexRidgeLauncher.exe", mr::test::reference_sha256("launcher")},
                                        {"README.txt", mr::test::reference_sha256("read me")},
                                        {"mr_view.exe", mr::test::reference_sha256("game")}};
    seed("stage_digests", "three_files", mr::update::format_stage_digests(digests));
}

// One journal written at two moments of an update. The object is changed between the two calls, so
// the order of the lines matters: the first seed has to be written before the install fields are
// set.
void install_journal_seeds() {
    mr::update::InstallJournal journal;
    journal.backup = "1.0.1-rc6.11_2026-01-02_03-04-05";
    // The middle field of each file, its old digest, is empty here and is filled in further down
    // for the files that were there before.
    journal.files = {{"README.txt", "", mr::test::reference_sha256("new read me")},
                     {"new.dll", "", mr::test::reference_sha256("added")},
                     {"MorvexRidgeLauncher.exe", "", mr::test::reference_sha256("new launcher")}};
    seed("install_journal", "backup_phase", mr::update::format_install_journal(journal));
    journal.installing = true;
    // Two of the three files count as installed, so the journal shows an install stopped between
    // its second and third file.
    journal.installed = 2;
    // Files 0 and 2 get the digest of what they replace. File 1, the new DLL, keeps an empty one,
    // as nothing stood in its place before.
    journal.files[0].old_digest = mr::test::reference_sha256("old read me");
    journal.files[2].old_digest = mr::test::reference_sha256("old launcher");
    seed("install_journal", "install_phase", mr::update::format_install_journal(journal));
}

// Sound banks with their effect table: one with two samples, and one whose split names no sample.
void sound_bank_seeds() {
    using mr::test::IecsBankBuilder;
    // Both lengths come first as u16, then the header, the body and the effect table, which takes
    // the rest without a length of its own. The header and the body must each stay below 65,536
    // bytes, or the written length would wrap.
    auto input = [](const IecsBankBuilder& bank, const Bytes& table) {
        const Bytes hd = bank.hd();
        Bytes in;
        append_le16(in, static_cast<std::uint16_t>(hd.size()));
        append_le16(in, static_cast<std::uint16_t>(bank.bd().size()));
        in.insert(in.end(), hd.begin(), hd.end());
        in.insert(in.end(), bank.bd().begin(), bank.bd().end());
        in.insert(in.end(), table.begin(), table.end());
        return in;
    };
    // add_sample gives back the number that a split then refers to, so each sample is added before
    // its split. The two splits run from 0 to 63 and from 64 to 127 and meet without a gap or an
    // overlap.
    IecsBankBuilder one;
    const int looped = one.add_sample({mr::test::adpcm_constant_blocks(4, 3, 9, 0x03), 22050, 60, 100, {}});
    one.add_split({0, 63, 127, 0, looped});
    const int plain = one.add_sample({mr::test::adpcm_constant_blocks(3, 0xF, 12, 0x01), 48000, 72, 127, {}});
    one.add_split({64, 127, 90, -2, plain});
    seed("sound_bank", "two_splits",
         input(one, mr::test::effect_table({{60, 0, 10, 100, 1}, {70, 1, 0, 0, 5}})));
    IecsBankBuilder absent;
    // The last value of a split is the sample's number, as in the bank above; -1 leaves this one
    // without a sample, and the bank has none at all.
    absent.add_split({0, 127, 127, 0, -1});
    seed("sound_bank", "absent_sample_and_short_table", input(absent, mr::test::effect_table({{60}}, 4)));
}

// Sound directories in which the count, the records and the archive either agree or contradict
// each other.
void sound_directory_seeds() {
    using mr::test::SoundArchiveBuilder;
    // Two lists are made from the same entries, each with its u16 length in front, and the archive
    // bytes follow to the end of the input. The optional count goes to the first list only, which
    // lets a seed state a number of entries that its records do not back up.
    auto input = [](const SoundArchiveBuilder& sounds, std::optional<std::uint32_t> count = std::nullopt) {
        const Bytes vcinfo = mr::test::vcinfo_file(sounds.entries(), count);
        const Bytes records = mr::test::sound_records(sounds.entries());
        Bytes in;
        append_le16(in, static_cast<std::uint16_t>(vcinfo.size()));
        append_le16(in, static_cast<std::uint16_t>(records.size()));
        in.insert(in.end(), vcinfo.begin(), vcinfo.end());
        in.insert(in.end(), records.begin(), records.end());
        in.insert(in.end(), sounds.archive().begin(), sounds.archive().end());
        return in;
    };
    SoundArchiveBuilder sounds;
    // The first and the last entry share a name but hold different data, so a search by name has
    // two candidates.
    sounds.add("BGM01", mr::test::stream_entry(48000, 2, 512, pattern(3000, 5)))
        .add("VOICE", pattern(700, 6), false)
        .add("BGM01", pattern(100, 7));
    seed("sound_directory", "three_entries_one_name_twice", input(sounds));
    SoundArchiveBuilder past_end;
    past_end.add("SHORT", pattern(300, 8)).add_raw({"FAR", "far.snd", 40, 2, 0, 0, 0, 0, 0, 0});
    seed("sound_directory", "entry_past_the_archive", input(past_end));
    // The directory says nine entries where only the three added above exist.
    seed("sound_directory", "count_above_records", input(sounds, 9));
}

// stream_mixer: flags, u32 rate, u32 interleave, u32 the header's body size, the body.
Bytes stream_mixer_input(std::uint8_t flags, std::uint32_t rate, std::uint32_t interleave, const Bytes& body,
                         std::optional<std::uint32_t> body_size = std::nullopt) {
    // Thirteen bytes of header come before the body: one of flags and three u32. Without a body
    // size of its own the header states the true length; a seed that passes one can make the
    // header disagree with the bytes that follow.
    Bytes input = {flags};
    append_le32(input, rate);
    append_le32(input, interleave);
    append_le32(input, body_size.value_or(static_cast<std::uint32_t>(body.size())));
    input.insert(input.end(), body.begin(), body.end());
    return input;
}

// In the flag byte, as these seeds use it, 0x01 loops, 0x02 means two channels, 0x04 and 0x08 are
// the fade and the pause, and the upper four bits are the channel. So 0x33 is a looped stereo
// stream on channel 3, and 0x0C a mono stream with both the fade and the pause.
void stream_mixer_seeds() {
    // One channel at 48 kHz: 4 rows of 512 bytes (two halves of different levels), played once.
    Bytes mono = mr::test::adpcm_constant_blocks(64, 2, 4);
    // A block is 16 bytes, so each half is 64 * 16 = 1,024 bytes and the joined body 2,048, which
    // makes the four rows of 512.
    const Bytes quiet = mr::test::adpcm_constant_blocks(64, 0xE, 6);
    mono.insert(mono.end(), quiet.begin(), quiet.end());
    seed("stream_mixer", "mono_48k_once", stream_mixer_input(0x00, 48000, 512, mono));
    // Two channels at 22,050 Hz, rows of 256 bytes a channel, looped, on channel 3.
    const Bytes stereo = mr::test::interleave_rows(
        {mr::test::adpcm_constant_blocks(64, 3, 2), mr::test::adpcm_constant_blocks(64, 0xC, 3)}, 256);
    seed("stream_mixer", "stereo_22k_loop", stream_mixer_input(0x33, 22050, 256, stereo));
    // Faded out after 10 ms, and paused for the next 10 ms, at the fastest rate the mixer plays.
    seed("stream_mixer", "mono_96k_fade_pause", stream_mixer_input(0x0C, 96000, 512, mono));
    // An interleave below a block (the whole body a row), a header that says less than the body, a
    // rate past the limit, and a header of three channels.
    seed("stream_mixer", "mono_whole_body_row", stream_mixer_input(0x00, 32000, 0, mono));
    // The stereo body is 2,048 bytes but the header states 1,000, which is not a whole number of
    // 256-byte rows either.
    seed("stream_mixer", "stereo_short_header", stream_mixer_input(0x02, 44100, 256, stereo, 1000));
    // One above the 96,000 that the fade seed uses, so the two lie on either side of the limit.
    seed("stream_mixer", "rate_past_limit", stream_mixer_input(0x00, 96001, 512, mono));
    // This header states a rate of 0, with the flags, interleave and body of the other mono seeds.
    seed("stream_mixer", "bad_header", stream_mixer_input(0x00, 0, 512, mono));
}

// Three entries that differ in how the header fits the data: in agreement, with a body size beyond
// the bytes present, and with a channel count other than one or two.
void stream_header_seeds() {
    seed("stream_header", "stereo", mr::test::stream_entry(48000, 2, 512, pattern(4096, 9)));
    // The header says 5,000 bytes of body where 600 follow.
    seed("stream_header", "body_size_past_entry",
         mr::test::stream_entry(22050, 1, 256, pattern(600, 10), 5000));
    seed("stream_header", "three_channels", mr::test::stream_entry(44100, 3, 256, pattern(512, 11)));
}

// Movie streams that mix video and sound units. The sound's own header comes once, at the start of
// the first sound unit, and later units go on with sample data only, so a reader has to carry its
// state from unit to unit.
void pss_movie_seeds() {
    using mr::test::PssBuilder;
    using mr::test::pss_pcm_blocks;
    using mr::test::pss_sound_header;
    // The left and the right channel hold opposite constant levels, so a swap or a mix of the two
    // shows in the first sample.
    const std::vector<std::int16_t> left(64, 1000);
    const std::vector<std::int16_t> right(64, -1000);
    Bytes stereo = pss_sound_header(1, 48000, 2, 64);
    const Bytes blocks = pss_pcm_blocks(left, right, 64);
    stereo.insert(stereo.end(), blocks.begin(), blocks.end());
    // The second sound unit has blocks and no header, and a video unit lies between it and the
    // first. This is the one stream of the three that is closed by end().
    seed("pss_movie", "stereo",
         PssBuilder().pack_mpeg2().video(pattern(40, 30)).sound(stereo).video(pattern(20, 31)).sound(blocks).end().bytes());
    // 48 samples of two bytes are 96 bytes, which fills three blocks of 32.
    Bytes mono = pss_sound_header(1, 22050, 1, 32, 16);
    const Bytes mono_blocks = pss_pcm_blocks(std::vector<std::int16_t>(48, 77), std::nullopt, 32);
    mono.insert(mono.end(), mono_blocks.begin(), mono_blocks.end());
    // Nine stray bytes come before the first pack header, so the reader has to search for its
    // start. The stream then changes from an MPEG-1 to an MPEG-2 pack header, and it stops without
    // an end mark.
    seed("pss_movie", "mono_mpeg1_junk",
         PssBuilder()
             .raw(pattern(9, 32))
             .pack_mpeg1()
             .video(pattern(12, 33), true)
             .pack_mpeg2(5)
             .sound(mono)
             .video(pattern(30, 34))
             .bytes());
    // The stream is cut short inside its last video unit, whose payload is 25 bytes, so the length
    // that the unit states reaches past the end of the data.
    seed("pss_movie", "cut_last_unit",
         PssBuilder().pack_mpeg2().video(pattern(25, 35)).sound(stereo).video(pattern(25, 36)).cut(7).bytes());
}

// Streams of VIF commands: one that loads and runs a program over unpacked data, one that sets the
// mask and mode registers, and one that runs for a long time.
void vif_stream_seeds() {
    using mr::test::VifFormat;
    using mr::test::VifStream;
    // A program that kicks the GIF packet the stream unpacked, then ends.
    mr::test::VuAssembler program;
    // vi1 is set to 16, the address where the stream below unpacks the packet, so the two numbers
    // have to change together. The pair after the one with the E bit still runs, which is why a
    // last NOP pair follows it.
    program.pair("NOP", "IADDIU vi1, vi0, 16")
        .pair("NOP", "XGKICK vi1")
        .pair("NOP[E]", "NOP")
        .pair("NOP", "NOP");
    // The tag's low word has a loop count of 1 and the end-of-packet bit 15, its second word three
    // registers a loop, and 0x512 names them from the lowest digit up. One tag and three registers
    // are four quadwords, the count the unpack states.
    const std::vector<std::uint32_t> gif = {
        0x00008001, 0x30000000, 0x00000512, 0,  // one PACKED loop of ST, RGBAQ, XYZF2 (EOP)
        0,          0,          0x3F800000, 0, 128, 64, 32, 128, 0x100, 0x200, 0x10, 0,
    };
    VifStream kick;
    // The order matters: the program and its data have to be in place before MSCAL starts the
    // program at address 0.
    kick.mpg(0, program.pairs()).unpack(VifFormat::v4_32, 16, 4, gif).mscal(0);
    seed("vif_stream", "mpg_unpack_mscal", kick.bytes());
    VifStream masked;
    // 0xE4 holds the two-bit choices 0, 1, 2 and 3 for x, y, z and w of the first write: the data,
    // the row register, the column register and no write. The other writes have 0, plain data.
    // Thus each choice occurs once, and the row and column values set here are put to use.
    masked.strow(1, 2, 3, 4).stcol(5, 6, 7, 8).stmask(0xE4).stcycl(4, 2).stmod(1);
    masked.unpack(VifFormat::s32, 0, 4, {10, 20, 30, 40}, false, true)
        .unpack(VifFormat::v4_5, 8, 2, {0x7FFF8000});
    masked.select_program(7).mscnt();
    seed("vif_stream", "masks_modes_and_select", masked.bytes());
    // The longest a legal stream of this size runs: a program of two counted loops that ends just
    // below the interpreter's pair limit (1 + 42 * (1 + 3 * 32767 + 3) + 2 = 4,128,813 pairs), run
    // by six MSCALs. Natively a fraction of a second; under the sanitizers the slowest input the
    // brief fuzzing pass meets (its time limit in tests/fuzz/brief.txt must let it end).
    mr::test::VuAssembler counted;
    // The pair after a branch runs whether or not the branch is taken, so a NOP follows each IBNE,
    // and an inner round costs three pairs. 32767 is the largest value the 15-bit immediate of
    // IADDIU can hold, so a longer run needs the outer counter.
    counted.pair("NOP", "IADDIU vi2, vi0, 42")
        .label("outer")
        .pair("NOP", "IADDIU vi1, vi0, 32767")
        .label("inner")
        .pair("NOP", "ISUBIU vi1, vi1, 1")
        .pair("NOP", "IBNE vi1, vi0, inner")
        .pair("NOP", "NOP")
        .pair("NOP", "ISUBIU vi2, vi2, 1")
        .pair("NOP", "IBNE vi2, vi0, outer")
        .pair("NOP", "NOP")
        .pair("NOP[E]", "NOP")
        .pair("NOP", "NOP");
    VifStream near_limit;
    near_limit.mpg(0, counted.pairs());
    // The program sets both counters itself at its start, so each start from address 0 runs in
    // full: 6 * 4,128,813 = 24,772,878 pairs in all.
    for (int i = 0; i < 6; ++i) near_limit.mscal(0);
    seed("vif_stream", "mscals_near_pair_limit", near_limit.bytes());
}

// DMA lists: mode byte, then the model list (u16 offset) or the EE chain (start, programs, view).
void dma_chain_seeds() {
    using mr::test::dma_tag;
    // Takes the header bytes by value and appends each quadword as four little-endian words, so
    // both kinds of list below are built from the same call.
    const auto tags = [](Bytes out, const std::vector<mr::test::GifQword>& qwords) {
        for (const auto& q : qwords)
            for (std::uint32_t w : q) append_le32(out, w);
        return out;
    };
    // Mode 0 and a start offset of 0, so the first tag follows right after these three bytes.
    Bytes model = {0};
    append_le16(model, 0);
    // The CNT tag has a count of one and is followed by that one quadword of data. The words in
    // the tags are VIF codes: 0x01000404 sets a cycle of 4 and 4, and 0x14000000 starts the
    // program at address 0.
    seed("dma_chain", "model_cnt_call_end",
         tags(model, {dma_tag(mr::test::kDmaCnt, 1, 0, 0x01000404, 0), {1, 2, 3, 4},
                      dma_tag(mr::test::kDmaCall, 7, 0), dma_tag(mr::test::kDmaEnd, 0, 0, 0x14000000, 0)}));
    Bytes chain = {1};
    append_le32(chain, 0);
    chain.push_back(2);
    append_le32(chain, 0x40);
    append_le32(chain, 0x80);
    // Counted from 0 at 16 bytes a quadword, the second call is at 0x10 with its one quadword of
    // data at 0x20. It leads to the CNT at 0x60, and the RET at 0x70 goes back to the REF at 0x30,
    // which the END at 0x40 follows. The addresses are fixed numbers, so adding or removing a
    // quadword means working them out again.
    seed("dma_chain", "ee_call_ref_ret",
         tags(chain, {dma_tag(mr::test::kDmaCall, 0, 0x40), dma_tag(mr::test::kDmaCall, 1, 0x60), {5, 6, 7, 8},
                      dma_tag(mr::test::kDmaRef, 1, 0x10), dma_tag(mr::test::kDmaEnd, 0, 0),
                      {0, 0, 0, 0}, dma_tag(mr::test::kDmaCnt, 0, 0), dma_tag(mr::test::kDmaRet, 0, 0)}));
}

// One file as the settings class writes it, and one as a player might type it.
void randomizer_settings_seeds() {
    mr::RandomizerSettings s;
    s.enabled = true;
    s.seed = 123456789;
    s.difficulty = 3;
    seed("randomizer_settings", "written", s.to_text());
    // The values probe the number reader: 4294967296 is 2^32, one more than 32 bits hold, -7 and
    // 99 are unlikely choices, and 0x10 is hexadecimal. Blanks around the equals sign, a comment
    // after a value, an unknown key and a single CRLF line are in it as well.
    seed("randomizer_settings", "hand_written",
         std::string_view("# comment\nenabled = yes ; trailing\nseed=4294967296\ndifficulty = -7\n"
                          "supply_types = 99\r\nstart_mission=0x10\n  players =off\nunknown = 1\n"));
}

// Lines of the mission edit file, grouped by what they change: single fields, whole squads and
// routes. Well-formed lines stand next to ones with a wrong word, number or length, so one input
// takes the parser through many of its branches.
void mission_edits_seeds() {
    // The first four lines write one mission in different ways, with capitals and leading zeros.
    // Later lines go through suit and weapon names that differ by one character, such as 1D, 1E
    // and 10, and some leave out a value or use a word where a number belongs.
    seed("mission_edits", "examples",
         std::string_view("r1m3 group 9 weapon none # keep them unarmed\n"
                          "R1M3 group 9 weapon none\nr01m3 group 9 weapon none\nr1m03 group 9 weapon none\n"
                          "# r1m3 group 9 suit 1D\nr1m3 group nine weapon none\nr1m3 group 9\n"
                          "r1m3 group 9 suit 1D\nr1m3 group 9 suit 1E\nr1m3 group 9 suit 10\n"
                          "r1m3 group 9 suit 100\nr1m3 group 9 weapon 1A\nr1m3 group 9 weapon 1B\n"
                          "r1m3 group 9 suit vfdat075.mfb\nr1m3 group 9 team 2\nr1m3 group 2 suit 0\n"
                          "r1m3 group 10 suit 0\nr1m3 group 9 paint red\n"));
    // Group 9 gets a suit by its path and a weapon by its number, and the last two lines are the
    // same, so a repeated edit is covered. Only the first line ends in CRLF.
    seed("mission_edits", "squads",
         std::string_view("r1m3 group 9 weapon 0\r\nr1m3 group 9 suit usr/ovo/dat/100\n"
                          "r1m3 group 8 suit 0\nr1m3 group 8 weapon none\nr1m3 group 11 suit 0\n"
                          "r1m3 group 9 weapon 10\nr1m3 group 9 weapon 10\n"));
    // The start lines move the first coordinate from 12 to 0 and 23 and put a letter in its place.
    // The heading goes from 3 to 40 and to 99999999999, which is more than 32 bits hold.
    seed("mission_edits", "routes",
         std::string_view("r1m3 group 9 start 12 20 heading 3\nr1m3 group 9 waypoint 2 5 5 heading 4\n"
                          "r1m3 group 9 start 0 5\nr1m3 group 9 start 23 5\nr1m3 group 9 start 12 20 heading 40\n"
                          "r1m3 group 9 start 12 20 heading 99999999999\nr1m3 group 3 hold\n"
                          "r1m3 group 9 hold\nr1m3 group 9 waypoint 1 5 5\nr1m3 group 8 start x 5\n"));
}

// Both inputs begin with one byte of their own, and the settings text comes after it.
void display_settings_seeds() {
    mr::DisplaySettings s;
    std::string text = "\x08" + s.to_text();
    seed("display_settings", "defaults", text);
    // Besides comments and unknown keys, this text has a line without an equals sign, a value with
    // a colon in it, and a hexadecimal number where the file has decimals elsewhere.
    seed("display_settings", "notes",
         std::string("\x01") +
             "; comment\r\ndraw_distance=8\naspect=16:9\nhud_scale=110\nfov=0x40\nbogus\nunknown=1\n");
}

// Format strings with their arguments, including formats that ask for more arguments than there
// are.
void ee_printf_seeds() {
    // The layout is a u8 count, that many little-endian u32, then the format up to the end of the
    // input. The count comes from the list itself, so it cannot disagree with the arguments that
    // follow.
    const auto input = [](std::vector<std::uint32_t> args, std::string_view format) {
        Bytes b{static_cast<std::uint8_t>(args.size())};
        for (const std::uint32_t a : args)
            for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(a >> (8 * k)));
        b.insert(b.end(), format.begin(), format.end());
        return b;
    };
    // The two arguments are addresses for the two %s, three bytes apart. The %% takes no argument,
    // so the d after it is plain text.
    seed("ee_printf", "strings", input({0x200000, 0x200003}, "hp %5.2s|%-8s|%%d"));
    // As a signed 32-bit number, 0xFFFFFFFB is -5. The format has six conversions for four
    // arguments, so the last two %d ask for values that the input does not give.
    seed("ee_printf", "numbers", input({0xFFFFFFFB, 255, 8, 'q'}, "%ld %04x %o %c %d %d"));
    // Five conversions for two arguments, among them %n, which in standard C stores a number
    // through a pointer instead of printing one.
    seed("ee_printf", "no_writes", input({0x200010, 7}, "A%nB%f%p%e%g"));
}

// The first text comes from the game's own writer. The second is typed by hand so that it can hold
// a line the writer was not asked for.
void vu1_digests_seeds() {
    seed("vu1_digests", "bindings",
         mr::vu1_digest_file_text({{0x0123456789abcdefULL, 1248, 7}, {0xfedcba9876543210ULL, 1160, 0},
                                   {0x00000000ffffffffULL, 1552, 14}}));
    // This line has the same digest and the same program, 7, as the first binding above, but a
    // size of 1552 where that binding has 1248.
    seed("vu1_digests", "wrong_size", std::string_view("mr-vu1-digests 1\n7 1552 0123456789abcdef\n"));
}

void launcher_ini_seeds() {
    // The length of 1 is needed: without it the string would be taken to end at its zero byte and
    // the input would lose its first byte.
    seed("launcher_ini", "volume",
         std::string("\x00", 1) + "last_image=C:\\Games\\disc.iso\r\nvolume=80\r\n");
    // last_image comes twice, first empty and then with a value, and its second line ends in two
    // CRs before the LF. The text stops after a bare key with no equals sign and no line end.
    seed("launcher_ini", "repeated",
         std::string("\x01", 1) + "volume=5\nlast_image=\nlast_image=x\r\r\nvolume");
}

// Lines with a blank after the comma, with more fields than two, with an empty field and with no
// comma at all. The line ends are mixed, and the last keyword is in lower case.
void resource_list_seeds() {
    seed("resource_list", "scene",
         std::string_view("TEX_DMY, dummy01\r\nTEX_RES,tex02,extra\r\n\r\nMDL,a.mfb,a.trk,a.sub\nMDL_DMY,x\n"
                          "MDL,,b.mot\nTEXTURE\nmdl,lower\n"));
}

// Epilogue scripts: commands of u16 argument count, u16 opcode and s32 arguments.
Bytes epilogue_command(std::uint16_t op, std::initializer_list<std::int32_t> args) {
    // The count comes from the argument list, so the two agree. For example, opcode 1 with the
    // argument 30 becomes 01 00 01 00 1E 00 00 00.
    Bytes b;
    const auto m = static_cast<std::uint16_t>(args.size());
    for (const std::uint16_t h : {m, op}) {
        b.push_back(static_cast<std::uint8_t>(h));
        b.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    // The cast to unsigned makes the shift take a negative argument's two's complement bytes, so
    // -1 becomes four bytes of FF.
    for (const std::int32_t a : args)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(a) >> (8 * i)));
    return b;
}

void epilogue_script_seeds() {
    // One script that strings many opcodes together and ends with opcode 0. Opcode 0x103 just
    // before it needs the upper byte of the u16, so a reader that looked at the low byte alone
    // would take it for 3.
    Bytes scene;
    for (const Bytes& c :
         {epilogue_command(11, {350, 10, 120}), epilogue_command(12, {10, 30, 200, 5, 1}),
          epilogue_command(6, {1, 10, 0, 20, 0, 90, 0}), epilogue_command(7, {1, 50, 0, 20, 0, 270, 0, 8, 2}),
          epilogue_command(13, {0, 2, 0, 0, 0}), epilogue_command(5, {100, -50, 4, 0}), epilogue_command(3, {}),
          epilogue_command(10, {2, 5, 1, 0, 0, 0, 0}), epilogue_command(21, {3}), epilogue_command(1, {30}),
          epilogue_command(14, {-1, 0, 5, 6, 7, 10, 0}), epilogue_command(16, {9, 1, 1, 2, 3, 4, 0}),
          epilogue_command(2, {10}), epilogue_command(0x103, {}), epilogue_command(0, {})})
        scene.insert(scene.end(), c.begin(), c.end());
    seed("epilogue_script", "scene", scene);
    // Opcode 7 with an argument count of 1 reads its arguments from the next command.
    Bytes short_count = {1, 0, 7, 0, 0, 0, 0, 0};
    // The scene above gives opcode 7 nine arguments. Here it has one of its own, and this command
    // adds its header word and eight arguments, ten words in all, so nine can be read without
    // leaving the input.
    const Bytes wait = epilogue_command(1, {2, 3, 4, 5, 6, 7, 8, 9});
    short_count.insert(short_count.end(), wait.begin(), wait.end());
    seed("epilogue_script", "short_count", short_count);
}

// Training scripts: ops of three little-endian s32 (opcode, A, B).
Bytes training_ops(std::initializer_list<std::array<std::int32_t, 3>> ops) {
    // Each op is exactly 12 bytes with nothing in between, so op n starts at byte 12 * n.
    Bytes b;
    for (const auto& op : ops)
        for (const std::int32_t w : op)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i)));
    return b;
}

// Some arguments pack two 16-bit halves into a word, as in (100 << 16) | 50. With a negative low
// half the OR sets the upper bits too: (0 << 16) | -200 is 0xFFFFFF38, so its upper half reads as
// 0xFFFF and not as 0.
void training_script_seeds() {
    // A lesson: markers, a radio message once they settle, a camera turn, a held button, a loop.
    seed("training_script", "lesson",
         training_ops({{48, 0, 1}, {19, (100 << 16) | 50, 2}, {20, (3 << 16) | 4, 1}, {16, 3, 0}, {17, 0, 0},
                       {10, 58, 0}, {11, 3, 0}, {12, 0, 0}, {41, 0x20, 30}, {50, 0, 0}, {27, 1, 0}, {28, 1, 20},
                       {45, 9, 2}, {51, 0, 0}, {4, 5, (1 << 16) | 1}, {36, 0, (5 << 16) | 2}, {53, 0, 0}}));
    // Jumps, loops and skips that would leave the block.
    seed("training_script", "escapes",
         training_ops({{11, 1, 0}, {47, 0, 0}, {51, 0, 0}, {36, 0, (0 << 16) | 40}, {36, 1, (0 << 16) | -200}}));
}

// The choice byte, then the file.
Bytes save_input(std::uint8_t choice, const Bytes& file) {
    // Bit 0 of the choice picks the system file. With it clear, the bits above are the slot, so 6
    // is slot 3, 10 is slot 5 and 28 is slot 14.
    Bytes input{choice};
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// System and slot files as the builder makes them, followed by ones with a single field changed.
// As one field differs at a time, a refusal can be traced to that field.
void save_file_seeds() {
    using mr::test::CardTableBuilder;
    using mr::test::SaveFileBuilder;
    // This table lists two saves, in slots 2 and 7. Both the whole system file and the one cut
    // short further down are made from it.
    CardTableBuilder table;
    table.saved(2, mr::test::slot_payload(2), 4, 0).saved(7, mr::test::slot_payload(7), 9, 3).campaign(1, 4);
    seed("save_file", "system_two_saves", save_input(1, SaveFileBuilder::system_file(table.bytes).build()));
    // A system file over a table without saves, with two header fields set to values of their own.
    // They are changed on the builder, before build() puts the file together.
    SaveFileBuilder odd_slot = SaveFileBuilder::system_file(CardTableBuilder().bytes);
    odd_slot.slot = 9;
    odd_slot.save_header_word = 0xFFFFFFFFu;
    seed("save_file", "system_empty_card", save_input(1, odd_slot.build()));
    // Slot 3: choice 3 << 1.
    seed("save_file", "slot03", save_input(6, SaveFileBuilder::slot_file(3, mr::test::slot_payload(3)).build()));
    // The payload is left intact and only the stored CRC is replaced, so what fails is the
    // comparison of the two and not the layout.
    SaveFileBuilder damaged = SaveFileBuilder::slot_file(0, mr::test::slot_payload(0));
    damaged.crc = 0;
    seed("save_file", "slot00_crc", save_input(0, damaged.build()));
    // Slot 14 is the last of the 15 slots, so this seed also covers the upper end of the choice
    // byte.
    SaveFileBuilder v2 = SaveFileBuilder::slot_file(14, mr::test::slot_payload(14));
    v2.version = 2;
    seed("save_file", "slot14_version2", save_input(28, v2.build()));
    // Damage that a write then keeps aside: a system file cut short, and a slot file of the
    // system's kind.
    const Bytes system = SaveFileBuilder::system_file(table.bytes).build();
    // Keeps the first 1,000 bytes, so the built system file has to be at least that long.
    seed("save_file", "system_truncated", save_input(1, Bytes(system.begin(), system.begin() + 1000)));
    SaveFileBuilder foreign = SaveFileBuilder::slot_file(5, mr::test::slot_payload(5));
    foreign.kind = 1;
    seed("save_file", "slot05_system_kind", save_input(10, foreign.build()));
}

// save_payload: slot, the row's mission and cycle, the clock stamp, then u16 where the bytes go
// (a fraction of the save data's 32,052 bytes) and the bytes.
Bytes save_payload_input(std::uint8_t slot, std::uint8_t mission, std::uint8_t cycle,
                         const std::array<std::uint8_t, 8>& stamp, std::uint32_t offset, const Bytes& bytes) {
    // The fields before the edit take 13 bytes: three single ones, the stamp's eight and the u16
    // position. The order must match the one in which the target reads them.
    Bytes input = {slot, mission, cycle};
    input.insert(input.end(), stamp.begin(), stamp.end());
    // The smallest fraction that lands on the offset: offset = u16 x 32,053 / 65,536, rounded down.
    const auto at = static_cast<std::uint16_t>((std::uint64_t{offset} * 65536 + 32052) / 32053);
    // Traced for the team's offset, 326: (326 * 65536 + 32052) / 32053 is 667, and the target
    // turns it back as 667 * 32053 >> 16 = 326. Rounding down here would give 666, which comes
    // back as 325. The largest offset, 32,052, gives 65,534, so the cast to u16 loses nothing.
    append_le16(input, at);
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// Each seed overwrites one stretch of the save data and leaves the rest as a new game starts it,
// so what the set-up does with that stretch can be seen on its own.
void save_payload_seeds() {
    // The save data's offsets: the team and squads, the remembered sortie, the saved ranks.
    constexpr std::uint32_t kData = 0x313D10;
    // Addresses in EE memory less the start of the save data: the team is at 326, the sortie at
    // 385 and the ranks at 415. The 26 bytes of the squads seed end at 352 and the 5 of the sortie
    // seed at 390, so neither runs into the next field used here.
    constexpr std::uint32_t kTeam = 0x313E56 - kData, kSortie = 0x313E91 - kData, kRanks = 0x313EAF - kData;
    // No bytes follow the position, so the payload stays that of a new game, and only the slot,
    // the row and the stamp are set.
    seed("save_payload", "new_game_slot0", save_payload_input(0, 1, 0, {0, 0x30, 0x15, 0x21, 0, 0x14, 0x07, 0x24}, 0, {}));
    seed("save_payload", "squads_slot7",
         save_payload_input(7, 12, 1, {0, 0x59, 0x59, 0x23, 0, 0x31, 0x12, 0x99}, kTeam,
                            {1, 0, 3, 2, 1, 0xFF, 4, 3, 5, 1, 2, 0, 1, 2, 3, 3, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The highest slot, with 40 as the mission and 99 as the cycle in its row, so the LOAD screen
    // has large numbers to draw. One byte of the sortie is 0xFF.
    seed("save_payload", "sortie_slot14",
         save_payload_input(14, 40, 99, {0, 0, 0, 0, 0, 0x01, 0x01, 0x00}, kSortie, {2, 0, 1, 0xFF, 8}));
    // Eleven bytes that climb from 4 to 13 and then jump to 200 and 255, so values far outside a
    // small table reach the code that reads the ranks.
    seed("save_payload", "ranks_slot3",
         save_payload_input(3, 3, 2, {0, 0x10, 0x20, 0x08, 0, 0x28, 0x02, 0x05}, kRanks,
                            {4, 6, 7, 8, 9, 10, 11, 12, 13, 200, 255}));
}

// One record for each of three pixel formats: 8-bit indexed (19), 4-bit indexed (20) and 32-bit
// direct colour (0).
void texture_bank_seeds() {
    using mr::test::TibRecord;
    using mr::test::TibTransfer;
    // An 8-bit texel picks one of 256 colours, hence a CLUT of 16 x 16. At four bytes a colour
    // that is 1,024 bytes, four GS blocks of 256 from block 0, and so the image can start at block
    // 4.
    TibRecord indexed8;
    indexed8.psm = 19;
    indexed8.clut = TibTransfer{0, 0, 0, 0, 16, 16, pattern(16 * 16 * 4, 9), {}};
    indexed8.image = TibTransfer{1, 4, 0, 0, 16, 16, pattern(16 * 16, 10), {}};
    // A 4-bit texel picks one of 16 colours, hence a CLUT of 8 x 2. The pattern has one byte per
    // texel, which pack_nibbles joins in pairs, so 128 texels become 64 bytes.
    TibRecord indexed4;
    indexed4.psm = 20;
    indexed4.clut = TibTransfer{0, 0, 0, 0, 8, 2, pattern(8 * 2 * 4, 11), {}};
    indexed4.image = TibTransfer{1, 8, 0, 0, 16, 8, mr::test::pack_nibbles(pattern(16 * 8, 12)), {}};
    // A direct record has no CLUT, so that transfer keeps its default.
    TibRecord direct;
    direct.psm = 0;
    direct.image = TibTransfer{1, 12, 0, 0, 4, 4, pattern(4 * 4 * 4, 13), {}};
    seed("texture_bank", "three_records", mr::test::build_texture_bank({indexed8, indexed4, direct}));
    seed("texture_bank", "one_record", mr::test::build_texture_bank({direct}));
}

// gs_texture: TEX0, the probed block, a pixel, then GS memory from address 0 as the bank's upload
// leaves it (up to its last non-zero byte).
std::uint64_t gs_tex0(std::uint32_t tbp, std::uint32_t tbw, std::uint32_t psm, std::uint32_t tw, std::uint32_t th,
                      std::uint32_t cbp) {
    // Puts the fields at their places in the GS's TEX0 register. The height starts at bit 30 and
    // crosses into the upper half, so the fields are widened to 64 bits before the shift. Width
    // and height are powers of two: 4 means 16 texels. Nothing is masked, so a value too large for
    // its field would spill into the next one.
    return tbp | std::uint64_t{tbw} << 14 | std::uint64_t{psm} << 20 | std::uint64_t{tw} << 26 |
           std::uint64_t{th} << 30 | std::uint64_t{cbp} << 37;
}

// Uploads the records into a GS memory of their own and takes the result as input, so the decoder
// gets data arranged by the real upload and not by a second copy of that logic.
Bytes gs_texture_input(std::uint64_t tex0, std::uint16_t probe, const std::vector<mr::test::TibRecord>& records) {
    mr::GsMemory gs;
    mr::TextureBank(mr::test::build_texture_bank(records)).upload(gs, 0, 0);
    const auto bytes = gs.bytes();
    // Zero bytes at the end are dropped to keep the seed small. They can be left out only because
    // a reader may take memory past the input's end as zero; if the memory is zero throughout, end
    // reaches 0 and no bytes follow.
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0) --end;
    Bytes input;
    // The register goes in as two u32, the low half first, which gives the same bytes as one
    // little-endian u64.
    append_le32(input, static_cast<std::uint32_t>(tex0));
    append_le32(input, static_cast<std::uint32_t>(tex0 >> 32));
    append_le16(input, probe);
    append_le16(input, 5);
    append_le16(input, 3);
    input.insert(input.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    return input;
}

// In each seed the blocks in TEX0 have to agree with those the records upload to. In these records
// the first number of an image transfer is its buffer width in units of 64 texels, that of a CLUT
// transfer its pixel format, and the second number is the block.
void gs_texture_seeds() {
    using mr::test::TibRecord;
    using mr::test::TibTransfer;
    TibRecord direct;
    direct.psm = 0;
    direct.image = TibTransfer{1, 0, 0, 0, 16, 16, pattern(16 * 16 * 4, 21), {}};
    seed("gs_texture", "ct32_16x16", gs_texture_input(gs_tex0(0, 1, 0, 4, 4, 0), 300, {direct}));
    TibRecord indexed8;
    indexed8.psm = 19;
    // The CLUT goes to block 4 and the image to block 8, which are the last and the first argument
    // of gs_tex0 below. Block 0 stays unused, so an address wrongly read as 0 does not find the
    // right data.
    indexed8.clut = TibTransfer{0, 4, 0, 0, 16, 16, pattern(16 * 16 * 4, 22), {}};
    indexed8.image = TibTransfer{1, 8, 0, 0, 16, 16, pattern(16 * 16, 23), {}};
    seed("gs_texture", "t8_16x16", gs_texture_input(gs_tex0(8, 1, 19, 4, 4, 4), 200, {indexed8}));
    TibRecord indexed4;
    indexed4.psm = 20;
    indexed4.clut = TibTransfer{0, 4, 0, 0, 8, 2, pattern(8 * 2 * 4, 24), {}};
    indexed4.image = TibTransfer{1, 8, 0, 0, 32, 16, mr::test::pack_nibbles(pattern(32 * 16, 25)), {}};
    seed("gs_texture", "t4_32x16", gs_texture_input(gs_tex0(8, 1, 20, 5, 4, 4), 100, {indexed4}));
    TibRecord sixteen;
    // Format 2 has two bytes a texel, and the texture is half as high as it is wide, so TEX0 gets
    // 4 for the width of 16 and 3 for the height of 8.
    sixteen.psm = 2;
    sixteen.image = TibTransfer{1, 0, 0, 0, 16, 8, pattern(16 * 8 * 2, 26), {}};
    seed("gs_texture", "ct16_16x8", gs_texture_input(gs_tex0(0, 1, 2, 4, 3, 0), 50, {sixteen}));

    // The CLUT's own fields: a 16-bit CLUT (CPSM 2, and the same bytes read as CPSM 10), the second
    // half of a CLUT buffer (CSA); a texture over two pages; one 1,024 texels wide; a pixel format
    // the decoder does not know.
    const auto clut_fields = [](std::uint64_t tex0, std::uint64_t cpsm, std::uint64_t csa) {
        // gs_tex0 leaves the bits above 50 at zero, so these fields can simply be ORed in: the
        // CLUT's pixel format at bit 51 and its start at bit 56.
        return tex0 | cpsm << 51 | csa << 56;
    };
    TibRecord clut16;
    clut16.psm = 19;
    // 256 colours of two bytes each, 512 bytes. Two seeds use this record, one reading it as
    // format 2 and one as format 10, with the same bytes in memory.
    clut16.clut = TibTransfer{2, 4, 0, 0, 16, 16, pattern(16 * 16 * 2, 27), {}};
    clut16.image = TibTransfer{1, 8, 0, 0, 16, 16, pattern(16 * 16, 28), {}};
    seed("gs_texture", "t8_clut16", gs_texture_input(clut_fields(gs_tex0(8, 1, 19, 4, 4, 4), 2, 0), 4, {clut16}));
    // The start field counts in steps of 16 colours, so 5 makes a 4-bit texture use colours 80 to
    // 95. A full CLUT of 256 is uploaded so that those colours exist.
    TibRecord clut_half;
    clut_half.psm = 20;
    clut_half.clut = TibTransfer{0, 4, 0, 0, 16, 16, pattern(16 * 16 * 4, 29), {}};
    clut_half.image = TibTransfer{1, 8, 0, 0, 16, 16, mr::test::pack_nibbles(pattern(16 * 16, 30)), {}};
    seed("gs_texture", "t4_csa5", gs_texture_input(clut_fields(gs_tex0(8, 1, 20, 4, 4, 4), 0, 5), 5, {clut_half}));
    // The same CLUT read as of the S format (CPSM 10).
    seed("gs_texture", "t8_clut16s", gs_texture_input(clut_fields(gs_tex0(8, 1, 19, 4, 4, 4), 10, 0), 8, {clut16}));
    TibRecord wide;
    // 128 texels are two units of 64, the buffer width in both the transfer and TEX0; the sizes 7
    // and 6 stand for 128 and 64.
    wide.psm = 0;
    wide.image = TibTransfer{2, 0, 0, 0, 128, 64, pattern(128 * 64 * 4, 31), {}};
    seed("gs_texture", "ct32_two_pages", gs_texture_input(gs_tex0(0, 2, 0, 7, 6, 0), 40, {wide}));
    // 1,024 is 2 to the power of 10, and 16 units of 64 texels make the buffer width. With only
    // two rows the texture is long and flat and its data stays at 2,048 bytes.
    TibRecord line;
    line.psm = 19;
    line.clut = TibTransfer{0, 0, 0, 0, 16, 16, pattern(16 * 16 * 4, 32), {}};
    line.image = TibTransfer{16, 8, 0, 0, 1024, 2, pattern(1024 * 2, 33), {}};
    seed("gs_texture", "t8_1024_wide", gs_texture_input(gs_tex0(8, 16, 19, 10, 1, 0), 12, {line}));
    // Uses the memory of the first seed; of the TEX0 fields only the pixel format differs.
    seed("gs_texture", "unknown_psm", gs_texture_input(gs_tex0(0, 1, 0x1B, 4, 4, 0), 0, {direct}));
}

// stage_scripts: stage index, variant, phase, ticks, mission start, 8 flag bytes, then the table.
Bytes stage_script_input(std::uint8_t stage_index, std::uint8_t phase, std::uint64_t flags,
                         const std::vector<std::pair<int, std::uint32_t>>& words) {
    // The five bytes are the stage index, the variant, the phase, the ticks and the mission start;
    // the variant, ticks and start are the same in these seeds. With eight bytes of flags and
    // 0x140 of table, each input is 333 bytes long.
    Bytes input = {stage_index, 0, phase, 5, 0};
    for (int k = 0; k < 8; ++k) input.push_back(static_cast<std::uint8_t>(flags >> (8 * k)));
    // Room for 80 words, zero where a seed sets none. The number in each pair is not checked, so
    // it has to lie between 0 and 79.
    Bytes table(0x140, 0);
    for (const auto& [n, word] : words)
        for (int k = 0; k < 4; ++k) table[static_cast<std::size_t>(4 * n + k)] = static_cast<std::uint8_t>(word >> (8 * k));
    input.insert(input.end(), table.begin(), table.end());
    return input;
}

// The flags and the words belong together by number: bit n stands for trigger n, whose routine is
// word n. In the first seed 0x1F << 10 sets triggers 10 to 14, of which 10 to 12 have a routine.
// The groups' words start at 0x3E, so group 8 has word 70.
void stage_scripts_seeds() {
    namespace s5 = mr::stage5_routines;
    // Stage 5 (index 4): its routines under set triggers, and the target's release as group 8's word.
    seed("stage_scripts", "stage5_play",
         stage_script_input(4, 1, 0x1F << 10, {{10, s5::kTargetDown}, {11, s5::kWin}, {12, s5::kLossConfirm},
                                               {0x3E + 8, s5::kReleaseTarget}}));
    // The flags 0x7 set triggers 0 to 2, so the routine on trigger 0 is due while the one on
    // trigger 3 stands in the table with its flag clear.
    seed("stage_scripts", "stage5_opening", stage_script_input(4, 0, 0x7, {{0, s5::kWin}, {3, s5::kLossConfirm}}));
    // The common script (index 9, stage 0x20): its win, objective, loss and time-up triggers.
    seed("stage_scripts", "common_triggers",
         stage_script_input(9, 1, 0xF0, {{4, 0x130508}, {5, 0x1305E0}, {6, 0x131528}, {7, 0x131588}}));
    // Phase 99 with no flag set and an empty table, so there is no routine that could run in place
    // of the script's own end.
    seed("stage_scripts", "common_end", stage_script_input(9, 99, 0, {}));
    // Stage 1's script (index 0) with a few of its routines.
    seed("stage_scripts", "stage1_play",
         stage_script_input(0, 1, 0xE, {{1, 0x126B08}, {2, 0x126E70}, {3, 0x127550}}));

    // Every stage with a script of its own: its routines on the first triggers, all of them set, in
    // the play phase (stage 3 also with its group handlers, stage 4 at the opening).
    const auto routines = [](std::initializer_list<std::uint32_t> words, int group_from = -1,
                             std::initializer_list<std::uint32_t> groups = {}) {
        // The words are numbered from 0 in the order given, and the groups' words from 0x3E +
        // group_from on. A caller that passes groups has to pass group_from too: with the default
        // of -1 the first would land on word 0x3D, before the groups' part.
        std::vector<std::pair<int, std::uint32_t>> table;
        int n = 0;
        for (const std::uint32_t w : words) table.emplace_back(n++, w);
        n = group_from;
        for (const std::uint32_t w : groups) table.emplace_back(0x3E + n++, w);
        return table;
    };
    // Bits 0 to 62 are set and bit 63 is clear.
    constexpr std::uint64_t kAllSet = 0x7FFFFFFFFFFFFFFFull;
    seed("stage_scripts", "stage2_routines",
         stage_script_input(1, 1, kAllSet, routines({0x127838, 0x127960, 0x1279D0, 0x127A28, 0x127A90, 0x127AF8,
                                                     0x127B60, 0x127BC0, 0x127C28, 0x127CF8, 0x127D70, 0x127DE8,
                                                     0x127E68, 0x127F50, 0x128000, 0x128078, 0x1282F0, 0x128378})));
    // 21 routines on triggers 0 to 20, and six handlers for groups 4 to 9, which are words 66 to
    // 71.
    seed("stage_scripts", "stage3_routines_groups",
         stage_script_input(2, 1, kAllSet,
                            routines({0x12AD68, 0x12AE98, 0x12B070, 0x12B150, 0x12B280, 0x12B310, 0x12B448, 0x12B4F8,
                                      0x12B5B0, 0x12B6C8, 0x12B798, 0x12B820, 0x12B890, 0x12B910, 0x12B968, 0x12B9C0,
                                      0x12BA60, 0x12BAC8, 0x12BB30, 0x12BF78, 0x12C1B0},
                                     4, {0x12C358, 0x12C390, 0x12C3E0, 0x12C408, 0x12C430, 0x12C458})));
    seed("stage_scripts", "stage4_opening",
         stage_script_input(3, 0, kAllSet, routines({0x12C820, 0x12C9F0, 0x12CA48, 0x12CB88, 0x12CCB8, 0x12CD48,
                                                     0x12CDD8, 0x12CE68, 0x12CEF8, 0x12CF88, 0x12D308, 0x12D398,
                                                     0x12D478})));
    seed("stage_scripts", "stage6_routines",
         stage_script_input(5, 1, kAllSet, routines({0x12E6B8, 0x12E728, 0x12E790, 0x12E7F8, 0x12E868, 0x12E8D0,
                                                     0x12E9B0, 0x12EA40, 0x12EA48, 0x12EB40, 0x12EBA0, 0x12EC30,
                                                     0x12EC98, 0x12F048, 0x12F0A0})));
    seed("stage_scripts", "stage23_routines", stage_script_input(7, 1, kAllSet, routines({0x129670, 0x129770, 0x12A180})));
    // Phase 99, as in the common script's end seed, but with the flags set and two routines in the
    // table.
    seed("stage_scripts", "stage66_end", stage_script_input(8, 99, kAllSet, routines({0x12F7B8, 0x12F8B8})));
}

// Arguments, each ended by a NUL byte.
Bytes command_line_input(const std::vector<std::string>& args) {
    // An empty argument is a lone NUL, so it keeps its place in the list. An argument cannot hold
    // a NUL itself, as it would be split in two there.
    Bytes b;
    for (const std::string& a : args) {
        b.insert(b.end(), a.begin(), a.end());
        b.push_back(0);
    }
    return b;
}

void command_lines_seeds() {
    seed("command_lines", "game",
         command_line_input({"D:\\Morvex Ridge\\game", "--game", "--volume", "80", "--volume-file",
                             "C:\\Morvex Ridge\\launcher.ini", "--fps", "30", "--draw-distance", "4", "--settings",
                             "s.ini", "--load-slot", "3", "--hud-scale", "120", "--fov", "66"}));
    seed("command_lines", "game_bad_value", command_line_input({"data", "--game", "--load-slot", "x3"}));
    // The word after --relaunch-arg is itself shaped like a switch, so a parser has to take it as
    // the value and not act on it.
    seed("command_lines", "launcher_update_cli",
         command_line_input({"--update-cli", "check", "out.txt", "--channel", "preview", "--relaunch-arg",
                             "--update-done", "--close-game", "--update-stage", "C:\\stage"}));
    // The last folder has a blank in it and ends in a backslash. When such an argument is quoted
    // on a Windows command line, the backslash stands before the closing quote and would escape it
    // if it were not doubled.
    seed("command_lines", "launcher_selftest",
         command_line_input({"--selftest", "C:\\disc.iso", "C:\\result.txt", "C:\\game data\\"}));
    // The updater's request, and a hand-over: folders with blanks, quotes and backslashes at the end,
    // a target version, relaunch arguments.
    seed("command_lines", "updater",
         command_line_input({"--apply", "--install", "C:\\Morvex Ridge", "--stage", "C:\\Temp\\stage", "--from",
                             "1.0.1", "--to", "1.0.2", "--wait-pid", "4242", "--relaunch", "--relaunch-arg", "a b"}));
    seed("command_lines", "handover",
         command_line_input({"C:\\Morvex \"Ridge\"\\", "C:\\Temp\\st age\\\\", "1.0.3-rc2.4", "--update-done",
                             "", "tab\there", "\\\"quoted\\\""}));
}

// Three results from the updater's own writer, with and without the list of files and the backup
// folder, and one typed by hand.
void update_result_seeds() {
    seed("update_result", "ok", mr::updater::update_result_text("ok", "installed", "1.0.1", "1.0.2"));
    seed("update_result", "rolledback",
         mr::updater::update_result_text("rolledback", "a file could not be replaced", "1.0.1", "1.0.2"));
    seed("update_result", "partial",
         mr::updater::update_result_text("partial", "a file could not be restored", "1.0.1", "1.0.2",
                                         {"mr_view.exe", "README.txt", "data/x.bin"},
                                         "C:\\Morvex Ridge\\update_backup\\1.0.1_2026-01-02_03-04-05"));
    // Bare LF line ends and no line end after the last line, so a reader that relies on CRLF or on
    // a final line end is put to the test.
    seed("update_result", "lf_only", std::string_view("failed\nnot enough room\nfrom 1.0.1 to 1.0.2"));
}

// Each input is one byte and then the text of the file. The byte is joined on as a string of
// length 1, which the last seed needs because its byte is zero.
void volume_file_seeds() {
    seed("volume_file", "launcher_ini",
         std::string("\x32", 1) + "last_image=C:\\Games\\disc.iso\r\nvolume=80\r\nchannel=0\r\n");
    // Two volume lines with different values, 250 and then 3, so the result shows which of them
    // counted.
    seed("volume_file", "first_line_wins", std::string("\x32", 1) + "volume=250\nvolume=3\n");
    // A key with no equals sign, one with no value, and a negative number with a letter after it.
    seed("volume_file", "short_lines", std::string("\x00", 1) + "volume\nvolume=\nvolume=-7x\n");
}

// Two good maps of different sizes, a map of a simpler shape, and three copies of the larger one
// with single bytes damaged.
void stage_map_seeds() {
    const mr::test::StageFixture stage = mr::fuzz::stage_map_fixture();
    seed("stage_map", "small", stage.data_file());
    // The same tile types, kinds and extra objects on a larger grid, with placements and a layer.
    mr::test::StageFixture wide = mr::fuzz::stage_map_fixture();
    // The grid is new, but tile types, kinds and extras are copied from the small map, so the type
    // and kind numbers used below refer to things that exist.
    mr::test::StageMap map(8, 6);
    map.tile_types = stage.map().tile_types;
    map.kinds = stage.map().kinds;
    map.extras = stage.map().extras;
    // Two placements on one tile, so its list is longer than one entry; the tile at (7, 5) is the
    // last of the 8 x 6 grid.
    map.tile(3, 4) = {1, 1, 20, {{1, 5, 0, -5, 0x40, 0}, {1, 0, 0, 0, 0, 0}}};
    map.tile(7, 5).type = 1;
    map.set_layer(1, 70, 50, 9);
    wide.map() = map;
    seed("stage_map", "wide_8x6", wide.data_file());
    // A file of another stage's shape: fewer members than the descriptor names.
    mr::test::StageFixture other(mr::test::StageMap(6, 5));
    other.model_file(mr::test::ModelFileBuilder(1).build());
    other.map().tile(2, 2).placements = {{1, 0, 0, 0, 0, 0}};
    seed("stage_map", "no_kinds_6x5", other.data_file());
    // The wide grid's tables damaged: tile (3, 4) naming placements far past the file, the tile
    // grid without rows, a placement of a kind the map lacks.
    Bytes far = wide.data_file();
    // Only the low 16 bits of the member's offset are read, which is enough as long as the
    // placement table starts below 65,536 in this small file.
    const std::size_t table = far[8] | far[9] << 8;  // member 1, the placement table
    // The table has four bytes a tile, row by row, so tile (3, 4) of the grid 8 wide is entry 4 *
    // 8 + 3 = 35, at byte 140. Setting the upper two bytes of that little-endian entry to FF moves
    // the place it names to 0xFFFF0000 or beyond.
    far[table + 4 * (4 * 8 + 3) + 2] = 0xFF;
    far[table + 4 * (4 * 8 + 3) + 3] = 0xFF;
    seed("stage_map", "placements_past_the_file", far);
    Bytes flat = wide.data_file();
    // Member 0 is the tile grid, and its offset is read the same way. Bytes 2 and 3 of the grid
    // hold the number of rows.
    const std::size_t grid = flat[0] | flat[1] << 8;
    flat[grid + 2] = flat[grid + 3] = 0;
    seed("stage_map", "grid_without_rows", flat);
    // Tile (3, 4)'s first placement of a kind the map does not have.
    Bytes kind = wide.data_file();
    // The 48 tiles' entries take 4 * 48 = 192 bytes and the placement records follow. Tile (3, 4)
    // is the only one given placements, so the first record is its own, and the record starts with
    // the kind. The offset found in the first damaged copy holds here too, as both start from the
    // same file.
    kind[table + 4 * 48] = 9;
    seed("stage_map", "placement_of_a_kind_past_the_kinds", kind);
}

// Targets whose input is a u8 naming one of the archive files they replace, then that file: one
// seed per file, the file as the archive holds it, named after it.
void room_seeds(const std::string& target, const mr::test::CdaArchiveBuilder& archive, const mr::fuzz::Rooms& rooms) {
    // The room's position in the list is the input's first byte, so the list may have at most 256
    // rooms, and a change in its order changes which file an existing seed replaces.
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        // The entry found is used at once, so each room's name has to be the name of a file in the
        // archive.
        const auto file = std::find_if(archive.files().begin(), archive.files().end(),
                                       [&](const auto& f) { return f.name == rooms[k].first; });
        Bytes input = {static_cast<std::uint8_t>(k)};
        input.insert(input.end(), archive.bytes().begin() + file->offset,
                     archive.bytes().begin() + file->offset + file->size);
        std::string name = rooms[k].first;
        // The name in the archive becomes a file name in the corpus. Its separators are replaced,
        // since they would otherwise point to subfolders that seed() does not make; DATA/MENU.TIB
        // would become DATA_MENU.TIB.
        std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
        seed(target, name, input);
    }
}

// One seed for each file the target replaces, then two damaged ones: an index file and a map
// bundle. Both are found by name, so they keep the right room number if the list of rooms changes.
void mission_load_seeds() {
    mr::test::FrontEndData data;
    mr::test::CdaArchiveBuilder archive;
    mr::test::add_builder_stage(mr::test::StageUnitWorld(), data, archive);
    const mr::fuzz::Rooms rooms = mr::fuzz::mission_load_rooms(archive);
    room_seeds("mission_load", archive, rooms);
    // The index file whose AI data file name runs on into the next name (its NUL taken for a
    // letter): longer than the name's buffer.
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        const std::string& name = rooms[k].first;
        if (!name.ends_with("idx0.bin")) continue;
        Bytes index = archive.file_bytes(name);
        // The index file holds the name's offset as a u16. From there the scan goes to the NUL
        // that ends the name and stays within the file.
        std::size_t at = index[mr::stage_index::kAiDataName] | index[mr::stage_index::kAiDataName + 1] << 8;
        while (at < index.size() && index[at] != 0) ++at;
        // No NUL was found up to the end, so there is no byte to replace and no seed is written
        // for this file.
        if (at == index.size()) continue;
        index[at] = 'X';
        Bytes input = {static_cast<std::uint8_t>(k)};
        input.insert(input.end(), index.begin(), index.end());
        seed("mission_load", "index_ai_data_name_too_long", input);
    }
    // The map bundle whose first background chain's bank 0 names its next bank past the chain.
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        if (rooms[k].first != mr::test::StageFixture::kMapBundleFileName) continue;
        Bytes bundle = archive.file_bytes(rooms[k].first);
        // Three bytes of the offset are read here, unlike in the stage map seeds, so the chain may
        // start beyond the first 65,536 bytes of the bundle.
        const std::size_t chain = bundle[8] | bundle[9] << 8 | bundle[10] << 16;  // member 1
        // Together with the next line this writes the little-endian word 0x00010000 at byte 12 of
        // the chain, so the next bank is said to be 65,536 on.
        bundle[chain + 12] = bundle[chain + 13] = bundle[chain + 15] = 0;
        bundle[chain + 14] = 1;
        Bytes input = {static_cast<std::uint8_t>(k)};
        input.insert(input.end(), bundle.begin(), bundle.end());
        seed("mission_load", "background_chain_past_its_copy", input);
    }
}

// Targets whose input edits one of the archive files they replace (ArchiveEntryRig::next_edit):
// one seed per file that leaves it as it is, its first 64 bytes written over themselves (a seed of
// no bytes would hold libFuzzer's first inputs to the edit's header); a shorter file gets zeros
// after it and is cut back to its size. Named after the file.
void edit_seeds(const std::string& target, const mr::test::CdaArchiveBuilder& archive, const mr::fuzz::Rooms& rooms) {
    // How much of each file a seed carries. Larger files keep the rest from the archive, so the
    // input stays at 69 bytes whatever the file's size.
    constexpr std::uint32_t kBytes = 64;
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        const auto file = std::find_if(archive.files().begin(), archive.files().end(),
                                       [&](const auto& f) { return f.name == rooms[k].first; });
        // The size as the edit's fraction of the room + 1.
        std::uint32_t cut = 0;
        // A file of 64 bytes or more needs no cut, as the bytes written stay inside it, and a cut
        // of 0 leaves the size alone. For a shorter one the loop finds the smallest fraction that
        // gives its size: 10 bytes in a room of 10 need 59,579, as 59579 * 11 >> 16 is 10. The
        // room must be at least as large as the file, or the fraction would not fit the u16.
        if (file->size < kBytes) {
            while ((cut * (rooms[k].second + 1) >> 16) < file->size) ++cut;
            if (cut == 0) cut = 1;  // an empty file: a cut of 1 leaves 0 bytes
        }
        // The header is five bytes: the room, a u16 position of 0 and the u16 cut.
        Bytes input = {static_cast<std::uint8_t>(k), 0, 0};
        append_le16(input, static_cast<std::uint16_t>(cut));
        const auto at = archive.bytes().begin() + file->offset;
        // Stops at the file's own end, so a short file does not bring in bytes of whatever follows
        // it in the archive.
        input.insert(input.end(), at, at + std::min(file->size, kBytes));
        input.resize(5 + kBytes, 0);
        std::string name = rooms[k].first;
        std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
        seed(target, name, input);
    }
}

// An edit input (ArchiveEntryRig::room_edit) of the room holding the file `name`: `bytes` written
// from its start, the file then cut to `size` bytes (0: as the writing leaves it).
Bytes room_edit_input(const mr::fuzz::Rooms& rooms, const std::string& name, std::uint32_t size, const Bytes& bytes) {
    // The name has to be one of the rooms, because the entry found is used without a look at the
    // list's end.
    const auto room = std::find_if(rooms.begin(), rooms.end(), [&](const auto& r) { return r.first == name; });
    std::uint32_t cut = 0;
    // With a size of 0 the cut stays 0 as well, which means no cut. For that reason this function
    // cannot ask for an empty file.
    if (size != 0)
        while ((cut * (room->second + 1) >> 16) < size) ++cut;
    Bytes input = {static_cast<std::uint8_t>(room - rooms.begin()), 0, 0};
    append_le16(input, static_cast<std::uint16_t>(cut));
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

void msg_scene_load_seeds() {
    const mr::fuzz::MsgSceneFiles f;
    edit_seeds("msg_scene_load", f.archive, f.rooms);
    // The radio scene's face layout (two rows, as faces B has two banks): one row short of them,
    // and a count of five rows.
    const std::string layout = mr::test::MsgSceneArchive::face_layout_name();
    // 4 + 20 is the table's head and one row of 20 bytes. No bytes are written; the edit is the
    // cut alone.
    seed("msg_scene_load", "face_layout_a_row_short", room_edit_input(f.rooms, layout, 4 + 20, {}));
    // Only the two bytes of the count change, to 5, and the file keeps its length, so the count
    // promises more rows than are there.
    seed("msg_scene_load", "face_layout_counting_five_rows", room_edit_input(f.rooms, layout, 0, {5, 0}));
}

// The fixture holds the archive and the list of rooms together. The first byte of each seed is a
// position in that list, so after a change to the fixture's files the corpus has to be written
// again.
void deployment_assets_seeds() {
    const mr::fuzz::DeploymentFiles f;
    edit_seeds("deployment_assets", f.archive, f.rooms);
}

void campaign_objects_seeds() {
    const mr::fuzz::CampaignObjectsFiles f;
    edit_seeds("campaign_objects", f.archive, f.rooms);
}

void epilogue_models_seeds() {
    const mr::fuzz::EpilogueModelFiles f;
    edit_seeds("epilogue_models", f.archive, f.rooms);
}

// An edit (ArchiveEntryRig::next_edit) that makes room k's file exactly `file`: written from its
// start and cut to its size.
Bytes whole_file_edit(std::uint8_t k, std::size_t room, const Bytes& file) {
    // Starts at 1 because a cut of 0 would mean no cut and leave the old file's tail in place. For
    // a file of 50 bytes in a room of 99 the result is 32,768, as 32768 * 100 >> 16 is 50. The
    // file must not be longer than the room, and the room must be below 65,536 bytes, for the
    // fraction to fit the u16.
    std::uint32_t cut = 1;
    while ((cut * (room + 1) >> 16) < file.size()) ++cut;
    Bytes input = {k, 0, 0};
    append_le16(input, static_cast<std::uint16_t>(cut));
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// The index file as it is, and files of other shapes: no epilogue with the last block of each cue
// table, names whose last NUL is cut off, set 0's first block past its table, names of 64 bytes
// without their NULs (each name's read stops at its 64th byte).
void stage_index_seeds() {
    const mr::fuzz::StageIndexFiles f;
    edit_seeds("stage_index", f.archive, f.rooms);
    // The fixture's first room is the index file. Its size is needed to turn a file's length into
    // the fraction that the edit expects.
    const std::size_t room = f.rooms[0].second;
    mr::test::StageIndexBuilder index = mr::fuzz::StageIndexFiles::index();
    index.epilogue_names = {};
    index.cue_blocks = {26, 22};
    seed("stage_index", "no_epilogue_last_blocks", whole_file_edit(0, room, index.bytes()));
    // Starts again from the standard index, so the changes of the seed before do not carry over.
    // The same is done for the long names below.
    index = mr::fuzz::StageIndexFiles::index();
    Bytes cut = index.bytes();
    // Works on the finished bytes and not on the builder, so the index still has its standard
    // contents when the next seed changes its cue blocks.
    cut.pop_back();
    seed("stage_index", "last_name_cut", whole_file_edit(0, room, cut));
    // One past 26, which the first of these seeds uses as the last block of the same table.
    index.cue_blocks = {27, 0};
    seed("stage_index", "cue_block_past_its_table", whole_file_edit(0, room, index.bytes()));
    index = mr::fuzz::StageIndexFiles::index();
    // A single string of 64 + 64 + 1 + 64 = 193 characters, so no NUL comes between the parts as
    // it would between separate names.
    index.epilogue_names = {std::string(64, 'a') + std::string(64, 'b') + 'c' + std::string(64, 'd')};
    seed("stage_index", "long_names", whole_file_edit(0, room, index.bytes()));
}

void deployment_scene_seeds() {
    const mr::fuzz::DeploymentSceneFiles f;
    edit_seeds("deployment_scene", f.archive, f.rooms);
    // The map's data file (room 2) with its first row's member far past its end: the map build,
    // loading it again, refuses it.
    Bytes input = {2, 0, 0, 0, 0};
    // Written over the first four bytes of the file, with a position and a cut of 0 in front, so
    // the rest of the file and its size stay as they are. The value is just below the largest
    // positive s32, so adding a size to it can pass that limit.
    append_le32(input, 0x7FFFFFF0);
    seed("deployment_scene", "map_member_outside_the_file", input);
}

void front_end_boot_seeds() {
    const mr::fuzz::FrontEndBootFiles f;
    edit_seeds("front_end_boot", f.archive, f.rooms);
}

// Each input has two bytes of grid size in front, and the file is built for that same size. The
// two have to agree, since the file's layout depends on it.
void stage_ai_data_seeds() {
    mr::test::StageAiData ai;
    ai.route_choices = {{0, 1, 2, 3, 1}, {4, 0, 0, 0, 0}};
    Bytes small = {3, 2};
    const Bytes file = ai.bytes(3, 2);
    small.insert(small.end(), file.begin(), file.end());
    seed("stage_ai_data", "small", small);
    // Only the rules are replaced; the route choices set for the small grid stay in the second
    // file too.
    ai.rules = {1, 600, 2, 2, 10, 2, 10, 1, 11, 9, 0xFF, 11, 10, 1};
    Bytes targets = {20, 14};
    const Bytes file2 = ai.bytes(20, 14);
    targets.insert(targets.end(), file2.begin(), file2.end());
    seed("stage_ai_data", "targets_20x14", targets);
}

// Flags, the three player route index bytes, the descriptor, the file.
Bytes stage_routes_input(std::uint8_t flags, const mr::test::RouteDescriptorBuilder& d,
                         const mr::test::StageRouteFileBuilder& f) {
    // The first byte holds the flags, and the next three are the route indices 0, 0xFF and 1.
    // Neither the descriptor nor the file has a length in front, so the file's start follows from
    // the size of the descriptor.
    Bytes out = {flags, 0, 0xFF, 1};
    const Bytes desc = d.bytes(), file = f.bytes();
    out.insert(out.end(), desc.begin(), desc.end());
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

void stage_routes_seeds() {
    mr::test::StageRouteFileBuilder f;
    mr::test::RouteDescriptorBuilder d;
    // add_route returns the entry that the descriptor then names, so each route goes into the file
    // before the descriptor can refer to it. The routes start at 12, 13, 14 and 15, and their last
    // number runs from 2 to 5, so no two are alike.
    for (int i = 0; i < 4; ++i)
        d.routes.push_back(f.add_route(mr::test::straight_route(static_cast<std::int16_t>(12 + i), 20, 2 + i)));
    // The values 0 to 3 name the four routes, -1 names none, and 9 is a number past them.
    d.options = {0, 1, -1, 2, 9, -1, -1, 3, 0};
    d.extra_count = 2;
    d.extra_choices = {1, 3, 0};
    d.extra_entry = f.add({1, 2, 3, 4, 5, 6, 7, 8});
    seed("stage_routes", "four_routes", stage_routes_input(0, d, f));
    // The same descriptor and file as before; only the flag byte differs.
    seed("stage_routes", "four_routes_twice", stage_routes_input(1, d, f));
    mr::test::StageRouteFileBuilder g;
    mr::test::RouteDescriptorBuilder e;
    // 64 descriptor rows name the same route in the file, which keeps the file small. The count
    // below is then set to 65, one more than the rows present.
    e.routes.assign(64, g.add_route(mr::test::straight_route(30, 30, 210)));
    e.count = 65;
    e.options = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    e.extra_count = 4;
    seed("stage_routes", "overlong", stage_routes_input(0, e, g));
    // An extra block larger than the map's unit table it fills.
    d.extra_entry = f.add(Bytes(600, 0x5A));
    // The file now holds both extra blocks, and the descriptor points to the second one of 600
    // bytes; its other fields are those of the first seed.
    seed("stage_routes", "extra_block_past_the_unit_table", stage_routes_input(0, d, f));
}

void loadout_catalogue_seeds() {
    using mr::test::LoadoutSource;
    // Ten sections, of which only 0, 2 and 9 get rows, so the reader meets empty sections between
    // filled ones and before the last.
    std::array<std::vector<LoadoutSource>, 10> sections;
    sections[0] = {{"suit.tib", "suit_a.typ", 0}, {"", "suit_bb.typ", 0}};
    sections[2] = {{"gun.tib", "gun_a.wpn", 0}};
    // A name of 70 characters, longer than the 63 that the field holds.
    sections[9] = {{"", std::string(70, 'L'), 0}};
    seed("loadout_catalogue", "suits_and_guns", mr::test::loadout_catalogue_file(sections));
    seed("loadout_catalogue", "empty_sections", mr::test::loadout_catalogue_file({}));

    // Every section filled: names at the field's limit (63 bytes), one past it and empty, sixty rows
    // in one section; and rows naming a record past the record file (refused).
    std::array<std::vector<LoadoutSource>, 10> full;
    for (std::size_t c = 0; c < full.size(); ++c) {
        full[c].push_back({std::string(63, static_cast<char>('a' + c)), std::string(64, 'D'), 0});
        full[c].push_back({"", "", 0});
        full[c].push_back({"bank" + std::to_string(c) + ".tib", "row " + std::to_string(c), 0});
    }
    // The names grow from 0 to 59 characters, so each length in between occurs once. With the
    // three rows added to each section above, section 4 ends up with 63.
    for (int r = 0; r < 60; ++r) full[4].push_back({"gun" + std::to_string(r) + ".tib", std::string(static_cast<std::size_t>(r), 'x'), 0});
    seed("loadout_catalogue", "every_section_full", mr::test::loadout_catalogue_file(full));
    std::array<std::vector<LoadoutSource>, 10> past_records;
    // The last value is the number of the record: 0 is there, 1 is beyond the file and -1 is
    // before its start. The good row comes first, so the reader has already taken one when it
    // meets the bad ones.
    past_records[0] = {{"suit.tib", "suit", 0}, {"suit2.tib", "suit past the records", 1}, {"x.tib", "before them", -1}};
    past_records[7] = {{"melee.tib", "melee", 0}};
    seed("loadout_catalogue", "record_past_the_file", mr::test::loadout_catalogue_file(past_records));
}

void title_pack_seeds() {
    using mr::test::title_pack;
    using mr::test::title_pack_block;
    // 31 blocks, each made from its own number, so a block that ends up in the wrong place can be
    // told from the right one.
    std::vector<Bytes> blocks;
    for (std::int32_t b = 0; b < 31; ++b) blocks.push_back(title_pack_block(b));
    seed("title_pack", "standard", title_pack(blocks));
    // Only the last block changes its size; the other 30 stay the same as in the standard pack.
    blocks[30] = title_pack_block(30, 32);  // a larger background
    seed("title_pack", "large_background", title_pack(blocks));
    // Every object on one shared block: the table's other rows are zero.
    seed("title_pack", "one_block", title_pack({title_pack_block(0)}));
}

// The standard package, and one in which the numbers of rows and banks do not fit each other.
void briefing_package_seeds() {
    mr::test::CampaignScreenFiles files;
    seed("briefing_package", "standard", mr::test::briefing_file(files));
    // The same object is changed after the standard file has been written, so the order of these
    // lines matters. Sets given -1 do not ask for a row count of their own.
    files.briefing_rows = {-1, 9, -1};  // more layout rows than set 1 has banks
    files.briefing_banks = {16, 4, 2, 1};
    seed("briefing_package", "long_layout", mr::test::briefing_file(files));
}

void text_field_seeds() {
    using mr::test::TextSourceWriter;
    // 60 units of two bytes, a row of 120 bytes.
    const std::vector<std::uint16_t> long_row(60, 0x8260);
    seed("text_field", "one_unit", TextSourceWriter().row({0x8260}).end_entry().end_text().data());
    // Comments come before, between and after the rows, and the second entry has a comment but no
    // row, so an entry without text is covered.
    seed("text_field", "rows_comments_entries",
         TextSourceWriter()
             .comment("//", {0x8140})
             .row({0x8140, 0x826C, 0x8754, 0x889F})
             .comment(";;")
             .row(long_row)
             .end_entry()
             .comment()
             .end_entry()
             .row({0x824F, 0x8281})
             .end_entry()
             .end_text()
             .data());
    // Single-byte letters where the other seeds have two-byte units, and then an entry with
    // nothing in it.
    seed("text_field", "letters_first",
         TextSourceWriter().bytes({'a', 'B', ' '}).end_entry().end_entry().end_text().data());
    // Two zero bytes stand before the first row, so a reader that takes zero as the end has to
    // decide this at the very start.
    seed("text_field", "zero_first",
         TextSourceWriter().bytes({0, 0}).row({0x8260}).end_entry().end_text().data());
}

// Databases that put the optional parts of an entry's header in front of its steps, in different
// combinations.
void msg_script_headers_seeds() {
    using mr::test::MsgScriptBuilder;
    using mr::test::MsgScriptEntry;
    seed("msg_script_headers", "one_entry", MsgScriptBuilder().entry(MsgScriptEntry().wait(1).step({12})).build());
    // The values lie at the edges: a wait of 0xFFFFFFFF, a clock value of 0xFFFFFFFE and a
    // priority of 0x1FFFE, which does not fit 16 bits.
    seed("msg_script_headers", "every_prefix",
         MsgScriptBuilder()
             .entry(MsgScriptEntry().wait(1).entry_kind(2, 1).entry_flags(0, 1, 1).clock_prefix(3, 0xFFFFFFFE).priority(5).step({12}))
             .entry(MsgScriptEntry().wait(0xFFFFFFFF).entry_kind(4, 2).entry_flags(2, 0, 1).priority(0x1FFFE).step({12}).step({12}))
             .entry(MsgScriptEntry().wait(1).entry_kind(3, 0).step({12}).low_bits(3))
             .build());
    MsgScriptBuilder many;
    // 140 entries are 12 more than the 128 in the seed's name, and they are equal, so their number
    // is the only thing tested.
    for (int n = 0; n < 140; ++n) many.entry(MsgScriptEntry().wait(1).entry_kind(2, 0).priority(7).step({12}));
    seed("msg_script_headers", "more_than_128_entries", many.build());
}

// Four control bytes (entry, frames, scene kind, pad) and the database.
void msg_script_seeds() {
    using mr::test::MsgCode;
    using mr::test::MsgScriptBuilder;
    using mr::test::MsgScriptEntry;
    // Takes the control bytes by value and appends the database, so the scripts below can be built
    // in place.
    auto with_controls = [](std::vector<std::uint8_t> control, const Bytes& database) {
        control.insert(control.end(), database.begin(), database.end());
        return control;
    };
    // A text, a voice, a wait for cross and a two-item choice, in a briefing scene with cross.
    const MsgScriptEntry talk = MsgScriptEntry()
                                    .wait(0xFFFFFFFF)
                                    .step(MsgCode().op("text", {40, 30, 0, 1}).op("voice", {3, 0}).op("wait", {70, 80}).end())
                                    .step(MsgCode()
                                              .op("wait_mode", {-3})
                                              .op("choice", {100, 50, 0, 1, 2, -1, 3, -8, 0, 20, 2})
                                              .op("wait", {0, 0})
                                              .end());
    // Entry 0, 7 frames, scene kind 2 and a pad of 4.
    seed("msg_script", "talk_and_choice", with_controls({0, 7, 2, 4}, MsgScriptBuilder().entry(talk).build()));
    // A radio scene: a speaker panel with a pilot voice, a timed wait, scrolling and fading text.
    const MsgScriptEntry radio =
        MsgScriptEntry()
            .wait(120)
            .entry_kind(1, 1)
            .priority(3)
            .step(MsgCode()
                      .op("panel", {0, -1, 0, 1, 200, 200, 200, 0})
                      .op("voice_pilot", {10, 11, 12, 13, 14, 15, 16, 17, 18, 2, -1})
                      .op("scroll_text", {10, 20, 300, 60, 1, 0, 3})
                      .op("text_line", {8, 9, 0, 1})
                      .op("wait", {10, 10})
                      .end())
            .step(MsgCode().op("fade", {60, 100, 4, 1, 2, 1, 0}).op("clut", {1, 15, 2, 0, 1, 0}).op("anim", {0, 0, 2, 3, 2, 1}).op("frame_entry", {2, 0, 1}).end());
    // Entry 0 is the radio entry here, as it is added first. The briefing entry is in the same
    // database as entry 1, so there is a second one after it.
    seed("msg_script", "radio_panel", with_controls({0, 8, 0, 0}, MsgScriptBuilder().entry(radio).entry(talk).build()));
    // Unavailable and invalid opcodes, the clock instruction and a step without its end.
    seed("msg_script", "odd_steps",
         with_controls({1, 3, 5, 6}, MsgScriptBuilder()
                                         .entry(MsgScriptEntry().wait(1).step(MsgCode().op("op20").op("clock", {3, -2}).op("camera", {5}).end()))
                                         .entry(MsgScriptEntry().wait(1).clock_prefix(0, 0).step(MsgCode().nops(20).words({40})))
                                         .build()));
}

// The patches that turn the builder's mission into a variant of it.
Bytes mission_patches(const mr::test::MissionImageBuilder& variant) {
    // The unchanged image is built on the first call and kept, so the later calls only compare
    // against it. A variant must have an image of the same size, because both are read at the same
    // index.
    static const std::vector<std::uint8_t> base = mr::test::MissionImageBuilder().image();
    const auto& image = variant.image();
    Bytes out;
    std::size_t i = 0;
    while (i < image.size()) {
        if (image[i] == base[i]) {
            ++i;
            continue;
        }
        // The byte at i is known to differ, so n ends up at 1 or more and the outer loop moves on.
        // The length is stored in one byte, so a run stops at 255, and a longer one goes on in the
        // next patch.
        std::size_t n = 0;
        while (i + n < image.size() && n < 255 && image[i + n] != base[i + n]) ++n;
        // A patch is a u32 offset, a u8 length and the new bytes. If only bytes 100 to 102 differ,
        // the result is 64 00 00 00 03 and three bytes, eight in all. Equal images give an empty
        // result.
        append_le32(out, static_cast<std::uint32_t>(i));
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), image.begin() + i, image.begin() + i + n);
        i += n;
    }
    return out;
}

void world_import_seeds() {
    using mr::test::MissionImageBuilder;
    // No patches at all, which is also what mission_patches gives for an unchanged builder.
    seed("world_import", "as_built", Bytes{});
    // The mission is stored as its differences from the standard image, so these seeds depend on
    // what the builder makes by default. When that changes they have to be written again, or their
    // patches land on other data.
    seed("world_import", "counts",
         mission_patches(MissionImageBuilder().unit_count(12).group_count(3).focused_unit(2)));
    seed("world_import", "no_route",
         mission_patches(MissionImageBuilder().group_route(0, -1).group_route(2, -1)));
    seed("world_import", "grid", mission_patches(MissionImageBuilder().grid(20, 12, 10)));
    seed("world_import", "no_layer", mission_patches(MissionImageBuilder().no_layer(1)));
}

}  // namespace

// Model files from a bare skeleton up to a chain of bones with several packets each.
void model_file_seeds() {
    using mr::test::ModelFileBuilder;
    using mr::test::PacketList;
    // Bone 1 hangs on bone 2 and bone 2 on bone 0, so a parent comes after its child in the file.
    // Code that goes through the bones in order cannot count on the parent being done first.
    seed("model_file", "bones_without_geometry", ModelFileBuilder(3).parent(2, 0).parent(1, 2).build());
    seed("model_file", "triangles_and_quads",
         ModelFileBuilder(2)
             .parent(1, 0)
             .geometry(0, PacketList().call().triangles(3, {mr::test::tex0_with(0x100, 0x3A00)}).end())
             .geometry(1, PacketList().call().triangles(4, {1, mr::test::tex0_with(0x200, 0x3A40)}).end())
             .build());
    mr::test::VifStream masked;
    // 0x1B has the choices in the reverse order of 0xE4: x is not written, y takes the column, z
    // the row and w the data.
    masked.stmask(0x1B).strow(1, 2, 3, 4).stcol(5, 6, 7, 8).stmod(1).stcycl(8, 4);
    // Twelve words are four vectors of three, each component 1.0, which matches the count of 4.
    masked.unpack(mr::test::VifFormat::v3_32, 1, 4, std::vector<std::uint32_t>(12, 0x3F800000), false, true);
    masked.flush().mscnt();
    seed("model_file", "masked_unpack",
         ModelFileBuilder(1).geometry(0, PacketList().call().vif(masked).end()).build());

    // Primitives whose positions come in pairs (a second position per vertex: WL twice the vertex
    // count), quads with one second position each (WL one more than the vertex count), positions
    // offset by the row (MOD 1), started by MSCALF and MSCNT, on a chain of eight bones with two
    // calls each.
    const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // Builds the stream of one call: v vertices a primitive, extra second positions, and count
    // primitives. A mode other than 0 also sets the row registers, and continued picks how the
    // program is started.
    const auto prims = [&](std::uint32_t v, std::uint32_t seconds, std::uint32_t count, std::uint32_t mode,
                           bool continued) {
        // A primitive is its positions, then one texture coordinate for each vertex, then one
        // quadword of texture data. With v = 3 and 3 second positions that is 6 + 3 + 1 = 10
        // quadwords: positions at 1 to 6, coordinates at 7 to 9, texture data at 10, and the next
        // primitive from 11 on. Address 0 holds the count.
        const std::uint32_t positions = v + seconds, stride = positions + v + 1;
        mr::test::VifStream s;
        if (mode != 0) s.stmod(mode).strow(f(0.5f), f(-2.0f), f(8.0f), 0);
        s.stcycl(1, 1).unpack(mr::test::VifFormat::s32, 0, 1, {count});
        std::vector<std::uint32_t> xyz, st, tex;
        for (std::uint32_t k = 0; k < count; ++k) {
            for (std::uint32_t j = 0; j < positions; ++j) xyz.insert(xyz.end(), {f(float(k)), f(float(j)), f(2.0f)});
            for (std::uint32_t j = 0; j < v; ++j) st.insert(st.end(), {f(0.25f * float(j)), f(float(k))});
            tex.insert(tex.end(), {0x3A00u + k, 0x100u, 0, 0});
        }
        // A cycle length of stride with a write length of positions fills one primitive's
        // positions and then skips to the next primitive. The two unpacks after it use the same
        // stride with another start, so the three interleave without overwriting each other. The
        // write length has to equal the number of vectors each primitive gets.
        s.stcycl(stride, positions).unpack(mr::test::VifFormat::v3_32, 1, count * positions, xyz);
        s.stcycl(stride, v).unpack(mr::test::VifFormat::v2_32, 1 + positions, count * v, st);
        s.stcycl(stride, 1).unpack(mr::test::VifFormat::v4_32, 1 + positions + v, count, tex);
        // The mode stays set until it is changed, so it is put back to 0 for whatever the next
        // call unpacks.
        s.stmod(0);
        // MSCNT goes on from where the program last ended, while MSCALF starts it at address 0.
        if (continued) s.mscnt(); else s.mscalf(0);
        return s;
    };
    seed("model_file", "second_positions",
         ModelFileBuilder(1).geometry(0, PacketList().call().vif(prims(3, 3, 2, 0, false)).end()).build());
    seed("model_file", "quads_offset_rows",
         ModelFileBuilder(1).geometry(0, PacketList().call().vif(prims(4, 1, 3, 1, true)).end()).build());
    ModelFileBuilder chain(8);
    for (std::uint32_t b = 1; b < 8; ++b) chain.parent(b, static_cast<std::int32_t>(b - 1));
    // Bone b gets 1 + b primitives, of three vertices on even bones and four on odd ones. A second
    // call adds one primitive with second positions and an offset row, so the mode changes within
    // each bone.
    for (std::uint32_t b = 0; b < 8; ++b)
        chain.geometry(b, PacketList().call().vif(prims(3 + b % 2, 0, 1 + b, 0, false)).call().vif(prims(3, 3, 1, 1, true)).end());
    seed("model_file", "eight_bone_chain", chain.build());
}

// A unit list and the pak file whose strings it refers to, joined into one input with only the
// list's length in front; the pak takes the rest.
void unit_list_seeds() {
    mr::test::UnitListBuilder b;
    b.bank_for("usr/ovo/dat/body.mfb", "usr/ovo/dat/body.tib");
    // Gives the string's place in the pak. Two rows use the same one, and the third has -1 for no
    // string.
    const auto arm = b.pak_string("usr/ovo/dat/arm.mfb");
    b.list(4, {{"usr/ovo/dat/a.tib", "second", arm}, {"usr/ovo/dat/b.tib", "", arm}, {"none", "", -1}});
    const Bytes list = b.list_file(), pak = b.pak_file();
    Bytes input;
    append_le32(input, static_cast<std::uint32_t>(list.size()));
    input.insert(input.end(), list.begin(), list.end());
    input.insert(input.end(), pak.begin(), pak.end());
    seed("unit_list", "two_lists", input);
}

// Input of animation_tracks: first motion, track set, track block length and bytes, motion table.
Bytes animation_input(std::uint8_t motion, std::uint8_t set, const mr::test::TrackWords& block,
                      const Bytes& motions) {
    // The block's length in bytes is four times its words, stored as a u16, low byte first. A
    // block must therefore stay below 16,384 words. The motion table has no length and runs to the
    // end.
    Bytes b = {motion, set, static_cast<std::uint8_t>(4 * block.size()), static_cast<std::uint8_t>(4 * block.size() >> 8)};
    for (const std::uint32_t w : block)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    b.insert(b.end(), motions.begin(), motions.end());
    return b;
}

void animation_tracks_seeds() {
    namespace track = mr::test::track;
    using mr::test::TrackSet;
    // The rows of a quarter turn about the z axis: x goes to y, y to -x, and z stays.
    const mr::test::Rows quarter = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // Every record kind on the two bones, looping; motion 1 starts it, waits for it and goes again.
    const auto all_kinds = mr::test::track_block(
        {TrackSet{{{0, track::program({track::wait(2), track::rotation(quarter), track::lerp_rotation(3, quarter),
                                        track::step_rotation(2, quarter), track::loop()})}},
                  {{1, track::program({track::translation(1, 2, 3), track::lerp_translation(2, 4, 5, 6), track::loop()})}}},
         TrackSet{}});
    seed("animation_tracks", "every_record_kind", animation_input(1, 1, all_kinds, mr::test::motion_table({{7, 0, 16, 2, 3, 0xFFFC}})));
    // Both programs here finish with end(), where those of the block above go round with loop().
    const auto packed = mr::test::track_block(
        {TrackSet{{{0x90, track::program({track::translation(1, 1, 1), track::end()})},
                   {1, track::program({track::wait(1), track::translation(7, 8, 9), track::end()})}},
                  {}}},
        true);
    seed("animation_tracks", "packed_entries_and_flag_branches",
         animation_input(2, 0, packed,
                         mr::test::motion_table({{0}, {4, 0, 3, 6, 3, 3, 8, 0, 1, 0, 24, 2, 8, 100, 6, 9, 4, 3, 0xFFE0}})));
}

// Writes the corpus folder by folder. Nothing is caught here, so a failure such as a folder that
// cannot be made ends the run, with the seeds before it already written.
int main(int argc, char** argv) {
    // The folder is the only argument. With any other number the program prints its usage and
    // returns 2 before it writes anything.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    // Each call fills the folders of its own target and uses nothing from the others, so their
    // order is free. A new target's seed function has to be called here, or its folder is not
    // written.
    boot_elf_seeds();
    cda_archive_seeds();
    disc_image_seeds();
    release_archive_seeds();
    inflate_seeds();
    json_seeds();
    release_list_seeds();
    sha256sums_seeds();
    stage_digests_seeds();
    install_journal_seeds();
    sound_bank_seeds();
    sound_directory_seeds();
    stream_header_seeds();
    stream_mixer_seeds();
    vif_stream_seeds();
    dma_chain_seeds();
    pss_movie_seeds();
    randomizer_settings_seeds();
    mission_edits_seeds();
    display_settings_seeds();
    ee_printf_seeds();
    vu1_digests_seeds();
    launcher_ini_seeds();
    resource_list_seeds();
    epilogue_script_seeds();
    training_script_seeds();
    save_file_seeds();
    save_payload_seeds();
    texture_bank_seeds();
    text_field_seeds();
    title_pack_seeds();
    briefing_package_seeds();
    stage_map_seeds();
    animation_tracks_seeds();
    stage_ai_data_seeds();
    mission_load_seeds();
    front_end_boot_seeds();
    msg_scene_load_seeds();
    deployment_assets_seeds();
    deployment_scene_seeds();
    campaign_objects_seeds();
    epilogue_models_seeds();
    stage_index_seeds();
    gs_texture_seeds();
    stage_scripts_seeds();
    command_lines_seeds();
    update_result_seeds();
    volume_file_seeds();
    stage_routes_seeds();
    loadout_catalogue_seeds();
    msg_script_headers_seeds();
    msg_script_seeds();
    world_import_seeds();
    model_file_seeds();
    unit_list_seeds();
    return 0;
}
