#pragma once
// The statistics of one ended or restarted mission, as far as the host reads them.

#include <cstdint>

namespace mr {

struct MissionStats {
    std::int32_t end_code = 0;  // the mission frame's exit code
    std::uint8_t failed = 0;    // the mission was failed
};

}  // namespace mr
