// The front end's printf into EE memory: format, string arguments and result all lie in the
// BootImage's EE RAM. The formatting itself is the game's own (ee_format.hpp): a format from disc
// data never reaches the C library's formatter.
#include "game/frontend/front_end.hpp"
#include "game/frontend/ui_text.hpp"

namespace mr {

void FrontEnd::ee_sprintf(std::uint32_t destination, std::uint32_t format,
                          std::span<const std::uint32_t> arguments) const {
    EeView m = ee;
    ui_text::ee_sprintf(m, destination, format, arguments);
}

}  // namespace mr
