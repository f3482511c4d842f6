// The update state: settings, transitions (with the rules that keep an offer),
// the row's texts and the workers with stand-in services.
#include "update/update_client.hpp"
#include "update/update_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace mr::update;
using Clock = std::chrono::steady_clock;

// The archive's name is built from the parsed version's text, while the tag keeps the argument as
// written. The indexes have to match the order of the two push_back calls: 0 is the sums file, 1
// the archive. archive_size becomes the archive asset's size, from which begin_download takes
// bytes_total.
ReleaseInfo release_of(const char* version, std::uint64_t archive_size = 0) {
    ReleaseInfo r;
    r.version = parse_version(version);
    r.tag = std::string("v") + version;
    r.assets.push_back({"SHA256SUMS.txt", "u1", "", 100});
    r.assets.push_back(
        {"Tarvel-Morvex-Ridge-Reworked-" + r.version.to_string() + ".zip", "u2", "", archive_size});
    r.sums_index = 0;
    r.archive_index = 1;
    return r;
}

// newer is worked out against installed_version(), so the outcome depends on the build under test.
// The tables below expect 1.0.1-rc6.11 to be not newer and 1.0.1-rc7.1 and up to be newer, and
// they name RC6 Build 11 as installed. A change of the installed version means changing these rows
// too.
ReleaseQuery found(const char* version) {
    ReleaseQuery q;
    q.ok = true;
    q.releases.push_back(release_of(version));
    q.chosen = 0;
    q.newer = q.releases[0].version.compare(installed_version()) > 0;
    return q;
}

// ok and chosen keep their defaults, so only the two flags and the error text tell one failure
// from another.
ReleaseQuery failed(bool offline, bool limited, const char* error) {
    ReleaseQuery q;
    q.offline = offline;
    q.rate_limited = limited;
    q.error = error;
    return q;
}

// The switches compare with exactly "0": "no", "00" and " 0" all count as on. An empty value gives
// the default, which is on for check and notify and off for autod. The channel matches only
// "stable" and "preview" in lower case. Anything else follows the installed version, so "Preview"
// with 1.0.2 gives 0 and "STABLE" with the release candidate gives 1.
TEST(UpdateSettings, ValuesAsRead) {
    const ReleaseVersion rc = installed_version();
    const ReleaseVersion plain = parse_version("1.0.2");
    struct Row {
        const char *check, *autod, *notify, *channel;
        const ReleaseVersion& installed;
        bool c, a, n;
        std::int32_t ch;
    } rows[] = {
        {"", "", "", "", rc, true, false, true, 1},
        {"", "", "", "", plain, true, false, true, 0},
        {"0", "0", "0", "stable", rc, false, false, false, 0},
        {"1", "1", "1", "preview", plain, true, true, true, 1},
        {"no", "yes", " 0", "Preview", plain, true, true, true, 0},
        {"00", "00", "false", "STABLE", rc, true, true, true, 1},
    };
    for (const Row& r : rows) {
        const UpdateSettings s =
            update_settings_from_values(r.check, r.autod, r.notify, r.channel, r.installed);
        EXPECT_EQ(s.check_at_start, r.c) << r.check;
        EXPECT_EQ(s.auto_download, r.a) << r.autod;
        EXPECT_EQ(s.notify, r.n) << r.notify;
        EXPECT_EQ(s.channel, r.ch) << r.channel;
    }
}

// The offline and rate-limited flags each select a fixed text and the query's own error is
// dropped, so "no connection to x" never shows. With neither flag set, the error itself goes
// between the parentheses.
TEST(UpdateTransitions, CheckOutcomes) {
    struct Row {
        const char* name;
        ReleaseQuery query;
        std::int32_t state;
        const char* message;
    } rows[] = {
        {"offline", failed(true, false, "no connection to x"), kCheckFailed,
         "Could not check for updates (no internet connection)."},
        {"rate-limited", failed(false, true, "limit"), kCheckFailed,
         "Could not check for updates (GitHub's request limit; try later)."},
        {"other", failed(false, false, "the server answered 500"), kCheckFailed,
         "Could not check for updates (the server answered 500)."},
        {"newer", found("1.0.1-rc7.2"), kAvailable, ""},
        {"not newer", found("1.0.1-rc6.11"), kUpToDate, ""},
    };
    for (const Row& r : rows) {
        UpdateState s;
        // A leftover message is planted first, so the rows that expect an empty text prove that it
        // was cleared and not merely never set.
        s.message = "The update was not downloaded: canceled earlier";
        begin_check(s);
        EXPECT_EQ(s.state, kChecking);
        finish_check(s, r.query, kPreviewChannel);
        EXPECT_EQ(s.state, r.state) << r.name;
        EXPECT_EQ(s.message, r.message) << r.name << ": a successful check clears the old message";
    }
}

