/*
 * Pokes the words of VIF codes, environment packets, instances and draw areas into a mission image
 * at addresses the caller picks. The caller must keep these ranges apart, as nothing here
 * allocates.
 */
#include "tests/support/scene_ee_builder.hpp"

namespace mr::test {

// A NUM of 256 wraps to 0: mpg_code(256, 16) gives 0x4A000010.
std::uint32_t mpg_code(std::uint32_t num, std::uint32_t load) {
    return 0x4A000000u | (num & 0xFF) << 16 | (load & 0xFFFF);
}

void put_environment(MissionImageBuilder& b, std::uint32_t entry, std::uint32_t packet,
                     const EnvironmentPacket& p) {
    b.put32(entry + 4, packet);
    b.put32(packet + 16, p.unpack_code);
    const std::uint32_t nloop =
        p.nloop >= 0 ? static_cast<std::uint32_t>(p.nloop) : static_cast<std::uint32_t>(p.writes.size());
    // The GIF tag starts here, at +20, with EOP as bit 15: two writes give 0x8002. A set nloop
    // changes only this count, not the writes stored from +36.
    b.put32(packet + 20, 0x8000u | (nloop & 0x7FFF));
    b.put32(packet + 24, p.nreg << 28);
    b.put32(packet + 28, p.reg0);
    for (std::size_t i = 0; i < p.writes.size(); ++i) {
        const std::uint32_t at = packet + 36 + 16 * static_cast<std::uint32_t>(i);
        b.put32(at, static_cast<std::uint32_t>(p.writes[i].data));
        b.put32(at + 4, static_cast<std::uint32_t>(p.writes[i].data >> 32));
        b.put32(at + 8, p.writes[i].reg);
    }
}

void put_instance(MissionImageBuilder& b, std::uint32_t instance, std::uint32_t bones_address,
                  const std::vector<std::uint32_t>& packets) {
    b.put32(instance + 24, static_cast<std::uint32_t>(packets.size()));
    b.put32(instance + 32, bones_address);
    for (std::size_t i = 0; i < packets.size(); ++i)
        b.put32(bones_address + 288 * static_cast<std::uint32_t>(i) + 4, packets[i]);
}

void put_draw_area(MissionImageBuilder& b, std::uint32_t address, std::uint32_t first) {
    // The 64 words end at +279; +280 is left untouched.
    for (std::uint32_t i = 0; i < 64; ++i) b.put32(address + 24 + 4 * i, first + i);
    for (std::uint32_t i = 0; i < 4; ++i) b.put32(address + 284 + 4 * i, first + 64 + i);
}

}  // namespace mr::test
