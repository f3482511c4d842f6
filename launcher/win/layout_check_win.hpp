#pragma once
// The layout check with GDI's text measurement and the launcher's own fonts
// (launcher/win/layout_check_win.cpp).

#include "launcher/layout_check.hpp"

#include <string>
#include <vector>

namespace mr {

// Writes the report of the check with the system's text measurement; returns 3 when any text was
// clipped, else 0.
int run_layout_check(const std::wstring& output_file, const std::vector<ExtraLayoutSample>& extra = {});

}  // namespace mr