// On the channel that made the offer, only a higher version replaces it; an older, equal or not
// newer answer leaves state and release alone. On another channel the answer counts even when it
// is lower: rc7.1 replaces rc7.2, and an answer with nothing newer ends the offer. The same
// release keeps its downloaded state across a channel change.
TEST(UpdateTransitions, AnOfferOrDownloadStaysUnlessSomethingHigherComesOnTheSameChannel) {
    struct Row {
        const char* name;
        std::int32_t before;
        std::int32_t channel;
        ReleaseQuery query;
        std::int32_t state;
        const char* version;
    } rows[] = {
        {"offer, older list", kAvailable, kPreviewChannel, found("1.0.1-rc7.1"), kAvailable, "1.0.1-rc7.2"},
        {"offer, nothing newer", kAvailable, kPreviewChannel, found("1.0.1-rc6.11"), kAvailable,
         "1.0.1-rc7.2"},
        {"offer, same", kAvailable, kPreviewChannel, found("1.0.1-rc7.2"), kAvailable, "1.0.1-rc7.2"},
        {"offer, higher", kAvailable, kPreviewChannel, found("1.0.1-rc7.3"), kAvailable, "1.0.1-rc7.3"},
        {"downloaded, older list", kDownloaded, kPreviewChannel, found("1.0.1-rc7.1"), kDownloaded,
         "1.0.1-rc7.2"},
        {"downloaded, nothing newer", kDownloaded, kPreviewChannel, found("1.0.1-rc6.11"), kDownloaded,
         "1.0.1-rc7.2"},
        {"downloaded, same", kDownloaded, kPreviewChannel, found("1.0.1-rc7.2"), kDownloaded, "1.0.1-rc7.2"},
        {"downloaded, higher", kDownloaded, kPreviewChannel, found("1.0.2"), kAvailable, "1.0.2"},
        {"channel changed, lower", kAvailable, kStableChannel, found("1.0.1-rc7.1"), kAvailable,
         "1.0.1-rc7.1"},
        {"channel changed, nothing", kDownloaded, kStableChannel, found("1.0.1-rc6.11"), kUpToDate,
         "1.0.1-rc7.2"},
        {"channel changed, same release", kDownloaded, kStableChannel, found("1.0.1-rc7.2"), kDownloaded,
         "1.0.1-rc7.2"},
        {"channel changed, higher", kDownloaded, kStableChannel, found("1.0.2"), kAvailable, "1.0.2"},
        {"check failed", kDownloaded, kPreviewChannel, failed(true, false, "x"), kDownloaded, "1.0.1-rc7.2"},
    };
    for (const Row& r : rows) {
        UpdateState s;
        s.state = kUpToDate;
        begin_check(s);
        // The first offer always comes from the preview channel, so a row with kStableChannel is a
        // row where the channel changed.
        finish_check(s, found("1.0.1-rc7.2"), kPreviewChannel);
        ASSERT_EQ(s.state, kAvailable);
        // A download is only begun from an offer, so the downloaded state is built on top of the
        // available one.
        if (r.before == kDownloaded) {
            begin_download(s, false, Clock::now());
            finish_download(s, true, "", L"T", L"T\\stage");
        }
        // Stops the test if the starting state was not reached, since the expectations after it
        // would then say nothing about the rule in the row.
        ASSERT_EQ(s.state, r.before);
        begin_check(s);
        finish_check(s, r.query, r.channel);
        EXPECT_EQ(s.state, r.state) << r.name;
        // In the row "channel changed, nothing" the state becomes kUpToDate but the release still
        // reads 1.0.1-rc7.2. The state alone tells whether there is an offer; a filled release
        // does not.
        EXPECT_EQ(s.release.version.to_string(), r.version) << r.name;
        // The stage folder survives every one of these checks, even when 1.0.2 takes the place of
        // the downloaded rc7.2 and the state drops to kAvailable. A filled stage_folder therefore
        // does not mean that the release now on offer is downloaded.
        if (r.before == kDownloaded) {
            EXPECT_EQ(s.stage_folder, L"T\\stage") << r.name;
        }
    }
}

