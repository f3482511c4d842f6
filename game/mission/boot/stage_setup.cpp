// The stage set-up and the stage files (the counterparts of the console game's stage set-up, its
// draw-buffer routine FUN_00158370 and the stage file loader).
#include "game/machine/game_file.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/frontend/pilot_roster.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kStageNameLimit = 256;
constexpr std::uint32_t kIndexVariantByte = 18;   // of the index file's name
constexpr std::uint32_t kAiVariantByte = 17;      // of the AI data file's name

// The part of a stage file located by the s32 at file + word, its first `length` bytes held to the
// file: a file name (its first byte), or the field file's block of words.
std::uint32_t stage_file_part(const BootImage& boot, std::uint32_t file, std::uint32_t word, std::uint64_t length) {
    return GameFile(boot, file).located(word, length, "stage file part at header word " + std::to_string(word));
}
std::uint32_t stage_file_named(const BootImage& boot, std::uint32_t file, std::uint32_t word) {
    return stage_file_part(boot, file, word, 1);
}

// The AI data file's name as the index file lists it, to be copied with its NUL into its buffer
// before the fog block: the name must end inside the index file and fit the buffer, or the copy
// would carry the heap's bytes after the file into EE and run over the fog, light and field words.
std::string ai_data_name(const BootImage& boot, std::uint32_t index) {
    const std::uint32_t at = stage_file_named(boot, index, stage_index::kAiDataName);
    const std::string name = boot.read_string(at, kStageNameLimit);
    const GameFile file(boot, index);
    const std::uint64_t bytes = name.size() + 1;
    file.check(at, bytes, "AI data file name");
    if (bytes > stage_ee::kAiDataNameRoom) {
        throw GameFileError("AI data file name at offset " + std::to_string(at - file.address()) + " (" +
                                std::to_string(bytes) + " bytes) of " + file.label() + " is longer than its " +
                                std::to_string(stage_ee::kAiDataNameRoom) + "-byte buffer",
                            file.label());
    }
    return name;
}

// Copies `words` words from `source` to `destination`, word by word.
void stage_copy_words(BootImage& boot, std::uint32_t destination, std::uint32_t source, std::uint32_t words) {
    for (std::uint32_t i = 0; i < words; ++i) boot.write32(destination + 4 * i, boot.read32(source + 4 * i));
}

}  // namespace

std::uint32_t stage_condition_word(const BootImage& boot, std::uint32_t p) {
    return boot.read8(p) | boot.read8(p + 1) << 8 | boot.read8(p + 2) << 16 | (boot.read8(p + 3) & 0x1Fu) << 24 |
           (boot.read8(p + 4) & 7u) << 29;
}

std::uint32_t stage_field_camera_set(const BootImage& boot, std::uint32_t word) {
    return stage_file_part(boot, boot.read32(map_ee::kFieldFile), word, stage_field::kCameraSetBytes);
}

void draw_buffer_constants(BootImage& boot) {
    constexpr std::uint32_t kWords[] = {336, 88, 24, 152, 216, 280};
    for (std::uint32_t i = 0; i < 6; ++i) boot.write32(stage_ee::kDrawBufferWords + 4 * i, kWords[i]);
    for (std::uint32_t i = 0; i < 4; ++i) boot.write_float(stage_ee::kDrawBufferScales + 4 * i, 1.0f);
    boot_log_note(boot,
                  "FUN_00158370: only the draw-buffer constants and DAT_0030c420.. = 1.0 are applied "
                  "(FUN_0015ca08 / FUN_0015bf18 / FUN_0015bf60 / FUN_0015b970 / FUN_0015c1a0 / "
                  "FUN_00144680 / FUN_00157220 not translated)");
}

