/*
 * Checks the text that says where a game session stands, along with the box text and log path used
 * when the program stops. session_text_for turns a position into text; update_session_line prints
 * it as a clock-stamped line when it differs from the last one and keeps it for
 * read_crash_session_text. The kept text is shared by the whole process, so each SessionLine test
 * first sets a position of its own.
 */
#include "game/host/crash_log.hpp"
#include "tests/support/captured_output.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Takes a reference so that a temporary such as phase(5) can be passed: it lives until the call
// returns, while its address could not be taken at the call itself.
bool update(const mr::SessionPosition& position, std::FILE* out) {
    return mr::update_session_line(&position, out);
}

// The error box: the error's text as it came; for damaged game data, the file and what the player
// can do about it; where the details are.
TEST(StoppedBoxText, NamesTheGameFileOfADataError) {
    EXPECT_EQ(
        mr::stopped_box_text("EE read out of range (game file being read: usr/ovo/dat/title.bin in CDA.PAK)",
                             "usr/ovo/dat/title.bin in CDA.PAK"),
        "mr_view stopped: EE read out of range (game file being read: usr/ovo/dat/title.bin in CDA.PAK)\n\n"
        "The game file usr/ovo/dat/title.bin in CDA.PAK could not be read as the game expects it. The disc "
        "image, or the game files the launcher copied from it, may be damaged: run the launcher's disc check "
        "again.\n\nDetails were written to mr_view_crash.log beside the executable.");
    EXPECT_EQ(
        mr::stopped_box_text("bad_alloc", ""),
        "mr_view stopped: bad_alloc\n\nDetails were written to mr_view_crash.log beside the executable.");
}

TEST(CrashLogPath, CutBeforeTheLastDot) {
    struct Case {
        fs::path program;
        fs::path log;
    };
    // The path is cut at its last dot and "_crash.log" is added: mr.view.exe becomes mr.view, then
    // mr.view_crash.log. With no dot at all, the ending goes on the whole name.
    const Case cases[] = {
        {fs::path("inst") / "mr_view.exe", fs::path("inst") / "mr_view_crash.log"},
        {fs::path("inst") / "mr_view", fs::path("inst") / "mr_view_crash.log"},
        {fs::path("inst") / "mr.view.exe", fs::path("inst") / "mr.view_crash.log"},
        // A dot in a folder name is used when the file name has none.
        {fs::path("my.games") / "mr_view", fs::path("my_crash.log")},
        {fs::path("mr_view"), fs::path("mr_view_crash.log")},
    };
    for (const Case& c : cases) EXPECT_EQ(mr::crash_log_path(c.program), c.log) << c.program;
}

mr::SessionPosition phase(int p) {
    mr::SessionPosition s;
    s.phase = p;
    return s;
}

// Rounds are stored from 0 but shown from 1, while the mission number is shown as stored:
// campaign(0, 3) reads "round 1 mission 3".
mr::SessionPosition campaign(int round, int mission) {
    mr::SessionPosition s;
    s.phase = 3;
    s.round = round;
    s.mission = mission;
    return s;
}

mr::SessionPosition in_mission(int round, int mission, int stage, int program) {
    mr::SessionPosition s;
    s.phase = 4;
    s.mission_running = true;
    s.round = round;
    s.mission = mission;
    s.stage = stage;
    s.program = program;
    return s;
}

TEST(SessionText, FormsOfThePosition) {
    struct Case {
        mr::SessionPosition position;
        const char* text;
    };
    // The stage picks the form: 51 and 99 give the simulator text, while 50 and 100 just outside
    // give round and mission. These rows hold both ends of that range.
    const Case cases[] = {
        {phase(0), "boot"},
        {phase(1), "logos"},
        {phase(2), "title"},
        {phase(4), "mission"},
        {phase(5), "exit"},
        {campaign(0, 3), "campaign menus, round 1 mission 3"},
        {in_mission(1, 4, 12, 2), "round 2 mission 4 (stage 12), in mission"},
        {in_mission(0, 0, 60, 7), "simulator program 7 (stage 60), in mission"},
        {in_mission(0, 0, 51, 1), "simulator program 1 (stage 51), in mission"},
        {in_mission(0, 0, 99, 1), "simulator program 1 (stage 99), in mission"},
        {in_mission(0, 2, 50, 1), "round 1 mission 2 (stage 50), in mission"},
        {in_mission(0, 2, 100, 1), "round 1 mission 2 (stage 100), in mission"},
    };
    for (const Case& c : cases) EXPECT_EQ(mr::session_text_for(c.position), c.text);
}

// The longest texts any position gives (every number at its widest) come out whole, within the
// 199 bytes of the text's buffer: a smaller buffer would cut them.
TEST(SessionText, AtMost199Bytes) {
    // INT32_MAX - 1 is the largest round that still has room for the 1 added on display.
    const struct {
        mr::SessionPosition position;
        const char* text;
    } cases[] = {
        {in_mission(INT32_MAX - 1, INT32_MIN, INT32_MIN, 0),
         "round 2147483647 mission -2147483648 (stage -2147483648), in mission"},
        {in_mission(INT32_MIN, INT32_MIN, 99, INT32_MIN),
         "simulator program -2147483648 (stage 99), in mission"},
        {campaign(INT32_MAX - 1, INT32_MIN), "campaign menus, round 2147483647 mission -2147483648"},
    };
    for (const auto& c : cases) {
        const std::string text = mr::session_text_for(c.position);
        EXPECT_EQ(text, c.text);
        EXPECT_LE(text.size(), 199u);
    }
}

