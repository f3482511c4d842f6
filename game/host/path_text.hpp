#pragma once
// A path as narrow text for messages: the system's current code page where the path fits it,
// else its UTF-8 form, so that reporting a path never fails itself.

#include <filesystem>
#include <string>

namespace mr {

std::string path_text(const std::filesystem::path& path);

}  // namespace mr
