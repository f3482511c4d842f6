#pragma once
// The host's local time, for the date stamps the game writes (save files, best records).

#include <ctime>

namespace mr {

// The local time now; a zeroed time when the system cannot give one.
std::tm system_local_time();
// The local time of the moment `t`; zeroed when the system cannot give one.
std::tm local_time_of(std::time_t t);

}  // namespace mr
