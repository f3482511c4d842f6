/*
 * Holds the rules by which the update state moves, and derives the row's text, button and colour
 * from it. A check goes through begin_check and finish_check, a download through begin_download,
 * record_progress and finish_download, and worker_not_started closes either when its thread could
 * not start. A check remembers the state it interrupted, so that an offer or a finished download
 * can survive it. The functions take no lock themselves; a caller that shares the state between
 * threads must hold one.
 */
#include "update/update_state.hpp"
#include "update/update_result.hpp"

#include <cstdio>

namespace mr::update {

namespace {

// The running check started with a release on offer or downloaded.
bool check_started_holding(const UpdateState& s) {
    return s.state_before_check == kAvailable || s.state_before_check == kDownloaded;
}

}  // namespace

UpdateSettings update_settings_from_values(std::string_view check, std::string_view auto_download,
                                           std::string_view notify, std::string_view channel,
                                           const ReleaseVersion& installed) {
    UpdateSettings s;
    // Each switch has its own default for an empty value: checks and notices are on unless the
    // value is exactly "0", while automatic download is off until some other text is set.
    s.check_at_start = check != "0";
    s.auto_download = !auto_download.empty() && auto_download != "0";
    s.notify = notify != "0";
    if (channel == "preview") {
        s.channel = kPreviewChannel;
    } else if (channel == "stable") {
        s.channel = kStableChannel;
    } else {
        // An absent or unknown channel follows the installed version: an rc of 0 or more selects
        // preview, a negative one stable.
        s.channel = installed.rc >= 0 ? kPreviewChannel : kStableChannel;
    }
    return s;
}

void begin_check(UpdateState& s) {
    // Saved before it is overwritten. A second call during a check would save kChecking instead,
    // and the offer or download held before would be forgotten.
    s.state_before_check = s.state;
    s.state = kChecking;
}

void finish_check(UpdateState& s, const ReleaseQuery& query, std::int32_t channel) {
    // An offer or a finished download (with its stage) is what the user may act on; only a list
    // that was read and no longer offers that release takes it back.
    const bool holding = check_started_holding(s);
    if (!query.ok) {
        // A held offer keeps its state, and its row text does not use the message; without one,
        // kCheckFailed shows the message set below.
        s.state = holding ? s.state_before_check : kCheckFailed;
        if (query.offline) {
            s.message = "Could not check for updates (no internet connection).";
        } else if (query.rate_limited) {
            s.message = "Could not check for updates (GitHub's request limit; try later).";
        } else {
            s.message = "Could not check for updates (" + query.error + ").";
        }
        return;
    }
    // An old message would otherwise be shown by the kUpToDate row in place of its usual text.
    s.message.clear();
    // The index is used only when the query reports a newer release. The pointer leads into the
    // query's own list, so the release is copied into the state.
    const ReleaseInfo* found =
        query.newer ? &query.releases[static_cast<std::size_t>(query.chosen)] : nullptr;
    if (holding) {
        // Finding nothing is treated like finding an older release, hence -1.
        const int order = found != nullptr ? found->version.compare(s.release.version) : -1;
        if (order > 0) {
            // A newer release also replaces a finished download: the state goes back to kAvailable
            // because the stage belongs to the earlier version.
            s.state = kAvailable;
            s.release = *found;
            s.release_channel = channel;
            return;
        }
        // The same release chosen again (on any channel) keeps it; on the channel it was found on,
        // an older or replayed list does not take it back either.
        if (order == 0 || s.release_channel == channel) {
            // With 1.2.0 held from stable, a stable list that offers 1.1.0 or nothing ends here
            // and 1.2.0 stays. On preview the same answers fall through: 1.1.0 becomes the offer,
            // or the state becomes kUpToDate.
            s.state = s.state_before_check;
            s.release_channel = channel;
            return;
        }
    }
    if (found != nullptr) {
        s.state = kAvailable;
        s.release = *found;
        s.release_channel = channel;
    } else {
        s.state = kUpToDate;
    }
}

ReleaseInfo begin_download(UpdateState& s, bool install_after, std::chrono::steady_clock::time_point now) {
    s.state = kDownloading;
    s.install_after = install_after;
    s.message.clear();
    s.bytes_done = 0;
    // A negative archive_index means there is no asset to take a size from; the total is then 0
    // until record_progress is given one.
    s.bytes_total = s.release.archive_index >= 0
                        ? s.release.assets[static_cast<std::size_t>(s.release.archive_index)].size
                        : 0;
    s.download_started = now;
    // Returned as a copy, so that the worker can use it without the lock while the state goes on
    // changing.
    return s.release;
}

void finish_download(UpdateState& s, bool ok, const std::string& error, const std::wstring& temp_folder,
                     const std::wstring& stage_folder) {
    if (ok) {
        s.state = kDownloaded;
        s.temp_folder = temp_folder;
        s.stage_folder = stage_folder;
        return;
    }
    // Cleared on failure and cancel alike, so that a wish to install does not carry over to a
    // later download. On success it is left as begin_download set it.
    s.install_after = false;
    // This exact text is how the download service reports a cancel. The offer then stands again
    // without an error message; any other text counts as a failure.
    if (error == "canceled") {
        s.state = kAvailable;
    } else {
        s.state = kDownloadFailed;
        s.message = "The update was not downloaded: " + error;
    }
}

void worker_not_started(UpdateState& s, bool download) {
    if (download) {
        s.state = kDownloadFailed;
        s.install_after = false;
        s.message = "The update was not downloaded: the download could not be started";
    } else {
        // Like a failed query, this keeps an offer or a finished download.
        s.state = check_started_holding(s) ? s.state_before_check : kCheckFailed;
        s.message = "Could not check for updates (the check could not be started).";
    }
}

void record_progress(UpdateState& s, std::uint64_t done, std::uint64_t total) {
    s.bytes_done = done;
    // A total of 0 means that the size is not known, so the one taken from the release's asset is
    // kept.
    if (total != 0) s.bytes_total = total;
}

void apply_update_result(UpdateState& s, const std::vector<std::string>& lines) {
    // Missing lines are read as empty, so an empty result file ends in the last branch as an
    // update that was not installed.
    const std::string word = lines.size() > 0 ? lines[0] : std::string();
    const std::string message = lines.size() > 1 ? lines[1] : std::string();
    if (word == "ok") {
        s.state = kUpToDate;
        s.message = "Updated to " + installed_version().display_name() +
                    ". Saves and settings were kept.\r\nThe previous files are in update_backup.";
    } else if (word == kResultPartial) {
        s.state = kDownloadFailed;
        s.message = partial_update_text(lines);
    } else {
        s.state = kDownloadFailed;
        s.message = (word == "rolledback" ? "The update failed; the previous version was restored. "
                                          : "The update was not installed. ") +
                    message;
    }
}

UpdateRowView update_row_view(const UpdateState& s, bool worker_running,
                              std::chrono::steady_clock::time_point now) {
    const std::string installed = installed_version().display_name();
    const std::string latest = s.release.version.display_name();
    UpdateRowView v;
    v.caption = "Check now";
    // The default for the states below; kChecking and kDownloading set their own value.
    v.enabled = !worker_running;
    switch (s.state) {
        case kChecksOff:
            v.text = "Update checks are off (Update options). Installed: " + installed + ".";
            break;
        case kChecking:
            v.text = "Checking for updates...\r\nInstalled: " + installed + ".";
            v.caption = "Checking...";
            v.enabled = false;
            break;
        case kUpToDate:
            v.text = !s.message.empty()
                         ? s.message
                         : "You're running the latest version.\r\nInstalled: " + installed + ".";
            break;
        case kAvailable:
            v.text = "New Update Available: " + latest + "\r\nInstalled: " + installed +
                     ". Latest: " + latest + ".";
            // In a Windows button caption a single & marks the access key, so it is doubled to be
            // drawn once.
            v.caption = "Download && Install";
            break;
        case kDownloading: {
            const double t = std::chrono::duration<double>(now - s.download_started).count();
            // No speed is worked out in the first 0.2 seconds, where dividing by a time near zero
            // would give a wild figure.
            const double speed = t > 0.2 ? static_cast<double>(s.bytes_done) / t : 0.0;
            constexpr double kMiB = 1048576.0;
            char line[160];
            std::snprintf(line, sizeof line, "Downloading %s: %.1f of %.1f MB (%.1f MB/s)", latest.c_str(),
                          static_cast<double>(s.bytes_done) / kMiB, static_cast<double>(s.bytes_total) / kMiB,
                          speed / kMiB);
            v.text = std::string(line) + "\r\nThe game can still be played; it is installed when you choose.";
            v.caption = "Cancel";
            // A worker is running during a download, so the default would disable the button just
            // when it serves to cancel.
            v.enabled = true;
            v.show_progress = true;
            // Progress is in thousandths: 5 MB of 20 MB gives 250. The multiplication comes first
            // because dividing whole numbers first would give 0 until the end, and an unknown
            // total gives 0.
            v.progress = s.bytes_total == 0 ? 0 : static_cast<int>(s.bytes_done * 1000 / s.bytes_total);
            break;
        }
        case kDownloaded:
            v.text =
                latest +
                " is downloaded and verified.\r\nInstall & Restart installs it; saves and settings are kept.";
            v.caption = "Install && Restart";
            break;
        case kDownloadFailed:
            v.text = s.message;
            break;
        case kCheckFailed:
            v.text = s.message + "\r\nInstalled: " + installed + ".";
            break;
        default:
            break;
    }
    return v;
}

int update_row_colour(std::int32_t state, bool notify) {
    // With notices off, an offer or a download gets the plain 0, while the failure and up-to-date
    // colours below do not depend on notify.
    if ((state == kAvailable || state == kDownloading || state == kDownloaded) && notify) return 3;
    if (state == kDownloadFailed) return 2;
    if (state == kUpToDate) return 1;
    return 0;
}

}  // namespace mr::update

namespace mr::update {

std::string release_notes_address(std::string_view html_url, std::string_view repository_page) {
    // A plain prefix test, so repository_page should end with a slash: without it a longer sibling
    // name would match too, and "releases" below would be joined on without a separator.
    const bool below =
        !repository_page.empty() && html_url.substr(0, repository_page.size()) == repository_page;
    // An address with a blank, a quote, an angle bracket or a line break is replaced by the
    // releases page, even when it lies below the repository.
    if (below && html_url.find_first_of(" \"<>\r\n") == std::string_view::npos) return std::string(html_url);
    return std::string(repository_page) + "releases";
}

}  // namespace mr::update
