#pragma once
// The pictures of the campaign fixture's first mission that a person looks at: the map, a checker
// of two greens with a compass rose whose north point (and the "N" above it, room given) is red,
// north at the top, carried by the stage's map picture layer, which the deployment's map and the
// mission HUD's map window show.

#include "tests/support/fixture_pictures.hpp"
#include "tests/support/stage_map.hpp"

#include <cstdint>
#include <vector>

namespace mr::test {

// The map picture's two checker colours (cells of kMapCheckerCell pixels, A at the top-left) and
// the compass rose's north colour.
inline constexpr std::uint8_t kMapCheckerA = ink::kGreen;
inline constexpr std::uint8_t kMapCheckerB = ink::kDarkGreen;
inline constexpr std::uint8_t kMapNorth = ink::kRed;
inline constexpr int kMapCheckerCell = 5;
// The stage map's layer that holds its picture.
inline constexpr int kMapPictureLayer = 5;

// The map picture, `width` x `height` pixels (at least 16 each).
IndexPicture campaign_map_picture(int width, int height);

// A PSMT8 CLUT (1,024 bytes, as its transfer carries it) whose indices 0..15 are the palette's
// colours and the rest transparent black. Each of the first sixteen colours also stands where the
// GS's CSM1 order would look for it, so the CLUT reads alike in either order.
std::vector<std::uint8_t> index8_clut(const Palette& palette);

// Puts the map picture, one pixel a cell, into the map's picture layer with its CLUT.
void paint_campaign_map(StageMap& map);

}  // namespace mr::test
