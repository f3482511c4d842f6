#pragma once
// The layout check: proves, without a window, that every text a control can hold fits into it at
// five display scalings, and reports the window's size at each. The text measurement itself is
// the system's (GDI under Windows, launcher/win/layout_check_win.hpp); the rules are here.

#include "launcher/launcher_layout.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace mr {

struct TextSize {
    int w = 0, h = 0;
};

// Measures texts with the launcher's fonts at one DPI at a time.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Makes the normal and title fonts for `dpi` current.
    virtual void set_dpi(int dpi) = 0;
    // Rectangle a text needs when wrapped at words into `width`, without prefix processing;
    // `edit_wrap` applies the edit-control wrapping rule.
    virtual TextSize wrapped(std::wstring_view text, int width, bool title_font, bool edit_wrap) = 0;
    // Extent of the text on one line.
    virtual TextSize extent(std::wstring_view text, bool title_font) = 0;
    // Extra width and height of the launcher window's frame at `dpi`.
    virtual TextSize frame(int dpi) = 0;
};

struct LayoutCheckSink {
    TextMeasurer* measurer = nullptr;
    int dpi = 96;
    std::vector<std::string> clipped;  // report lines of clipped texts (UTF-8)
};

// A text checked in addition to a control's own samples (used by tests to prove that clipping
// is found and reported).
struct ExtraLayoutSample {
    int control;
    std::wstring text;
};

inline constexpr int kLayoutCheckDpis[5] = {96, 120, 144, 168, 192};

// The texts measured for one control at the layout check.
std::vector<std::wstring> layout_check_samples(int control);

// Measures one text for one control; adds a report line to the sink when it does not fit.
void measure_control_text(LayoutCheckSink& sink, const ControlSpec& row, std::wstring_view text);

// Builds the report (lines end with LF) and counts the clipped texts.
std::string layout_check_report(TextMeasurer& measurer, const std::vector<ExtraLayoutSample>& extra,
                                int& clipped_total);

// Writes the report (text mode: CR LF on disk) and returns 3 when any text was clipped, else 0.
int run_layout_check_with(const std::wstring& output_file, TextMeasurer& measurer,
                          const std::vector<ExtraLayoutSample>& extra = {});

}  // namespace mr
