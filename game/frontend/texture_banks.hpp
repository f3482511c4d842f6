#pragma once
// Texture banks that lie in EE memory: walking a chain, building the GS upload chain of a whole
// chain (which the 2D layer executes each time it is queued), cutting large images into transfers
// the GS can take, the immediate upload into the emulated GS memory, moving a chain's GS
// destinations, and the BankHandle that owns a loaded bank file with its upload chain.
//
// A bank: +0 u16 image PSM (bits 0-5), +2 u16 magic 0xBEC3, +4 u32 offset of its CLUT transfer
// block (0 = none), +8 u32 offset of its image transfer block (0 = none), +12 u32 offset of the
// next bank (0 = last). A transfer block: +0 u16 the CLUT's PSM or the image's DBW (bits 0-5),
// +2 u16 DBP (bits 0-13, relative to the caller's base block), +4 DSAX, +6 DSAY, +8 width
// (bits 0-11; bits 12-15 log2 of the texture width), +10 height (likewise), +12 u32 data size,
// +16 the pixel data.
//
// A chain ends at its last bank or before the first bank without the magic; every walk is bounded
// by the number of bank headers EE RAM can hold, so a chain that loops is refused with
// std::runtime_error instead of hanging.

#include "game/gfx/texture_bank.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/game_file.hpp"

#include <cstdint>
#include <string>

namespace mr {

// BankHandle (12 bytes, tag 11): +0 the bank chain, +4 its upload chain, +8 u8 owns-file flag.
inline constexpr std::uint32_t kBankHandleSize = 12;

// Bank n of a chain (n <= 0 gives the chain), following the next offsets without other checks.
std::uint32_t bank_chain_nth(const BootImage& boot, std::uint32_t chain, std::int32_t n);
// The number of banks up to the first whose next offset is 0.
std::int32_t bank_chain_count(const BootImage& boot, std::uint32_t chain);

// A chain that a reader takes out of a game file, held to the file before anything follows its
// offsets: every bank header up to the first whose next offset is 0, every bank's palette (the 64
// bytes at the bank + 16 + its CLUT offset that the palette routines read and rewrite, with the
// magic or without, right after the header for an offset of 0), and the CLUT and image transfer
// blocks (head and data) of each bank with the magic, must lie inside it; else the file's
// GameFileError (GameFile::check). The routines that rewrite a chain in place (the rebase of its
// GS destinations, a tint of its pixels, palette cycling) then stay inside the file. Returns the
// chain; a chain with more banks than the file has room for headers is refused as one that does
// not end.
std::uint32_t bank_chain_in_file(const BootImage& boot, const GameFile& file, std::uint32_t chain);

// Bytes of the chain's upload chain: 128 per CLUT, 128 per image transfer, 64 for the closing
// TEXFLUSH; 0 when the first bank lacks the magic. Throws std::runtime_error "texture bank: a
// transfer with zero rows" for an image that cannot be cut.
std::uint32_t bank_upload_size(const BootImage& boot, std::uint32_t chain);
// Writes the upload chain (exactly bank_upload_size bytes) at the address with every DBP relative
// to the base block; returns the address after the flush, or 0 (writing nothing) when the first
// bank lacks the magic. `room`: the bytes made for it there; a chain whose upload would pass them
// (one lying in those bytes reads back the packets as they are written) throws
// std::runtime_error "texture bank at ...: its upload outgrows ...", with nothing written past them.
// The bytes each transfer reads (a CLUT's width x height, an image piece's rows x row bytes, as the
// game sizes them) must lie inside the chain's file (GameFile), else its GameFileError: the 2D
// layer reads them every time the upload chain is queued.
std::uint32_t bank_build_upload(BootImage& boot, std::uint32_t address, std::uint32_t chain,
                                std::uint32_t base, std::uint32_t room);

// The same cutting for one image transfer block given alone: 128 bytes per piece; the builder
// uses the DBP given and the block's DBW, holds each piece's rows to the block's file as
// bank_build_upload does, and returns the address after the last transfer.
std::uint32_t image_upload_size(const BootImage& boot, std::uint32_t block, std::uint32_t psm);
std::uint32_t image_upload_packets(BootImage& boot, std::uint32_t address, std::uint32_t block,
                                   std::uint32_t dbp, std::uint32_t psm);

// Adds n x image_step to the DBP of every bank's image block and n x clut_step to that of its
// CLUT block (14-bit sums; the word's top two bits stay).
void bank_rebase(BootImage& boot, std::uint32_t chain, std::int32_t n, std::int32_t image_step,
                 std::int32_t clut_step);

// Uploads the chain into the BootImage's GS memory at the base block at once (through
// TextureBank::upload) and counts one upload. Throws "bank_upload: not a texture bank at 0x%08X"
// when the first bank lacks the magic, and the file's GameFileError when the bytes the banks cover
// (their headers and transfer blocks by their data sizes) run out of the chain's file; the
// parser's errors pass through.
void bank_upload(BootImage& boot, std::uint32_t chain, std::uint32_t base);

// A BankHandle over a chain in memory (not owned), with its upload chain built at the base block.
std::uint32_t bank_handle_new(BootImage& boot, std::uint32_t chain, std::uint32_t base);
// Loads the archive file into the heap and makes a handle that owns it; the file is a chain held to
// itself (bank_chain_in_file).
std::uint32_t bank_handle_load(BootImage& boot, const std::string& name, std::uint32_t base);
// Takes the upload chain off the draw queue and frees it, the file when owned, and the handle.
// Nothing for 0.
void bank_handle_free(BootImage& boot, std::uint32_t handle);

}  // namespace mr
