// The mission edits log on Windows: written into a logs folder whose name is not ASCII (wide
// paths), in text mode.
#include "common/text.hpp"
#include "tests/support/boot_driver_rig.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MissionEditsLogWin, GoesIntoANonAsciiLogsFolder) {
    mr::test::TempDir dir{"edits_win"};
    const fs::path logs = dir.path() / fs::path(L"journaux_\u00e9t\u00e9_\u65e5\u672c");
    mr::GameOptions options;
    options.randomizer.stats_path = logs / L"mission_stats.txt";
    mr::test::BootDriverRig rig(options);
    rig.script = {mr::test::BootAttemptStep{}.editing({"unit 3 weapon 7", "group 2 \u00e9"})};
    rig.game->mission_boot(0);

    const fs::path log = logs / L"mission_edits_log.txt";
    // The folder and the file exist under their wide names.
    EXPECT_NE(GetFileAttributesW(logs.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(read_bytes(log),
              "== round 1 mission 0: 2 edits applied\r\n  unit 3 weapon 7\r\n  group 2 \xC3\xA9\r\n");
    ASSERT_NE(rig.game->mission(), nullptr);
}

}  // namespace
