// What a player's save files hand the game once their container is sound: a slot file's payload
// with a valid header and CRC, listed in the system file with its byte sum, which LOAD copies into
// the save-data region and from which the campaign plays on (the deployment set-up reads the
// mission, the ranks, the remembered sortie and the saved route sets of it, and builds the pilot
// roster); and the system file's row and clock stamp of that slot, which the LOAD screen draws.
//
// Input: u8 the slot (modulo 15), u8 the mission number and u8 the cycle of its row, 8 bytes of its
// clock stamp, then an edit of the payload (u16 where the rest of the input is written over the save
// data as a new game starts it, a fraction x (size + 1) / 65536 of its size; the bytes). The save
// folder holds the slot file and the system file the shared builders write.
//
// What must hold: the system file is read and LOAD takes the slot; the LOAD screen draws its rows
// for 14 frames and the deployment set-up runs, without an error; the game heap still walks; no EE
// byte outside the heap changes but in the save data and its header, the campaign block, the card
// table, what the card screens and the set-up own (their state words, the draw queue and the route
// tables) and the words a first run with the save as it starts left changed.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a save loaded and played on.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/ui_boot.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/card_screens_data.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/save_file_builder.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFrameStep = 0x3A8048;
constexpr int kScreenFrames = 14;  // the window grows in 10, the rows are drawn after

mr::GameOptions rig_options() {
    mr::GameOptions o;
    o.save_dir = mr::fuzz::scratch() / "saves";
    return o;
}

// The card screens over a UI data file that holds the standard roster, and a stage whose sortie
// section opens every slot.
mr::test::FrontEndGame make_game() {
    mr::test::CdaArchiveBuilder archive;
    mr::test::UiDataParts ui = mr::test::UiDataParts::standard();
    ui.roster = mr::test::RosterData::standard().records();
    mr::test::FrontEndData data = mr::test::card_screens_data(archive, 36, 8, ui);
    mr::test::put_stage_sortie(data, 0x0000, 0xFFFFFFFF);
    return mr::test::FrontEndGame(data, rig_options(), archive);
}

struct Rig {
    mr::test::FrontEndGame g = make_game();
    std::vector<std::uint8_t> start;    // the EE every input starts from
    std::vector<std::uint8_t> payload;  // the save data as a new game starts it
    std::vector<mr::fuzz::EeRange> allowed;

    Rig() {
        mr::BootImage& b = g.boot();
        mr::ui_boot(b);
        b.write32(kFrameStep, 1);
        start = b.ee_ram;
        payload.assign(start.begin() + mr::kEeSaveData, start.begin() + mr::kEeSaveData + mr::kSlotPayloadSize);
        allowed = {
            {mr::kEeSaveHeader, mr::kEeSaveHeader + mr::kSaveHeaderSize},
            {mr::kEeSaveData, mr::kEeSaveData + static_cast<std::uint32_t>(mr::kSlotPayloadSize)},
            {mr::kEeCampaignBlock, mr::kEeCampaignBlock + static_cast<std::uint32_t>(mr::kCampaignBlockSize)},
            {mr::CardSystemFile::kAddress, mr::CardSystemFile::kAddress + static_cast<std::uint32_t>(mr::CardSystemFile::kSize)},
            // The route tables a saved route set of the stage is copied into.
            {mr::route_ee::kPoints, mr::route_ee::kPoints + mr::route_ee::kPointsSize},
            {mr::route_ee::kHeaders, mr::route_ee::kHeaders + mr::route_ee::kHeadersSize},
        };
        // What the screens and the set-up write whatever the save holds: the pages a run with the
        // save as it starts changed.
        run(0, 1, 0, {}, payload);
        constexpr std::uint32_t kPage = 4096;
        for (std::uint32_t i = 0; i < start.size(); i += kPage)
            if (std::memcmp(start.data() + i, b.ee_ram.data() + i, kPage) != 0) allowed.push_back({i, i + kPage});
    }

    // Writes the two files, reads the system file, draws the LOAD screen, loads the slot and runs the
    // deployment set-up; false when LOAD refuses.
    bool run(int slot, std::uint8_t mission, std::uint8_t cycle, const std::array<std::uint8_t, 8>& stamp,
             const std::vector<std::uint8_t>& data) {
        mr::Game& game = *g.game;
        mr::BootImage& b = g.boot();
        std::memcpy(b.ee_ram.data(), start.data(), start.size());
        const fs::path folder = rig_options().save_dir;
        fs::create_directories(folder);
        mr::fuzz::empty_folder(folder);
        mr::test::SaveFileBuilder::slot_file(slot, data).write(mr::slot_file_path(folder, slot));
        mr::test::CardTableBuilder table;
        table.saved(slot, data, mission, cycle, stamp).campaign(1, 7);
        mr::test::SaveFileBuilder::system_file(table.bytes).write(mr::system_file_path(folder));

        game.native_saves_load_system();
        const mr::FrontEnd fe = g.fe();
        for (int f = 0; f < kScreenFrames; ++f) {
            for (int q = 0; q < 3; ++q) b.write16(mr::kDrawQueueCounts + 2 * q, 0);
            game.sound_requests().clear();
            fe.load_screen();
        }
        if (!game.native_load_slot(slot)) return false;
        fe.deployment_setup();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    mr::fuzz::InputReader in(data, size);
    const int slot = in.u8() % mr::kSaveSlotCount;
    const std::uint8_t mission = in.u8();
    const std::uint8_t cycle = in.u8();
    std::array<std::uint8_t, 8> stamp{};
    const std::vector<std::uint8_t> stamp_bytes = in.bytes(8);
    std::copy(stamp_bytes.begin(), stamp_bytes.end(), stamp.begin());
    std::vector<std::uint8_t> payload = rig.payload;
    const std::size_t at = in.u16() * (payload.size() + 1) >> 16;
    const std::vector<std::uint8_t> bytes = in.rest();
    for (std::size_t i = 0; i < bytes.size() && at + i < payload.size(); ++i) payload[at + i] = bytes[i];

    mr::BootImage& b = rig.g.boot();
    bool loaded = false;
    try {
        loaded = rig.run(slot, mission, cycle, stamp, payload);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("slot ") + std::to_string(slot) + ": " + e.what());
    }
    FUZZ_CHECK(loaded, "LOAD refused slot " + std::to_string(slot) + ": " + rig.g.game->last_save_error());
    mr::fuzz::check_heap_walk(b, "save payload");
    mr::fuzz::check_ee_writes(rig.start, b, rig.allowed, "save payload");
    mr::fuzz::reached();
    return 0;
}
