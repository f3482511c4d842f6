/*
 * Converts a path to narrow text using the standard library's own conversion.
 */
#include "game/host/path_text.hpp"

namespace mr {

std::string path_text(const std::filesystem::path& path) { return path.string(); }

}  // namespace mr