// A check that fails tells nothing about the release on offer: states 3 and 5 stay with their
// release and stage, every other state shows the failure.
TEST(UpdateTransitions, AFailedCheckKeepsAnOfferOrADownloadAndItsStage) {
    // Paired by index with texts below, so an outcome added here needs its text at the same place.
    // The last one has parentheses of its own, which must come through unchanged inside the outer
    // pair.
    const ReleaseQuery outcomes[] = {failed(true, false, "no connection to x"), failed(false, true, "limit"),
                                     failed(false, false, "the server answered 500"),
                                     failed(false, false, "GitHub's answer could not be read (x)")};
    const char* texts[] = {"Could not check for updates (no internet connection).",
                           "Could not check for updates (GitHub's request limit; try later).",
                           "Could not check for updates (the server answered 500).",
                           "Could not check for updates (GitHub's answer could not be read (x))."};
    struct Row {
        std::int32_t before;
        std::int32_t after;
    } rows[] = {
        {kChecksOff, kCheckFailed},    {kUpToDate, kCheckFailed},   {kAvailable, kAvailable},
        {kDownloaded, kDownloaded},    {kDownloadFailed, kCheckFailed}, {kCheckFailed, kCheckFailed},
    };
    for (const Row& r : rows) {
        for (std::size_t o = 0; o < std::size(outcomes); ++o) {
            // Reach the state before through the transitions themselves.
            UpdateState s;
            // kChecksOff is the state of a fresh UpdateState, so it needs no transition.
            if (r.before != kChecksOff) {
                begin_check(s);
                // Only kUpToDate and kCheckFailed are reached by the check itself. The other
                // states need the rc7.2 offer, either as the end point or as the release to
                // download.
                finish_check(s, r.before == kUpToDate ? found("1.0.1-rc6.11")
                                : r.before == kCheckFailed ? failed(false, false, "earlier")
                                                           : found("1.0.1-rc7.2"),
                             kPreviewChannel);
            }
            // A failed download also starts from an offer. The same error text and folders are
            // passed in both cases, so the success flag alone decides which state results.
            if (r.before == kDownloaded || r.before == kDownloadFailed) {
                begin_download(s, false, Clock::now());
                finish_download(s, r.before == kDownloaded, "the server answered 404", L"T", L"T\\stage");
            }
            ASSERT_EQ(s.state, r.before);
            const std::string held = s.release.version.to_string();
            // Whatever channel the failed check asked, nothing is known about the offer.
            for (const std::int32_t channel : {kPreviewChannel, kStableChannel}) {
                // Each channel works on its own copy, so the first pass cannot change the starting
                // state of the second.
                UpdateState t = s;
                begin_check(t);
                finish_check(t, outcomes[o], channel);
                EXPECT_EQ(t.state, r.after) << r.before << " " << texts[o] << " channel " << channel;
                // The failure text is set even where the state stays at kAvailable or kDownloaded.
                // State and message are separate results here, and a kept offer can carry the text
                // of a failed check.
                EXPECT_EQ(t.message, texts[o]) << r.before;
                EXPECT_EQ(t.release.version.to_string(), held) << r.before;
                // Compared with s and not with fixed strings, because the folders differ by
                // starting state and the rule is only that a failed check leaves them as they
                // were.
                EXPECT_EQ(t.temp_folder, s.temp_folder) << r.before;
                EXPECT_EQ(t.stage_folder, s.stage_folder) << r.before;
                // A later successful check with the same release still finds the offer in place.
                begin_check(t);
                finish_check(t, found("1.0.1-rc7.2"), channel);
                // True only for the rows that began with an offer or a download. The others get a
                // new offer from this check, so their starting state is not expected back.
                if (r.after != kCheckFailed) {
                    EXPECT_EQ(t.state, r.before) << r.before;
                    EXPECT_EQ(t.stage_folder, s.stage_folder) << r.before;
                }
            }
        }
    }
    // A worker that could not be started is no answer either.
    UpdateState s;
    begin_check(s);
    finish_check(s, found("1.0.1-rc7.2"), kPreviewChannel);
    begin_download(s, false, Clock::now());
    finish_download(s, true, "", L"T", L"T\\stage");
    begin_check(s);
    worker_not_started(s, false);
    EXPECT_EQ(s.state, kDownloaded);
    EXPECT_EQ(s.stage_folder, L"T\\stage");
}

