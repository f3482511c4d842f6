#pragma once
// The effect packet words of a tick read back as GIF packets in PACKED mode: each packet's tag, its
// register list and its quadwords (NLOOP x NREG of them, two 64-bit words each). A+D state blocks
// come out as packets whose register list is 0xE, their quadwords (data, register) pairs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace mr::test {

struct EffectPacket {
    std::uint64_t tag = 0;
    std::uint64_t regs = 0;
    std::vector<std::array<std::uint64_t, 2>> data;

    std::uint32_t nloop() const { return static_cast<std::uint32_t>(tag & 0x7FFF); }
    bool state_block() const { return regs == 0xE; }
    // The data written to GS register `reg` in a state block, if it is there.
    std::optional<std::uint64_t> reg(std::uint64_t r) const {
        for (const auto& q : data)
            if (q[1] == r) return q[0];
        return std::nullopt;
    }
};

inline std::vector<EffectPacket> read_effect_packets(std::span<const std::uint64_t> words) {
    std::vector<EffectPacket> out;
    std::size_t i = 0;
    while (i + 1 < words.size()) {
        EffectPacket p;
        p.tag = words[i];
        p.regs = words[i + 1];
        i += 2;
        std::uint32_t nreg = static_cast<std::uint32_t>(p.tag >> 60);
        if (nreg == 0) nreg = 16;
        const std::size_t count = static_cast<std::size_t>(p.nloop()) * nreg;
        if (i + 2 * count > words.size()) throw std::runtime_error("effect packet runs past the words");
        for (std::size_t q = 0; q < count; ++q) p.data.push_back({words[i + 2 * q], words[i + 2 * q + 1]});
        i += 2 * count;
        out.push_back(std::move(p));
    }
    return out;
}

// Packets whose tag is `tag`.
inline std::vector<EffectPacket> packets_with_tag(const std::vector<EffectPacket>& all, std::uint64_t tag) {
    std::vector<EffectPacket> out;
    for (const EffectPacket& p : all)
        if (p.tag == tag) out.push_back(p);
    return out;
}

}  // namespace mr::test
