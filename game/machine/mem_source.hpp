#pragma once
// MemSource: how EE memory is read by code that runs for the front end and for missions alike (the
// renderers, the frame-build task, the audio side), without knowing whether a mission runs. The
// Game and a running mission's Simulation implement it.

#include <cstddef>
#include <cstdint>

namespace mr {

class MemSource {
public:
    virtual ~MemSource() = default;
    // One little-endian word.
    virtual std::uint32_t read32(std::uint32_t address) const = 0;
    // `count` consecutive words from the address on into the destination.
    virtual void read_words(std::uint32_t address, std::uint32_t* destination, std::size_t count) const = 0;

protected:
    MemSource() = default;
    MemSource(const MemSource&) = default;
    MemSource& operator=(const MemSource&) = default;
};

}  // namespace mr
