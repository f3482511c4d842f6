#pragma once
// Writes an RGBA image as a PNG file (8-bit RGB, the alpha left out, deflate's stored blocks), so a
// test's frame can be looked at in any image viewer.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mr::test {

// `pixels` row after row from the top, red in the lowest byte of each word. Throws
// std::runtime_error when the file cannot be written.
void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint32_t>& pixels);

// The PNG file's bytes.
std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels);

}  // namespace mr::test