// One state object goes through cancel, failure and retry in turn, so each block relies on what
// the one before it left behind.
TEST(UpdateTransitions, DownloadOutcomes) {
    UpdateState s;
    s.release = release_of("1.0.1-rc7.2", 62914560);
    s.state = kAvailable;
    s.message = "old";
    const auto t0 = Clock::now();
    // The returned release is what a download works from, so it has to carry the version on offer.
    // The 62914560 checked below is the archive's size given to release_of, not the 100 of the
    // sums file.
    const ReleaseInfo copy = begin_download(s, true, t0);
    EXPECT_EQ(copy.version.to_string(), "1.0.1-rc7.2");
    EXPECT_EQ(s.state, kDownloading);
    EXPECT_TRUE(s.install_after);
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.bytes_total, 62914560u);
    EXPECT_EQ(s.download_started, t0);

    // The exact error text "canceled" is what separates a cancel from a failure: the offer comes
    // back as kAvailable and can be downloaded again. Any other text gives kDownloadFailed with
    // the text after a fixed prefix. Both drop install_after, so a later download does not inherit
    // the wish to install.
    finish_download(s, false, "canceled", L"", L"");
    EXPECT_EQ(s.state, kAvailable);
    EXPECT_FALSE(s.install_after);
    EXPECT_EQ(s.release.version.to_string(), "1.0.1-rc7.2");

    begin_download(s, true, t0);
    finish_download(s, false, "the download failed (the server answered 404)", L"", L"");
    EXPECT_EQ(s.state, kDownloadFailed);
    EXPECT_FALSE(s.install_after);
    EXPECT_EQ(s.message,
              "The update was not downloaded: the download failed "
              "(the server answered 404)");

    // Without an archive index there is no size to read, so the total starts at 0 and stays there
    // until a progress report brings one.
    s.release.archive_index = -1;
    begin_download(s, false, t0);
    EXPECT_EQ(s.bytes_total, 0u);
    record_progress(s, 10, 0);
    EXPECT_EQ(s.bytes_total, 0u);
    record_progress(s, 20, 500);
    EXPECT_EQ(s.bytes_done, 20u);
    EXPECT_EQ(s.bytes_total, 500u);
    record_progress(s, 30, 0);  // a chunk without a size keeps the size known
    EXPECT_EQ(s.bytes_done, 30u);
    EXPECT_EQ(s.bytes_total, 500u);
}

// The first line picks the outcome. The second is shown after a rollback, while the "done" after
// "ok" is not. An empty result reads the same as "refused", and the space at the end of that text
// is expected even with no second line to follow it.
TEST(UpdateTransitions, UpdaterResult) {
    struct Row {
        std::vector<std::string> lines;
        std::int32_t state;
        const char* message;
    } rows[] = {
        {{"ok", "done"},
         kUpToDate,
         "Updated to RC6 Build 11. Saves and settings were kept.\r\nThe previous "
         "files are in update_backup."},
        {{"rolledback", "Moving a file failed."},
         kDownloadFailed,
         "The update failed; the previous version was restored. Moving a file "
         "failed."},
        {{"refused"}, kDownloadFailed, "The update was not installed. "},
        {{}, kDownloadFailed, "The update was not installed. "},
    };
    for (const Row& r : rows) {
        UpdateState s;
        apply_update_result(s, r.lines);
        EXPECT_EQ(s.state, r.state);
        EXPECT_EQ(s.message, r.message);
    }
}