// The TEXTs of every "session hh:mm:ss: TEXT" ended by a line break in `out`.
std::vector<std::string> session_lines(const std::string& out) {
    const std::string prefix = "session ";
    // Both helpers check the index first, so a line cut off at the end of the output fails the
    // match instead of being read past its end.
    const auto digit = [&out](std::size_t i) { return i < out.size() && out[i] >= '0' && out[i] <= '9'; };
    const auto at = [&out](std::size_t i, char c) { return i < out.size() && out[i] == c; };
    std::vector<std::string> texts;
    for (std::size_t start = out.find(prefix); start != std::string::npos; start = out.find(prefix, start + 1)) {
        std::size_t p = start + prefix.size();
        bool clock = true;
        // Each pass takes two digits and a colon, so three passes move p over the nine characters
        // of "hh:mm:ss:" onto the space.
        for (int field = 0; field < 3 && clock; ++field, p += 3)
            clock = digit(p) && digit(p + 1) && at(p + 2, ':');
        if (!clock || !at(p, ' ')) continue;
        const std::size_t end = out.find('\n', p + 1);
        if (end == std::string::npos) break;
        texts.push_back(out.substr(p + 1, end - p - 1));
        // Goes on from the line break, so the word "session " inside a text cannot start a second
        // match.
        start = end;
    }
    return texts;
}

TEST(SessionLine, PrintsOnlyWhenThePositionTextChanges) {
    mr::test::CapturedOutput out;
    // Start from a position no other test uses, so the sequence begins with a change.
    update(phase(5), out.file());
    const mr::SessionPosition steps[] = {
        phase(2),
        phase(2),
        campaign(0, 1),
        campaign(0, 1),
        campaign(0, 1),
        in_mission(0, 1, 3, 0),
        in_mission(0, 1, 3, 0),
    };
    int printed = 0;
    for (const auto& step : steps) printed += mr::update_session_line(&step, out.file()) ? 1 : 0;
    // Three of the seven steps change the text: to the title, to the campaign and to the mission.
    // The "exit" line came from the call before the loop, so the output holds four lines.
    EXPECT_EQ(printed, 3);
    const std::vector<std::string> expected = {"exit", "title", "campaign menus, round 1 mission 1",
                                               "round 1 mission 1 (stage 3), in mission"};
    EXPECT_EQ(session_lines(out.text()), expected);
    EXPECT_EQ(mr::session_text(), "round 1 mission 1 (stage 3), in mission");
    // The whole output is session lines, nothing else.
    size_t total = 0;
    // The zero clock only supplies the width, 19 characters a line with the line break, since the
    // real time varies.
    for (const auto& t : expected) total += std::string("session 00:00:00: \n").size() + t.size();
    EXPECT_EQ(out.text().size(), total);
}

TEST(SessionLine, NothingWithoutAGame) {
    mr::test::CapturedOutput out;
    update(phase(1), out.file());
    const std::string before = mr::session_text();
    EXPECT_FALSE(mr::update_session_line(nullptr, out.file()));
    EXPECT_EQ(mr::session_text(), before);
}

TEST(SessionLine, CrashReportsReadTheLastText) {
    mr::test::CapturedOutput out;
    update(campaign(2, 9), out.file());
    char buffer[200];
    EXPECT_EQ(mr::read_crash_session_text(buffer, sizeof buffer),
              std::string("campaign menus, round 3 mission 9").size());
    EXPECT_STREQ(buffer, "campaign menus, round 3 mission 9");
    char small[9];
    // Nine bytes hold eight characters and the terminator; the result is the number of characters
    // copied, not the full length.
    EXPECT_EQ(mr::read_crash_session_text(small, sizeof small), 8u);
    EXPECT_STREQ(small, "campaign");
}

TEST(SessionLine, CrashReadOnAnotherThreadNeverSeesAMixOfTwoTexts) {
    mr::test::CapturedOutput out;
    const mr::SessionPosition a = in_mission(0, 1, 11, 0);
    const mr::SessionPosition b = in_mission(7, 8, 22, 0);
    const std::string text_a = mr::session_text_for(a);
    const std::string text_b = mr::session_text_for(b);
    // With equal lengths a half-replaced text would still look whole; the two differ in their
    // round, mission and stage digits, so a mix matches neither.
    ASSERT_EQ(text_a.size(), text_b.size());
    // Must come before the reader starts: a text left by an earlier test would count as bad.
    mr::update_session_line(&a, out.file());

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        char buffer[200];
        while (!stop.load()) {
            mr::read_crash_session_text(buffer, sizeof buffer);
            if (buffer != text_a && buffer != text_b) bad.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // The first pass writes b over a and the two then alternate, so each of the 20000 calls
    // changes the text.
    for (int i = 0; i < 20000; ++i) mr::update_session_line(i % 2 ? &a : &b, out.file());
    while (reads.load() < 1000) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
