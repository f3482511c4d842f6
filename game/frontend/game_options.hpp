#pragma once
// The options that main fills and moves into the Game.

#include "game/frontend/randomizer_settings.hpp"

#include <filesystem>

namespace mr {

struct GameOptions {
    bool skip_logos = true;
    bool movie_player = false;
    bool boot_image_screen = false;
    bool auto_advance = true;
    bool campaign_screens = false;
    bool message_scenes = true;
    std::filesystem::path save_dir;
    int load_slot = -1;
    int date_order = 1;  // 0 year/month/day, 1 month/day/year, 2 day/month/year
    bool clock_12h = false;
    RandomizerSettings randomizer;
};

}  // namespace mr
