#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_sprites.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace mr {

namespace {

constexpr std::uint32_t kTransferBytes = 128;
constexpr std::uint32_t kFlushBytes = 64;
constexpr std::uint32_t kMaxPieceBytes = 0x7FFF0;  // 0x7FFF quadwords: the most one transfer moves
// The sixteen palette words that the palette routines read and rewrite (ui_sprites::bank_clut).
constexpr std::uint32_t kPaletteBytes = 64;
// No chain has more banks than EE RAM has room for 16-byte bank headers.
constexpr std::uint32_t kMaxChainBanks = kEeRamSize / 16;

[[noreturn]] void endless_chain(std::uint32_t chain) {
    throw std::runtime_error("texture bank chain at " + hex32_text(chain) + " does not end");
}

// Finds a chain that comes back to a bank it has passed (Brent's method over the banks' EE
// offsets): such a chain never ends, and it is refused within twice its length instead of after
// as many steps as EE RAM has room for banks.
class ChainLoop {
public:
    explicit ChainLoop(std::uint32_t chain) : chain_(chain), mark_(ee_offset(chain)) {}
    // Each bank the walk moves on to.
    void step(std::uint32_t bank) {
        if (ee_offset(bank) == mark_) endless_chain(chain_);
        if (++since_ == power_) {
            mark_ = ee_offset(bank);
            power_ *= 2;
            since_ = 0;
        }
    }

private:
    std::uint32_t chain_;
    std::uint32_t mark_;
    std::uint32_t power_ = 1;
    std::uint32_t since_ = 0;
};

// The transfer block at a bank's offset, or 0 when the offset is 0.
std::uint32_t block_at(const BootImage& boot, std::uint32_t bank, std::uint32_t field) {
    const std::uint32_t offset = boot.read32(bank + field);
    return offset == 0 ? 0 : bank + offset;
}

// Visits the banks of a chain in order: up to the last one, and none from the first bank without
// the magic on.
template <class Visit>
void walk_banks(const BootImage& boot, std::uint32_t chain, Visit&& visit) {
    std::uint32_t bank = chain;
    ChainLoop loop(chain);
    for (std::uint32_t steps = 0;; ++steps) {
        if (steps == kMaxChainBanks) endless_chain(chain);
        if (boot.read16(bank + 2) != kBankMagic) return;
        visit(bank);
        const std::uint32_t next = boot.read32(bank + 12);
        if (next == 0) return;
        bank += next;
        loop.step(bank);
    }
}

// Rows of a piece: the row count truncated and made even. A row count that is not finite (an image
// of width 0 or a pixel format of no size) counts as 0 rows.
std::uint32_t piece_rows(float rows) {
    if (!std::isfinite(rows)) return 0;
    return static_cast<std::uint32_t>(f2i_sat(rows)) & 0xFFFE;
}

// Cuts an image transfer block into pieces of an even number of rows and at most 0x7FFF0 bytes,
// calling piece(rows, data address, destination y) for each; throws when a piece would have no
// rows while data remains.
template <class Piece>
void cut_image(const BootImage& boot, std::uint32_t block, std::uint32_t psm, Piece&& piece) {
    const std::uint32_t width = boot.read16(block + 8) & 0xFFFu;
    const std::uint32_t height = boot.read16(block + 10) & 0xFFFu;
    const float row_bytes = static_cast<float>(width) * psm_bytes_per_pixel(psm);
    const float full_rows = static_cast<float>(kMaxPieceBytes) / row_bytes;

    std::uint16_t rows_left = static_cast<std::uint16_t>(height);
    std::uint32_t bytes_left = boot.read32(block + 12);
    std::uint32_t y = boot.read16(block + 6);
    std::uint32_t data = block + 16;
    float rows = bytes_left > kMaxPieceBytes ? full_rows : static_cast<float>(height);
    for (;;) {
        const std::uint32_t n = piece_rows(rows);
        piece(n, data, y);
        // n is even, so n rows are a whole number of bytes even at half a byte per pixel.
        const auto bytes = static_cast<std::uint32_t>(f2i_sat(static_cast<float>(n) * row_bytes));
        bytes_left = bytes_left > bytes ? bytes_left - bytes : 0;
        data += bytes;
        rows_left = static_cast<std::uint16_t>(rows_left - n);
        if (bytes_left == 0) return;
        rows = bytes_left > kMaxPieceBytes ? full_rows : static_cast<float>(rows_left);
        y += n;
        if (n == 0) throw std::runtime_error("texture bank: a transfer with zero rows");
    }
}

std::uint32_t image_pieces(const BootImage& boot, std::uint32_t block, std::uint32_t psm) {
    std::uint32_t pieces = 0;
    cut_image(boot, block, psm, [&](std::uint32_t, std::uint32_t, std::uint32_t) { ++pieces; });
    return pieces;
}

// The bytes a transfer of rrw x rrh pixels reads at `data`, held to the file they come from: the
// 2D layer reads them every time the upload chain is queued, and rows that run past the file (an
// image's rows and width against its data size, or a CLUT's, are the file's own words) would carry
// the heap blocks after it into GS memory.
void hold_transfer(const GameFile& file, std::uint32_t data, std::uint32_t rrw, std::uint32_t rrh,
                   std::uint32_t psm) {
    const std::uint32_t quadwords = ui_packets::gs_transfer_quadwords(rrw, rrh, psm);
    if (quadwords != 0) file.check(data, 16 * std::uint64_t{quadwords}, "texture transfer rows");
}

// The transfers of an image block from the address on, each one's rows held to `file`; `before` is
// called with each transfer's address before it is written.
template <class Before>
std::uint32_t write_image(BootImage& boot, const GameFile& file, std::uint32_t address, std::uint32_t block,
                          std::uint32_t dbp, std::uint32_t psm, Before&& before) {
    const std::uint32_t dbw = boot.read16(block) & 0x3Fu;
    const std::uint32_t dsax = boot.read16(block + 4);
    const std::uint32_t width = boot.read16(block + 8) & 0xFFFu;
    cut_image(boot, block, psm, [&](std::uint32_t rows, std::uint32_t data, std::uint32_t y) {
        hold_transfer(file, data, width, rows, psm);
        before(address);
        address = gs_transfer_packet(boot, address, data, dbp, dbw, psm, dsax, y, width, rows);
    });
    return address;
}

std::uint32_t bank_psm(const BootImage& boot, std::uint32_t bank) { return boot.read16(bank) & 0x3Fu; }

std::uint32_t dbp_of(const BootImage& boot, std::uint32_t block) { return boot.read16(block + 2) & 0x3FFFu; }

void add_to_dbp(BootImage& boot, std::uint32_t block, std::int32_t delta) {
    if (block == 0) return;  // no such transfer
    const std::uint16_t word = boot.read16(block + 2);
    boot.write16(block + 2, (word & 0xC000u) | ((word + static_cast<std::uint32_t>(delta)) & 0x3FFFu));
}

}  // namespace

