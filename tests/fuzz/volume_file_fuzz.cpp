// The volume file the launcher names with --volume-file (its launcher.ini), which the game polls
// while it runs: the first line that begins "volume=" gives the master volume.
//
// Input: u8 the volume before the poll (modulo 101), then the file.
//
// What must hold: the volume stays within 0..100; the poll prints "audio: volume N %" exactly when
// it changed the volume, with the new volume; a poll that finds the file's time unchanged changes
// nothing and prints nothing; a file without a "volume=" line changes nothing.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a file whose volume line set the volume.
#include <cstdio>
#include <string>
#include <vector>

#include "game/host/app_state.hpp"
#include "game/host/audio_runtime.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

// What the poll prints, through a temporary file.
std::string poll(mr::AppState& app) {
    std::FILE* out = std::tmpfile();
    FUZZ_CHECK(out != nullptr);
    mr::audio::volume_file_poll(app, out);
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    const std::size_t n = std::fread(text.data(), 1, text.size(), out);
    std::fclose(out);
    FUZZ_CHECK(n == text.size());
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const int before = in.u8() % 101;
    const std::vector<std::uint8_t> file = in.rest();
    const auto path = mr::fuzz::scratch() / "launcher.ini";
    mr::fuzz::write_file(path, file);

    mr::AppState app;
    app.volume = before;
    app.volume_file = path;
    app.volume_file_time = -1;  // no time seen yet that the file could have
    const std::string printed = poll(app);
    FUZZ_CHECK(app.volume >= 0 && app.volume <= 100, std::to_string(app.volume));
    if (app.volume == before) {
        FUZZ_CHECK(printed.empty(), printed);
    } else {
        FUZZ_CHECK(printed == "audio: volume " + std::to_string(app.volume) + " %\n", printed);
    }
    const std::string text(file.begin(), file.end());
    const bool has_line = mr::fuzz::starts_with(text, "volume=") || text.find("\nvolume=") != std::string::npos;
    FUZZ_CHECK(has_line || app.volume == before, "a file without a volume line changed the volume");

    const int after = app.volume;
    app.volume = after == 0 ? 1 : after - 1;
    const int kept = app.volume;
    FUZZ_CHECK(poll(app).empty() && app.volume == kept, "a file whose time did not change was read again");
    if (after != before) mr::fuzz::reached();
    return 0;
}
