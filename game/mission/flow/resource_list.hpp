#pragma once
// A stage epilogue's resource list (its ".tmd" file): a short text of TEX and MDL lines naming the
// textures and models the scene uses. Nothing in it is an error: lines of other kinds, short lines,
// lines beyond the tenth of a kind and over-long tokens are passed over or cut.

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

class Simulation;

struct ResourceList {
    struct ModelLine {
        std::string t1;  // the model file
        std::string t2;  // second file, empty when absent
        std::string t3;  // third file, empty when absent
        bool operator==(const ModelLine&) const = default;
    };
    std::vector<std::string> dummy_textures;  // TEX_DMY lines
    std::vector<std::string> textures;        // every other TEX line
    std::vector<ModelLine> models;            // MDL lines but MDL_DMY
};

// Lines end at LF or CR; empty lines are dropped. At most ten TEX and ten MDL keyword lines count.
ResourceList parse_resource_list(const std::vector<std::uint8_t>& bytes);

// The line cut at every comma, spaces and tabs dropped, each token kept to its first 49 bytes;
// c commas always give c + 1 tokens.
std::vector<std::string> split_tokens(const std::string& line);

// The bytes from `address` up to the first NUL, at most 64, each read through the mission's
// checked memory (its errors pass out).
std::string read_ee_string(const Simulation& sim, std::uint32_t address);

}  // namespace mr
