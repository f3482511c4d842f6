#pragma once
// Where the game stands, as the Game reports it to the program's session line and crash log.

namespace mr {

// Where the game is, as the session line names it.
struct SessionPosition {
    bool mission_running = false;
    int stage = 0;    // stage number of the running mission
    int program = 0;  // simulator program number
    int round = 0;    // counted from 0
    int mission = 0;
    int phase = 0;  // GamePhase: 0 boot, 1 logos, 2 title, 3 campaign, 4 mission, 5 exit
};

}  // namespace mr
