// update_result.txt, the updater's result file, as the launcher restarted by the updater reads it:
// its lines (LF ends a line, one CR before it is dropped), the update row's state and text made from
// them, and the text of a partial rollback.
//
// Input: the file.
//
// What must hold: no line holds a line feed, and there is one line per line feed (and one more
// for text after the last); the row is left up to date ("ok") or failed, with a text of at most
// two lines (one CR LF, no other line feed) that the row shows; a partial rollback's text is the
// "Update failed" line and the line naming the backup folder by its own name (no folder before it).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a file with a result word on its first line.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "launcher/paths.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "update/update_result.hpp"
#include "update/update_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = mr::fuzz::scratch() / "update_result.txt";
    mr::fuzz::write_file(path, data, size);
    std::vector<std::string> lines;
    FUZZ_CHECK(mr::read_text_lines(mr::from_fs_path(path), lines));
    const std::size_t feeds = static_cast<std::size_t>(std::count(data, data + size, '\n'));
    const bool tail = size > 0 && data[size - 1] != '\n';
    FUZZ_CHECK(lines.size() == feeds + (tail ? 1 : 0), std::to_string(lines.size()) + " lines");
    for (const std::string& line : lines) FUZZ_CHECK(line.find('\n') == std::string::npos);

    mr::update::UpdateState s;
    mr::update::apply_update_result(s, lines);
    FUZZ_CHECK(s.state == mr::update::kUpToDate || s.state == mr::update::kDownloadFailed,
               std::to_string(s.state));
    FUZZ_CHECK(s.state == mr::update::kUpToDate || lines.empty() || lines[0] != "ok");
    const std::size_t row_feeds = static_cast<std::size_t>(std::count(s.message.begin(), s.message.end(), '\n'));
    const std::size_t crlf = s.message.find("\r\n");
    FUZZ_CHECK(row_feeds == 0 || (row_feeds == 1 && crlf != std::string::npos), "the row's text has more lines");
    const mr::update::UpdateRowView view = mr::update::update_row_view(s, false, std::chrono::steady_clock::now());
    FUZZ_CHECK(view.text.find(s.message) != std::string::npos, "the row does not show the text");

    if (!lines.empty() && lines[0] == mr::update::kResultPartial) {
        const std::string text = mr::update::partial_update_text(lines);
        const std::size_t cut = text.find("\r\n");
        FUZZ_CHECK(mr::fuzz::starts_with(text, "Update failed") && cut != std::string::npos, text);
        const std::string second = text.substr(cut + 2);
        const std::string prefix = "Old copies: update_backup\\";
        FUZZ_CHECK(mr::fuzz::starts_with(second, prefix) && second.back() == '.', second);
        const std::string folder = second.substr(prefix.size(), second.size() - prefix.size() - 1);
        FUZZ_CHECK(folder.find_first_of("\\/") == std::string::npos, "the backup folder keeps its path: " + folder);
    }
    if (!lines.empty() && (lines[0] == "ok" || lines[0] == "rolledback" || lines[0] == "failed" ||
                           lines[0] == mr::update::kResultPartial))
        mr::fuzz::reached();
    return 0;
}
