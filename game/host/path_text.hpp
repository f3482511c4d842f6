#pragma once
// A path as narrow text for messages. The one place that decides the encoding: with the GCC
// runtime this is UTF-8 on Windows (a conversion that cannot fail) and the bytes as they are on
// Linux.

#include <filesystem>
#include <string>

namespace mr {

std::string path_text(const std::filesystem::path& path);

}  // namespace mr
