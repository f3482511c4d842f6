#include "game/host/path_text.hpp"

namespace mr {

std::string path_text(const std::filesystem::path& path) {
    try {
        return path.string();
    } catch (...) {
        const auto utf8 = path.u8string();
        return std::string(utf8.begin(), utf8.end());
    }
}

}  // namespace mr