void stage_files_load(BootImage& boot) {
    boot.format_into(stage_ee::kIndexName, stage_ee::kIndexPattern, boot.read16(kEeStageNumber));

    const std::uint32_t round = boot.read8(kEeRoundNumber);
    const std::uint32_t variant = boot.read8(stage_ee::kVariant);
    const bool variants = chapter_of_mission(boot) < 2 && round != 0;
    if (variants) {
        if (variant == 0 || variant == 2) boot.write8(stage_ee::kIndexName + kIndexVariantByte, '1');
        else if (variant == 1 || variant == 3) boot.write8(stage_ee::kIndexName + kIndexVariantByte, '2');
    }

    const std::string index_name = boot.read_string(stage_ee::kIndexName, kStageNameLimit);
    const std::uint32_t index = boot.loader.load(index_name);
    boot.write32(flow_ee::kStageIndex, index);

    const std::string field_name = boot.read_string(stage_file_named(boot, index, stage_index::kFieldName), kStageNameLimit);
    const std::uint32_t field = boot.loader.load(field_name);
    boot.write32(map_ee::kFieldFile, field);
    const std::uint32_t block = stage_field_camera_set(boot, stage_field::kMissionCameraSet);
    stage_copy_words(boot, stage_ee::kFieldWordsA, block, 23);
    stage_copy_words(boot, stage_ee::kFieldWordsB, block + 0x5C, 5);
    boot.write16(stage_ee::kFieldHalf, boot.read8(block + 0x70));
    stage_copy_words(boot, stage_ee::kFieldWordsC, block + 0x74, 24);

    boot.write_string(stage_ee::kAiDataName, ai_data_name(boot, index));
    if (variants) {
        if (variant == 1 || variant == 3) boot.write8(stage_ee::kAiDataName + kAiVariantByte, '3');
        else if (variant == 0 || variant == 2) boot.write8(stage_ee::kAiDataName + kAiVariantByte, '2');
    }
    const std::string ai_name = boot.read_string(stage_ee::kAiDataName, kStageNameLimit);
    const std::uint32_t ai = boot.loader.load(ai_name);
    boot.write32(stage_ee::kAiDataFile, ai);
    const std::uint32_t p = stage_file_part(boot, ai, 0x0, 5);
    boot.write32(stage_ee::kAiWord, stage_condition_word(boot, p));

    const std::string table_name =
        boot.read_string(stage_file_named(boot, index, stage_index::kStageTableName), kStageNameLimit);
    const std::uint32_t table = boot.loader.load(table_name);
    boot.write32(roster_ee::kStageTableWord, table);

    const auto name = [&boot](std::uint32_t address) { return boot.read_string(address, kStageNameLimit); };
    boot_log_line(boot, "stage files: index " + name(stage_ee::kIndexName) + " " + hex32_text(index) +
                            ", field " + name(stage_file_named(boot, index, stage_index::kFieldName)) + " " +
                            hex32_text(field) + ", AI data " + name(stage_ee::kAiDataName) + " " +
                            hex32_text(ai) + ", stage table " +
                            name(stage_file_named(boot, index, stage_index::kStageTableName)) + " " +
                            hex32_text(table));
}

void stage_setup(BootImage& boot, std::int32_t type) {
    boot.write8(stage_ee::kSetupCounter, boot.read8(stage_ee::kSetupCounter) + 1u);
    boot.write8(kEeStageType, static_cast<std::uint32_t>(type));
    draw_buffer_constants(boot);
    if (type == 1) {
        boot.write16(kEeStageNumber, boot.read8(kEeMissionStages + boot.read8(kEeMissionNumber)));
        stage_files_load(boot);
        map_build(boot);
    } else if (type == 2) {
        const std::uint32_t program = boot.read8(kEeProgramNumber);
        boot.write16(kEeStageNumber, boot.read8(kEeProgramStages + program));
        if (boot.read8(kEeProgramStates + program) != 0) boot.write8(kEeProgramStates + program, 3);
        stage_files_load(boot);
        map_build(boot);
    } else {
        stage_files_load(boot);
    }
}

// The front end's call: the table's entry when one is there (a campaign test's recording stand-in),
// else the stage set-up itself on the front end's BootImage.
void FrontEnd::stage_setup(std::int32_t type) const {
    const PremissionServices* table = services();
    if (table != nullptr && table->stage_setup) {
        table->stage_setup(*this, type);
        return;
    }
    mr::stage_setup(*boot, type);
}

// The roster's, deployment's and route view's calls into the mission boot, taken the same way.
void FrontEnd::premission_pilot_suits() const {
    const PremissionServices* table = services();
    if (table != nullptr && table->premission_pilot_suits) return table->premission_pilot_suits(*this);
    mr::premission_pilot_suits(*boot);
}

void FrontEnd::draw_buffer_constants() const {
    const PremissionServices* table = services();
    if (table != nullptr && table->draw_buffer_constants) return table->draw_buffer_constants(*this);
    mr::draw_buffer_constants(*boot);
}

void FrontEnd::set_clip_volume(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                               std::int32_t near, std::int32_t far) const {
    const PremissionServices* table = services();
    if (table != nullptr && table->set_clip_volume) return table->set_clip_volume(*this, x0, x1, y0, y1, near, far);
    mr::set_clip_volume(*boot, x0, x1, y0, y1, near, far);
}

}  // namespace mr