// In kUpToDate a message replaces the whole text, while in kCheckFailed the installed version is
// added below it. Captions write && because a single & in a Windows button caption marks the
// access key; the row's text uses a plain &. A running worker disables the button in kChecksOff
// though its caption stays the same.
TEST(UpdateRowView, TextsCaptionsAndButtons) {
    UpdateState s;
    s.release = release_of("1.0.1-rc7.2");
    struct Row {
        std::int32_t state;
        std::string message;
        bool worker;
        const char* text;
        const char* caption;
        bool enabled;
    } rows[] = {
        {kChecksOff, "", false, "Update checks are off (Update options). Installed: RC6 Build 11.",
         "Check now", true},
        {kChecksOff, "", true, "Update checks are off (Update options). Installed: RC6 Build 11.",
         "Check now", false},
        {kChecking, "", true, "Checking for updates...\r\nInstalled: RC6 Build 11.", "Checking...", false},
        {kUpToDate, "", false, "You're running the latest version.\r\nInstalled: RC6 Build 11.", "Check now",
         true},
        {kUpToDate, "Updated.", false, "Updated.", "Check now", true},
        {kAvailable, "", false,
         "New Update Available: RC7 Build 2\r\nInstalled: RC6 Build 11. Latest: "
         "RC7 Build 2.",
         "Download && Install", true},
        {kDownloaded, "", false,
         "RC7 Build 2 is downloaded and verified.\r\nInstall & Restart installs "
         "it; saves and settings are kept.",
         "Install && Restart", true},
        {kDownloadFailed, "The update was not downloaded: x", false, "The update was not downloaded: x",
         "Check now", true},
        {kCheckFailed, "Could not check for updates (x).", false,
         "Could not check for updates (x).\r\nInstalled: RC6 Build 11.", "Check now", true},
    };
    // The state object is shared by all rows and only the release stays fixed, so both state and
    // message must be set each time.
    for (const Row& r : rows) {
        s.state = r.state;
        s.message = r.message;
        const UpdateRowView v = update_row_view(s, r.worker, Clock::now());
        EXPECT_EQ(v.text, r.text) << r.state;
        EXPECT_EQ(v.caption, r.caption) << r.state;
        EXPECT_EQ(v.enabled, r.enabled) << r.state;
        EXPECT_FALSE(v.show_progress) << r.state;
    }
}

// The clock is passed in, so the speed can be checked without waiting.
TEST(UpdateRowView, DownloadLineSpeedAndBar) {
    UpdateState s;
    s.release = release_of("1.0.1-rc7.2");
    s.state = kDownloading;
    const auto t0 = Clock::now();
    s.download_started = t0;
    s.bytes_done = 1048576;
    s.bytes_total = 62914560;
    const char* tail = "\r\nThe game can still be played; it is installed when you choose.";
    // 1048576 bytes are 1.0 MB, and over 2 seconds that gives 0.5 MB/s. The bar is 1000 / 60 =
    // 16.67, cut down to 16 and not rounded. The button stays enabled although a worker runs,
    // because here it is the way to cancel.
    UpdateRowView v = update_row_view(s, true, t0 + std::chrono::seconds(2));
    EXPECT_EQ(v.text, std::string("Downloading RC7 Build 2: 1.0 of 60.0 MB (0.5 MB/s)") + tail);
    EXPECT_EQ(v.caption, "Cancel");
    EXPECT_TRUE(v.enabled);
    EXPECT_TRUE(v.show_progress);
    EXPECT_EQ(v.progress, 16);  // 1 of 60 MiB in per mille
    v = update_row_view(s, true, t0 + std::chrono::milliseconds(150));
    EXPECT_EQ(v.text, std::string("Downloading RC7 Build 2: 1.0 of 60.0 MB (0.0 MB/s)") + tail);
    // Exactly 200 ms still shows 0.0, where a plain division would give 5.0 MB/s. The speed is
    // held back at the start, and this row pins the limit itself as belonging to the held-back
    // side.
    v = update_row_view(s, true, t0 + std::chrono::milliseconds(200));
    EXPECT_EQ(v.text, std::string("Downloading RC7 Build 2: 1.0 of 60.0 MB (0.0 MB/s)") + tail);
    // With the size unknown the bar must be 0 and not divide by the total; the speed needs only
    // the bytes done and is still shown.
    s.bytes_total = 0;
    v = update_row_view(s, true, t0 + std::chrono::seconds(1));
    EXPECT_EQ(v.text, std::string("Downloading RC7 Build 2: 1.0 of 0.0 MB (1.0 MB/s)") + tail);
    EXPECT_EQ(v.progress, 0);
}

