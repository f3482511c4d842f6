#pragma once
// The mission dump: with the mission info switch on, the last step of every mission load writes
// "mission_info_r<round>m<mission>.txt" into the dump folder, listing what a user needs to write
// mission edits for that mission (the stage's type and weapon lists, every group with its unit
// entry, members and route choices, every route with its waypoints), as the tables stand after
// the squad and route edits. It only reads EE RAM; the boot log gets one line about the file.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <ostream>
#include <string>

namespace mr {

void write_mission_dump(BootImage& boot);

// The dump's header and stage table lines, each formatted into 512 bytes and written with a line
// feed.
void dump_header_line(std::ostream& out, std::uint32_t round, std::uint32_t mission, std::uint32_t stage,
                      std::uint32_t stage_index, std::uint32_t team, std::int32_t blocks_x, std::int32_t blocks_z,
                      std::int32_t cells_x, std::int32_t cells_z);
void dump_table_line(std::ostream& out, std::uint32_t table, std::size_t types, std::size_t weapons, std::uint32_t mask);

// The text after the last "/", or the whole text without one.
std::string file_name_tail(const std::string& path);

}  // namespace mr
