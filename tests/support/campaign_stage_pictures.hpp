#pragma once
// What a person sees of the campaign fixture's first mission, and what the 3D scene needs to draw
// it. The map: a checker of two greens with a compass rose whose north point (and the "N" above it,
// room given) is red, north at the top, carried by the stage's map picture layer, which the
// deployment's map and the mission HUD's map window show, and by the ground's tiles in the 3D
// scene.
//
// What a reader must not miss: the game's world is x east, y down, z north (a unit's head has a
// lower y than its feet), its camera's up vector (0, 1, 0) in those terms; and the map's layers,
// the picture's among them, hold their cells row by row from the map's south edge (cell z 0
// first), which the map windows draw mirrored, so that north shows at the top. The units: boxes whose faces show the side's colour and letter, drawn by the scene
// renderer through a microprogram of the VU1 program table (so through its bound translation, or
// the interpreter), with the view's constants the draw reads. The sky behind the scene, and the
// HUD's sprite banks as shapes, digits and letters.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/stage_map.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/support/unit_world_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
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

// The map picture as a person sees it, north at the top: `width` x `height` pixels (at least 16
// each).
IndexPicture campaign_map_picture(int width, int height);
// The same picture as the map's picture layer holds it: row z is map cell row z, counted from the
// south edge (the picture turned upside down).
IndexPicture campaign_map_layer(int width, int height);

// A PSMT8 CLUT (1,024 bytes, as its transfer carries it) whose indices 0..15 are the palette's
// colours and the rest transparent black. Each of the first sixteen colours also stands where the
// GS's CSM1 order would look for it, so the CLUT reads alike in either order.
std::vector<std::uint8_t> index8_clut(const Palette& palette);

// A unit's face: 32 x 32, the side's colour (blue the player's, red the enemy's) in a white frame,
// a yellow wedge pointing up (forward) and the side's letter, F or E.
inline constexpr std::uint8_t kFriendInk = ink::kBlue;
inline constexpr std::uint8_t kEnemyInk = ink::kRed;
IndexPicture campaign_unit_picture(bool enemy);

// The units' GS blocks: the face's image and CLUT, as the model's TEX0 names them (the draw adds
// the unit's texture base to both).
inline constexpr std::uint16_t kUnitImageBlock = 0;
inline constexpr std::uint16_t kUnitClutBlock = 0x100;
// The unit's model file: one bone whose geometry is a box without a bottom, `half` units to each
// side and `height` high from its feet (up, so to y = -height), every face showing the whole face
// picture upright and unmirrored seen from outside, the top's wedge pointing forward (+z), drawn by the
// program `program` of the table: kUnitProgram, the microcode of the lit textured triangles, or 7,
// the native program that serves the same batch. Each triangle comes in both windings, so the box
// shows from every side.
std::vector<std::uint8_t> campaign_unit_model(float half, float height, std::uint16_t program);
// The face picture's texture bank, for the model of the same name.
std::vector<std::uint8_t> campaign_unit_bank(bool enemy);

// The units' box size: half its width and its height.
inline constexpr float kUnitHalfWidth = 3.0f;
inline constexpr float kUnitHeight = 8.0f;
// Gives the world's models (the enemy type's model the enemy's face, the others the player's)
// the box geometry and puts each one's face bank beside it (its name with ".tib").
void add_campaign_unit_looks(StageUnitWorld& world, CdaArchiveBuilder& archive);

// Where the stage's drawing data lies in EE memory (above the stage content's texts, below the
// heap's header, GameHeap::kBootHeader).
inline constexpr std::uint32_t kCampaignDrawArea = 0x4CF800;   // 256 bytes: the programs' empty tags
inline constexpr std::uint32_t kCampaignMicrocode = 0x4CF900;  // the units' program: its tag and code

// The program the units' models call: the microprogram of lit, textured triangles with a normal per
// vertex (the batch the native program 7 serves, records of 11 quadwords from TOP + 1), in a slot
// of its own so that the native program 7 does not take its calls. Its code has the size of the
// translation table's row of that scheme, whose translation the binder binds once it has agreed
// with the interpreter on the first calls.
inline constexpr std::uint16_t kUnitProgram = 8;
// The translation table's row of that scheme.
inline constexpr std::size_t kUnitTranslationRow = 7;

