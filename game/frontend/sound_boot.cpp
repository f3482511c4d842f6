// The sound start-up in EE memory. The console game's boot set up the IOP sound driver and loaded
// the sound tables; here only what the game's sound code later finds in EE memory is prepared: the
// sound flags, the empty stream queue and channels, the voice directory and the effect table.
#include "common/file_bytes.hpp"
#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/game_file_error.hpp"

#include <algorithm>
#include <stdexcept>

namespace mr {

using namespace ee_sound;

namespace {

constexpr std::uint32_t kFlag2C1318 = 0x2C1318;
constexpr std::uint32_t kFlag2C1319 = 0x2C1319;
constexpr std::uint32_t kEffectTableRecord = 0x26A140;  // sound record of entry 1: +0 start sector, +4 count
constexpr std::size_t kDirectoryLimit = 134340;
constexpr std::size_t kEffectTableLimit = 4612;
constexpr std::uint64_t kSector = 2048;

// "VCINFO00.IK": its first 134,340 bytes at most, only those being read, to the directory copy.
void sound_directory_copy(BootImage& boot) {
    std::vector<std::uint8_t> bytes;
    if (read_file_part(boot.data_folder / "VCINFO00.IK", 0, kDirectoryLimit, bytes) != FileRead::ok)
        throw GameFileError("VCINFO00.IK missing from the retail directory", "VCINFO00.IK");
    boot.ee().write_bytes(kDirectory, bytes);
    const std::uint32_t count = boot.read32(kDirectory);
    const std::uint32_t needed = count * kDirectoryEntrySize + 4;  // in 32 bits, as the game computes it
    if (bytes.size() < needed) throw GameFileError("VCINFO00.IK shorter than its entry count", "VCINFO00.IK");
}

void log_line(BootImage& boot, std::string text, bool note) {
    if (boot.log_sink == nullptr) return;
    (note ? boot.log_sink->notes : boot.log_sink->lines).push_back(std::move(text));
}

}  // namespace

void Game::sound_boot(BootImage& boot) {
    EeView ee = boot.ee();
    ee.write8(kEffectsPaused, 0);
    ee.write8(kFlag2C1319, 0);
    ee.write8(kSoundReady, 0);
    ee.write32(kClockAddress, 0);
    ee.write8(kFlag2C1318, 0);
    ee.write8(kSetupBusy, 1);

    stream_queue_setup(ee);
    sound_directory_copy(boot);

    ee.write8(kSoundReady, 1);
    ee.write8(kSetupBusy, 0);
    ee.write32(kStreamCounter, 0);
    log_line(boot,
             "sound: IOP driver set-up (FUN_00115be8 RPCs, DAT_002c131c module id, FUN_00116760 volume) not "
             "translated; the simulation emulates SD_DRV at the RPCs it uses",
             true);

    // The effect table: sound record 1 names its sectors of "SX_SOUND.BIN"; only the part kept is read.
    const std::uint64_t start = ee.read32(kEffectTableRecord);
    const std::uint64_t sectors = ee.read32(kEffectTableRecord + 4);
    std::vector<std::uint8_t> table;
    if (sectors != 0 && read_file_part(boot.data_folder / "SX_SOUND.BIN", start * kSector,
                                       static_cast<std::size_t>(
                                           std::min<std::uint64_t>(sectors * kSector, kEffectTableLimit)),
                                       table) == FileRead::ok)
        ee.write_bytes(kEffectTable, table);

    log_line(boot,
             "sound: effect table qel00se.ik: " + std::to_string(ee.read32(kEffectTable)) +
                 " effects at 0x002C2BB0 (FUN_00117370)",
             false);
    log_line(boot,
             "sound: stream queue at " + hex32_text(kQueueHead) + ", directory " + hex32_text(kDirectory) +
                 " (" + std::to_string(ee.read32(kDirectory)) + " entries), enabled flag gp-0x7094 = " +
                 std::to_string(ee.read32(kStreamEnable)) + " (FUN_00118c10 / FUN_00118d88)",
             false);
}

}  // namespace mr
