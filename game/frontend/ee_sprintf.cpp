// The front end's printf into EE memory: format, string arguments and result all lie in the
// BootImage's EE RAM. The formatting itself is the game's own (ee_format.hpp): a format from disc
// data never reaches the C library's formatter.
#include "game/frontend/front_end.hpp"
#include "game/machine/ee_format.hpp"

namespace mr {

void FrontEnd::ee_sprintf(std::uint32_t destination, std::uint32_t format,
                          std::span<const std::uint32_t> arguments) const {
    // A format without a NUL ends after the whole EE RAM has been read once.
    const std::string text = boot->read_string(format, kEeRamSize);
    const std::string out = format_ee_printf(text, arguments, [this](std::uint32_t address) {
        return boot->read_string(address, static_cast<std::uint32_t>(kEePrintfStringMax));
    });
    boot->write_string(destination, out);
}

}  // namespace mr