// The VU1 program table (16 words): every program a DMA tag of its own, without microcode but for
// kUnitProgram's, which carries the microcode above; the other programs the models call (the
// ground's 7) run their native counterparts.
void add_campaign_vu1_programs(FrontEndData& data);

// The view's constants that the camera's projection, the models' clipping and the map pass's tile
// culling read: the projection scales (1), the near and far depths, the up vector (0, 1, 0), the
// clip volume's limits and the tiles' sample points.
void add_campaign_view_constants(FrontEndData& data);

// Puts the map picture, one pixel a cell, into the map's picture layer with its CLUT.
void paint_campaign_map(StageMap& map);

// The ground of the 3D scene: every tile of the stage's map its own tile type (its heights as its
// old type's) whose model is a square the tile's size at the type's corner heights, textured with
// the tile's cells of the map picture, one texel a cell; so the checker and the compass rose lie on
// the terrain as the map window shows them. The pictures go into the map's uploaded bank, on GS
// pages of their own from kGroundFirstPage; the tile pool of the mission's view mode holds the
// whole tile window.
inline constexpr std::uint32_t kGroundFirstPage = 0x190;
inline constexpr std::uint16_t kGroundClutBlock = 0x3F00;
inline constexpr int kGroundTexels = 16;  // a tile's picture side; its cells take the first ten
void add_campaign_ground(StageFixture& stage);

// The sky behind the 3D scene: the map background's three band pictures, vertical gradients from
// a deep blue at the top to a pale haze (the sky palette's indices 1..15), on GS pages of their own
// after the ground's.
inline constexpr std::uint32_t kSkyFirstPage = 0x1A0;
inline constexpr std::uint16_t kSkyClutBlock = 0x3F10;
Palette sky_palette();

// The mission HUD's sprite banks (the HUD fixture's chains of `banks` banks named by `id`):
// the number sprites' chain bank k the digit k, every other bank a white shape on clear (a disc,
// a ring, a triangle pointing up, a square frame, a plus and a cross for banks 0 to 5) or, from
// bank 6 on, the letter A, B, ...; each drawn 2 texels a pixel, so that the HUD's half-size
// sprites keep it whole. Each picture's image and CLUT (the standard palette) take a GS block of
// their own from kHudImageBlocks and kHudClutBlocks, bank k of the chain named id at
// id - HudFixture::kGlyphsId + k: clear of the blocks that the message scenes' banks upload.
inline constexpr std::uint16_t kHudImageBlocks = 0x3500;
inline constexpr std::uint16_t kHudClutBlocks = 0x3C40;
IndexPicture campaign_hud_picture(std::uint16_t id, std::uint32_t bank);
// The pause menu's set (the 9-sprite chain, HudFixture::kNineSetId), drawn at its own size: bank 0
// the panel behind the items ("PAUSE" at its top), 1 the cursor's (clear: the menu puts it in the
// middle of the panel, and the chosen item is the bright one), 2 "RESUME", 3 "QUIT",
// 4 "OPTIONS", 5 "RESTART", 7 and 8 the three-item menu's "RESUME" and "QUIT" (with a bar under
// them), 6 unused. On GS pages of their own from kPauseFirstPage, their CLUTs from
// kPauseClutBlock.
// The game centres the panel on (300, 164) and draws the items' rows from y 133 to 199 and the
// prompt of QUIT or RESTART under them, its NO down to y 252: the panel, a 128 x 256 picture, is
// drawn from its row kPausePanelTop (y 100 on the screen) for kPausePanelHeight rows (to y 260),
// clear above and below.
inline constexpr int kPausePanelTop = 64, kPausePanelHeight = 160;
inline constexpr std::uint32_t kPauseMenuBanks = 9;
inline constexpr std::uint32_t kPauseFirstPage = 0x1C0;
inline constexpr std::uint16_t kPauseClutBlock = 0x39E0;
std::string campaign_pause_item(std::uint32_t bank);
IndexPicture campaign_pause_picture(std::uint32_t bank);
std::vector<std::uint8_t> campaign_hud_bank_file(std::uint32_t banks, std::uint16_t id);
IndexPicture campaign_sky_band(int band);
void add_campaign_sky(StageFixture& stage);

}  // namespace mr::test
