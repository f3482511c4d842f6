/*
 * Turns a time_t into local calendar fields, copied out of std::localtime's shared static buffer.
 */
#include "game/machine/local_time.hpp"

namespace mr {

std::tm system_local_time() { return local_time_of(std::time(nullptr)); }

std::tm local_time_of(std::time_t t) {
    const std::tm* local = std::localtime(&t);
    return local ? *local : std::tm{};
}

}  // namespace mr
