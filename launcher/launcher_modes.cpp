/*
 * Turns the launcher's arguments into one request and makes the texts and names that depend on how
 * it was started. Self-test and layout check are decided first and end the parsing; otherwise the
 * update switches are gathered and the window remains the default mode. For a portable copy, the
 * folder's hash becomes part of the instance names.
 */
#include "launcher/launcher_modes.hpp"

#include "common/text.hpp"

#include <cstdio>

namespace mr {

LauncherRequest parse_launcher_args(const std::vector<std::wstring>& args) {
    LauncherRequest r;
    r.args = args;
    // With too few arguments the mode is not taken: "--selftest" and an image alone fall through
    // and open the window.
    if (args.size() >= 3 && args[0] == L"--selftest") {
        r.mode = LauncherMode::selftest;
        r.image = args[1];
        r.result_file = args[2];
        if (args.size() >= 4) r.data_folder = args[3];
        return r;
    }
    if (args.size() >= 2 && args[0] == L"--layoutcheck") {
        r.mode = LauncherMode::layoutcheck;
        r.layout_output = args[1];
        return r;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--update-done") r.update_done = true;
        // ++i steps over the folder, so its text is not read as a switch by this loop. Without a
        // folder after it, the switch is ignored.
        if (args[i] == L"--update-stage" && i + 1 < args.size()) r.update_stage = args[++i];
    }
    for (const auto& a : args) {
        if (a == L"--update-cli") r.mode = LauncherMode::update_cli;
    }
    return r;
}

std::string selftest_result_text(bool verified, std::wstring_view status,
                                 std::wstring_view game_data_folder) {
    const std::string text = std::string(verified ? "OK" : "REJECTED") + "\n" + utf16_to_utf8(status) + "\n" +
                             "data folder: " + utf16_to_utf8(game_data_folder) + "\n";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::uint64_t fnv1a_utf16le(std::wstring_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint16_t>(c);
        for (const std::uint8_t byte :
             {static_cast<std::uint8_t>(unit & 0xFF), static_cast<std::uint8_t>(unit >> 8)}) {
            // XOR comes before the multiplication, low byte before high byte; another order gives
            // other hashes and so other instance names. The product wraps at 64 bits, and an empty
            // text returns the start value.
            h ^= byte;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

InstanceNames instance_names(bool portable, std::wstring_view exe_folder_lower) {
    InstanceNames n{L"MorvexRidgePC_RC1_Launcher", L"MorvexRidgeLauncher"};
    if (portable) {
        char buf[32];
        // Zero padding gives 16 digits for every hash; with the underscore that is 17 characters,
        // well inside the buffer.
        std::snprintf(buf, sizeof buf, "_%016llX",
                      static_cast<unsigned long long>(fnv1a_utf16le(exe_folder_lower)));
        const std::wstring suffix(buf, buf + std::char_traits<char>::length(buf));
        n.mutex_name += L"_Portable" + suffix;
        n.class_name += L"Portable" + suffix;
    }
    return n;
}

}  // namespace mr
