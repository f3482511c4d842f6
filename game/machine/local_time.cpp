#include "game/machine/local_time.hpp"

namespace mr {

std::tm system_local_time() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    return local ? *local : std::tm{};
}

}  // namespace mr
