// The reader of mr_view_settings.ini.
//
// Input: u8 choosing the largest draw distance the machine allows (1, 2, 4 or 8), then the file.
//
// What must hold: every setting read is one the game can use (draw distance 1, 2, 4 or 8 and at
// most the allowed one, 30 or 60 frames, render scale 1..4, window size 0..5, a listed HUD scale
// and field of view), every note ends its line, and the settings written out read back the same
// with no note, from the file and from the text.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a text that sets a setting or gives a
// note.
#include <algorithm>
#include <initializer_list>

#include "game/pc/display_settings.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

bool one_of(int v, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const int max_draw_distance = 1 << (in.u8() & 3);
    const std::vector<std::uint8_t> file = in.rest();
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());

    std::string notes;
    const mr::DisplaySettings s = mr::parse_display_settings(text, max_draw_distance, &notes);
    FUZZ_CHECK(one_of(s.draw_distance, {1, 2, 4, 8}) && s.draw_distance <= max_draw_distance);
    FUZZ_CHECK(one_of(s.target_fps, {30, 60}));
    FUZZ_CHECK(s.render_scale >= 1 && s.render_scale <= 4);
    FUZZ_CHECK(s.window_size >= 0 && s.window_size <= 5);
    FUZZ_CHECK(one_of(s.hud_scale, {75, 100, 125, 150}));
    FUZZ_CHECK(one_of(s.fov, {55, 60, 64, 70, 75, 80, 85, 90, 95, 100}));
    FUZZ_CHECK(notes.empty() || notes.back() == '\n');
    if (!(s == mr::DisplaySettings{}) || !notes.empty()) mr::fuzz::reached();

    const std::string written = s.to_text();
    std::string again_notes;
    FUZZ_CHECK(mr::parse_display_settings(written, max_draw_distance, &again_notes) == s, written);
    FUZZ_CHECK(again_notes.empty(), again_notes);

    // The same through a file, saved and read back.
    const auto path = mr::fuzz::scratch() / "mr_view_settings.ini";
    mr::fuzz::write_file(path, file);
    FUZZ_CHECK(mr::read_display_settings_file(path, max_draw_distance, nullptr) == s);
    FUZZ_CHECK(s.save(path));
    FUZZ_CHECK(mr::read_display_settings_file(path, max_draw_distance, nullptr) == s);
    return 0;
}