// The loop runs over the state numbers 0 to 7, so a new state needs a wider range. Notify only
// lifts the three news states to colour 3; without it they fall back to 0. A failed download has
// colour 2 either way, while a failed check stays at 0.
TEST(UpdateRowColour, ByStateAndNotify) {
    for (std::int32_t st = 0; st < 8; ++st) {
        const bool news = st == kAvailable || st == kDownloading || st == kDownloaded;
        const int base = st == kDownloadFailed ? 2 : st == kUpToDate ? 1 : 0;
        EXPECT_EQ(update_row_colour(st, true), news ? 3 : base) << st;
        EXPECT_EQ(update_row_colour(st, false), base) << st;
    }
}

// An address is opened only if it starts with the page exactly, upper and lower case included, and
// has no space, quote, angle bracket or line break. Everything else, an empty address too, opens
// the releases page. The slash that ends page matters: it is what keeps "nx/" from passing as
// "n/".
TEST(ReleaseNotesAddress, OnlyPagesOfTheRepository) {
    const std::string page = "https://github.com/o-/n/";
    struct Row {
        const char* html;
        const char* opened;
    } rows[] = {
        {"https://github.com/o-/n/releases/tag/v1.0.2", "https://github.com/o-/n/releases/tag/v1.0.2"},
        {"", "https://github.com/o-/n/releases"},
        {"https://evil.example.com/o-/n/", "https://github.com/o-/n/releases"},
        {"https://GITHUB.com/o-/n/releases", "https://github.com/o-/n/releases"},
        {"https://github.com/o-/n/a b", "https://github.com/o-/n/releases"},
        {"https://github.com/o-/n/a\"b", "https://github.com/o-/n/releases"},
        {"https://github.com/o-/n/<x>", "https://github.com/o-/n/releases"},
        {"https://github.com/o-/n/a\r\nb", "https://github.com/o-/n/releases"},
        {"https://github.com/o-/nx/", "https://github.com/o-/n/releases"},
    };
    for (const Row& r : rows) EXPECT_EQ(release_notes_address(r.html, page), r.opened) << r.html;
}

// The workers with stand-in services: each test waits for its worker before the
// next one starts.
class UpdateWorkers : public ::testing::Test {
protected:
    std::atomic<int> posts{0}, refreshes{0}, queries{0};

