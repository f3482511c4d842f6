#pragma once
// Unit type and weapon data files for the archive: the u32 at +0 points at four NUL-terminated
// names (model, animation, sub-model, AI program), the u32 at +4 at a block whose s16 at +94 is the
// skill. The file is padded with zeros to `size` bytes (vantframes are 448 or 432 bytes long).

#include "tests/support/le_bytes.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct UnitTypeFile {
    std::string model;
    std::string animation;
    std::string sub_model;
    std::string program;
    std::int16_t skill = 0;
    std::uint32_t size = 0;  // 0: just long enough

    // Names at +8, the skill block right after them.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(8, 0);
        put_le32(out, 0, 8);
        for (const std::string* name : {&model, &animation, &sub_model, &program}) {
            out.insert(out.end(), name->begin(), name->end());
            out.push_back(0);
        }
        const auto block = static_cast<std::uint32_t>(out.size());
        put_le32(out, 4, block);
        put_le16(out, block + 94, static_cast<std::uint16_t>(skill));
        if (size != 0) out.resize(size, 0);
        return out;
    }
};

}  // namespace mr::test
