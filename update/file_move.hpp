#pragma once
// Moving a freshly written file onto its final name, which must not exist yet, with the data
// written through to the disk before the call returns.

#include <string>

namespace mr::update {

bool move_new_file(const std::wstring& from, const std::wstring& to);

}  // namespace mr::update