    // The wait comes before the reset, as a worker still running could write its result into the
    // fresh state.
    void SetUp() override {
        wait_idle();
        std::lock_guard<std::mutex> lock(update_mutex());
        update_state() = UpdateState{};
    }
    void TearDown() override {
        wait_idle();
        set_update_services({});
    }
    // Gives up after 2000 rounds of 5 ms, about 10 seconds, so a stuck worker fails the test and
    // does not hang it. The ASSERT needs a function returning void and leaves only this function;
    // the caller goes on.
    static void wait_idle() {
        for (int i = 0; i < 2000 && worker_running().load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(worker_running().load());
    }
    // Returns a copy taken under the lock. Don't call it while holding update_mutex(), since a
    // std::mutex can't be locked twice by one thread. Two calls are two snapshots, which is fine
    // once the worker is idle or held.
    static UpdateState state() {
        std::lock_guard<std::mutex> lock(update_mutex());
        return update_state();
    }
};

TEST_F(UpdateWorkers, ASecondStartWhileACheckRunsIsDropped) {
    std::atomic<bool> release_query{false};
    UpdateServices s;
    // The query is held open until the test lets it go, so the second start is certain to meet a
    // running worker.
    s.query = [&](std::int32_t channel) {
        ++queries;
        EXPECT_EQ(channel, kPreviewChannel);
        while (!release_query.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return found("1.0.1-rc7.2");
    };
    // Adds 1 only for a state notice, so notices of another kind don't disturb the count.
    s.post = [&](UpdateNotice n) { posts += n == UpdateNotice::state; };
    s.refresh = [&] { ++refreshes; };
    set_update_services(s);
    start_update_check(kPreviewChannel);
    start_update_check(kPreviewChannel);
    EXPECT_EQ(state().state, kChecking);
    // Read while the query is still held, so this one refresh belongs to the first start and the
    // dropped start made none.
    EXPECT_EQ(refreshes.load(), 1);
    // Must come before wait_idle, or the query would never return and the wait would run out.
    release_query = true;
    wait_idle();
    EXPECT_EQ(queries.load(), 1);
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(state().state, kAvailable);
}

TEST_F(UpdateWorkers, AThreadThatCannotStartLeavesNoWorkerBehind) {
    UpdateServices s;
    // Reports failure without running the function it was given, so the start itself has to take
    // back the running flag and the state it had set.
    s.spawn = [](std::function<void()>) { return false; };
    s.refresh = [&] { ++refreshes; };
    set_update_services(s);
    start_update_check(kStableChannel);
    EXPECT_FALSE(worker_running().load());
    EXPECT_EQ(state().state, kCheckFailed);
    EXPECT_EQ(state().message, "Could not check for updates (the check could not be started).");
    {
        // The failed check left kCheckFailed and no offer, so one is put in place by hand, under
        // the lock as for any access to the shared state.
        std::lock_guard<std::mutex> lock(update_mutex());
        update_state().state = kAvailable;
        update_state().release = release_of("1.0.1-rc7.2");
    }
    start_download(true);
    EXPECT_FALSE(worker_running().load());
    EXPECT_EQ(state().state, kDownloadFailed);
    EXPECT_FALSE(state().install_after);
    EXPECT_EQ(state().message, "The update was not downloaded: the download could not be started");
    EXPECT_EQ(refreshes.load(), 4);  // before and after each failed start
}

TEST_F(UpdateWorkers, DownloadReportsProgressAndCancelReturnsTheOffer) {
    std::atomic<int> progress_posts{0};
    UpdateServices s;
    // Runs as a download would: two progress reports, then a look at the cancel flag. The folders
    // are filled in only on success. The first report has no size and the second brings 10, so
    // both kinds pass through the worker.
    s.download = [](const ReleaseInfo& r, std::wstring& temp, std::wstring& stage, std::string& error,
                    const DownloadProgress& progress, const std::atomic<bool>* cancel) {
        EXPECT_EQ(r.version.to_string(), "1.0.1-rc7.2");
        progress(5, 0);
        progress(7, 10);
        if (cancel != nullptr && cancel->load()) {
            error = "canceled";
            return false;
        }
        temp = L"T";
        stage = L"T\\stage";
        return true;
    };
    s.post = [&](UpdateNotice n) {
        if (n == UpdateNotice::progress) ++progress_posts;
    };
    set_update_services(s);
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        update_state().state = kAvailable;
        update_state().release = release_of("1.0.1-rc7.2", 10);
    }
    start_download(true);
    wait_idle();
    // One notice for each of the two progress calls, none merged or dropped.
    EXPECT_EQ(progress_posts.load(), 2);
    EXPECT_EQ(state().state, kDownloaded);
    EXPECT_EQ(state().stage_folder, L"T\\stage");
    EXPECT_EQ(state().bytes_done, 7u);
    // A completed download keeps install_after, unlike the canceled one below.
    EXPECT_TRUE(state().install_after);

    // A canceled download: the worker hands over the launcher's cancel flag.
    s.download = [](const ReleaseInfo&, std::wstring&, std::wstring&, std::string& error,
                    const DownloadProgress&, const std::atomic<bool>* cancel) {
        EXPECT_EQ(cancel, &cancel_download());
        error = "canceled";
        return false;
    };
    set_update_services(s);
    {
        // Only the state is put back. The release is still the one from the first download, so the
        // last check shows that a cancel leaves it in place.
        std::lock_guard<std::mutex> lock(update_mutex());
        update_state().state = kAvailable;
    }
    start_download(true);
    wait_idle();
    EXPECT_EQ(state().state, kAvailable);
    EXPECT_FALSE(state().install_after);
    EXPECT_EQ(state().release.version.to_string(), "1.0.1-rc7.2");
}

}  // namespace