std::uint32_t bank_chain_nth(const BootImage& boot, std::uint32_t chain, std::int32_t n) {
    std::uint32_t bank = chain;
    for (std::int32_t i = 0; i < n; ++i) bank += boot.read32(bank + 12);
    return bank;
}

std::int32_t bank_chain_count(const BootImage& boot, std::uint32_t chain) {
    std::uint32_t bank = chain;
    ChainLoop loop(chain);
    for (std::uint32_t count = 1; count <= kMaxChainBanks; ++count) {
        const std::uint32_t next = boot.read32(bank + 12);
        if (next == 0) return static_cast<std::int32_t>(count);
        bank += next;
        loop.step(bank);
    }
    endless_chain(chain);
}

std::uint32_t bank_chain_in_file(const BootImage& boot, const GameFile& file, std::uint32_t chain) {
    const std::uint64_t most_banks = std::min<std::uint64_t>(file.size() / 16 + 1, kMaxChainBanks);
    std::uint32_t bank = chain;
    ChainLoop loop(chain);
    for (std::uint64_t count = 1;; ++count) {
        if (count > most_banks) endless_chain(chain);
        file.check(bank, 16, "texture bank header");
        if (boot.read16(bank + 2) == kBankMagic) {
            // The palette that cycling turns in place: 64 bytes at the CLUT block's data, whatever
            // size the block itself gives (banks without a CLUT block are left by the palette
            // routines, ui_sprites::bank_has_clut).
            if (ui_sprites::bank_has_clut(boot, bank))
                file.check(ui_sprites::bank_clut(boot, bank), kPaletteBytes, "texture bank palette");
            for (const std::uint32_t field : {4u, 8u}) {
                const std::uint32_t block = block_at(boot, bank, field);
                if (block == 0) continue;
                file.check(block, 16, "texture transfer block");
                file.check(block, 16 + std::uint64_t{boot.read32(block + 12)}, "texture transfer data");
            }
        }
        const std::uint32_t next = boot.read32(bank + 12);
        if (next == 0) return chain;
        bank += next;
        loop.step(bank);
    }
}

std::uint32_t bank_upload_size(const BootImage& boot, std::uint32_t chain) {
    if (boot.read16(chain + 2) != kBankMagic) return 0;
    std::uint32_t size = kFlushBytes;
    walk_banks(boot, chain, [&](std::uint32_t bank) {
        if (block_at(boot, bank, 4) != 0) size += kTransferBytes;
        const std::uint32_t image = block_at(boot, bank, 8);
        if (image != 0) size += kTransferBytes * image_pieces(boot, image, bank_psm(boot, bank));
    });
    return size;
}

