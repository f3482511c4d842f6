/*
 * Turns the bytes of a resource list into texture and model names, and reads short strings out of
 * mission memory. The bytes are first cut into lines, then scanned twice, once for TEX and once
 * for MDL, so each kind has its own limit of ten and keeps its file order. Both scans cut a line
 * with split_tokens and take the names from the tokens after the first.
 */
#include "game/mission/flow/resource_list.hpp"

#include "game/machine/simulation.hpp"

#include <string_view>

namespace mr {

namespace {

constexpr std::size_t kTokenLimit = 49;
constexpr int kLinesPerKind = 10;
constexpr std::size_t kEeStringLimit = 64;

std::vector<std::string> cut_lines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t c : bytes) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) lines.push_back(std::move(line));
            // A moved-from string has no guaranteed content, so it is cleared before reuse. In a
            // CR LF pair the LF then finds an empty line, which is dropped.
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// A keyword line: after leading spaces and tabs, at least three bytes that begin with the keyword.
bool keyword_line(const std::string& line, std::string_view keyword) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.size() - start < 3) return false;
    return std::string_view(line).substr(start, 3) == keyword;
}

}  // namespace

std::vector<std::string> split_tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : line) {
        if (c == ',') {
            tokens.push_back(std::move(token));
            token.clear();
        } else if (c != ' ' && c != '\t' && token.size() < kTokenLimit) {
            token.push_back(c);
        }
    }
    tokens.push_back(std::move(token));
    return tokens;
}

ResourceList parse_resource_list(const std::vector<std::uint8_t>& bytes) {
    const std::vector<std::string> lines = cut_lines(bytes);
    ResourceList list;

    int counted = 0;
    for (const std::string& line : lines) {
        if (counted == kLinesPerKind) break;
        if (!keyword_line(line, "TEX")) continue;
        const std::vector<std::string> tokens = split_tokens(line);
        // The line is counted before its tokens are checked, so a TEX line without a comma adds no
        // name but still uses one of the ten places.
        ++counted;
        if (tokens.size() < 2) continue;
        (tokens[0] == "TEX_DMY" ? list.dummy_textures : list.textures).push_back(tokens[1]);
    }

    counted = 0;
    for (const std::string& line : lines) {
        if (counted == kLinesPerKind) break;
        if (!keyword_line(line, "MDL")) continue;
        const std::vector<std::string> tokens = split_tokens(line);
        ++counted;
        // MDL_DMY lines were already counted, so ten of them ahead of a real MDL line keep that
        // model out of the list.
        if (tokens.size() < 2 || tokens[0] == "MDL_DMY") continue;
        list.models.push_back({tokens[1], tokens.size() >= 3 ? tokens[2] : std::string(),
                               tokens.size() >= 4 ? tokens[3] : std::string()});
    }
    return list;
}

std::string read_ee_string(const Simulation& sim, std::uint32_t address) {
    SimMemory mem = sim.memory();
    std::string text;
    for (std::size_t i = 0; i < kEeStringLimit; ++i) {
        const std::uint8_t c = mem.read8(address + static_cast<std::uint32_t>(i));
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace mr
