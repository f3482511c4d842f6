#pragma once
// What the mission boot keeps beside the Game's entries (game/frontend/game.hpp): the epilogue
// models a boot sets up in advance, and the string-list helper of the boot settings.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mr {

class Game;

// An epilogue name to the EE addresses of the ModelInstances made for it, in the order of its
// resource list's model lines; empty when its list is missing or its set-up failed.
using EpilogueModelMap = std::map<std::string, std::vector<std::uint32_t>>;

// Destroys every string of the list and leaves it empty.
void clear_string_list(std::vector<std::string>& list);

}  // namespace mr