std::uint32_t bank_build_upload(BootImage& boot, std::uint32_t address, std::uint32_t chain,
                                std::uint32_t base, std::uint32_t room) {
    if (boot.read16(chain + 2) != kBankMagic) return 0;
    // The packets are written while the chain is read, as the game does. A chain that reaches into
    // the packets' own block reads back what they wrote and can ask for more packets than were
    // made for it: the one that would pass the end is refused instead of written over the heap.
    const std::uint64_t end = std::uint64_t{address} + room;
    auto fits = [&](std::uint32_t at, std::uint32_t bytes) {
        if (at + std::uint64_t{bytes} > end)
            throw std::runtime_error("texture bank at " + hex32_text(chain) + ": its upload outgrows the " +
                                     std::to_string(room) + " bytes made for it");
    };
    auto transfer_fits = [&](std::uint32_t at) { fits(at, kTransferBytes); };
    const GameFile file(boot, chain);
    walk_banks(boot, chain, [&](std::uint32_t bank) {
        if (const std::uint32_t clut = block_at(boot, bank, 4); clut != 0) {
            hold_transfer(file, clut + 16, boot.read16(clut + 8), boot.read16(clut + 10), boot.read16(clut) & 0x3Fu);
            transfer_fits(address);
            address = gs_transfer_packet(
                boot, address, clut + 16, base + dbp_of(boot, clut), 16, boot.read16(clut) & 0x3Fu,
                boot.read16(clut + 4), boot.read16(clut + 6), boot.read16(clut + 8), boot.read16(clut + 10));
        }
        if (const std::uint32_t image = block_at(boot, bank, 8); image != 0)
            address = write_image(boot, file, address, image, base + dbp_of(boot, image), bank_psm(boot, bank),
                                  transfer_fits);
    });
    fits(address, kFlushBytes);
    return packet_add_texflush(boot, address);
}

std::uint32_t image_upload_size(const BootImage& boot, std::uint32_t block, std::uint32_t psm) {
    return kTransferBytes * image_pieces(boot, block, psm);
}

std::uint32_t image_upload_packets(BootImage& boot, std::uint32_t address, std::uint32_t block,
                                   std::uint32_t dbp, std::uint32_t psm) {
    return write_image(boot, GameFile(boot, block), address, block, dbp, psm, [](std::uint32_t) {});
}

void bank_rebase(BootImage& boot, std::uint32_t chain, std::int32_t n, std::int32_t image_step,
                 std::int32_t clut_step) {
    walk_banks(boot, chain, [&](std::uint32_t bank) {
        add_to_dbp(boot, block_at(boot, bank, 8), n * image_step);
        add_to_dbp(boot, block_at(boot, bank, 4), n * clut_step);
    });
}

void bank_upload(BootImage& boot, std::uint32_t chain, std::uint32_t base) {
    const std::uint32_t size = (bank_upload_size(boot, chain) + 63) & ~63u;
    const std::uint32_t packets = boot.alloc(size, 64, 255);
    bank_build_upload(boot, packets, chain, base, size);

    // The bytes the banks cover: every header and every transfer block with its data.
    std::uint64_t length = 0;
    walk_banks(boot, chain, [&](std::uint32_t bank) {
        const std::uint64_t at = std::uint64_t{bank - chain} + 16;
        length = std::max(length, at);
        for (std::uint32_t field : {4u, 8u}) {
            const std::uint32_t offset = boot.read32(bank + field);
            if (offset != 0)
                length = std::max(length, offset + std::uint64_t{boot.read32(bank + offset + 12)} + at);
        }
    });
    if (length == 0) throw std::runtime_error("bank_upload: not a texture bank at " + hex32_text(chain));
    const auto bytes = std::as_const(boot).ee().span(chain, length);
    // The banks are copied out for the upload: their bytes come from the chain's file alone.
    GameFile(boot, chain).check(chain, length, "texture bank chain");
    const TextureBank bank(bytes);
    bank.upload(boot.gs_memory, base, base);
    ++boot.gs_upload_count;
    boot.heap.free(packets);
}

std::uint32_t bank_handle_new(BootImage& boot, std::uint32_t chain, std::uint32_t base) {
    const std::uint32_t handle = boot.alloc(kBankHandleSize, 16, 11);
    boot.write32(handle, chain);
    boot.write8(handle + 8, 0);
    const std::uint32_t size = bank_upload_size(boot, chain);
    const std::uint32_t packets = boot.alloc(size, 16, 11);
    boot.write32(handle + 4, packets);
    bank_build_upload(boot, packets, chain, base, size);
    return handle;
}

std::uint32_t bank_handle_load(BootImage& boot, const std::string& name, std::uint32_t base) {
    const std::uint32_t file = boot.load_asset(name);
    const std::uint32_t handle = bank_handle_new(boot, bank_chain_in_file(boot, GameFile(boot, file), file), base);
    boot.write8(handle + 8, 1);
    return handle;
}

void bank_handle_free(BootImage& boot, std::uint32_t handle) {
    if (handle == 0) return;
    const std::uint32_t packets = boot.read32(handle + 4);
    draw_queue_remove(boot, packets);
    if (boot.read8(handle + 8) != 0) boot.heap.free(boot.read32(handle));
    boot.heap.free(packets);
    boot.write32(handle + 4, 0);
    boot.heap.free(handle);
}

void FrontEnd::bank_clut_copy(std::uint32_t bank, std::uint32_t destination) const {
    EeView m = ee;
    ui_sprites::bank_clut_copy(m, bank, destination);
}

void FrontEnd::bank_clut_move(std::uint32_t bank, std::int32_t position, std::int32_t entry) const {
    EeView m = ee;
    ui_sprites::bank_clut_move(m, bank, position, entry);
}

}  // namespace mr
