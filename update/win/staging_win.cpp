// The release query, the temporary update folder and the verified stage, on Windows.
#include "update/win/update_net.hpp"

#include "update/release_repository.hpp"
#include "common/file_bytes.hpp"
#include "update/rules.hpp"
#include "update/win/rules_win.hpp"
#include "update/staging.hpp"
#include "update/stage_digests.hpp"
#include "update/win/file_steps_win.hpp"
#include "common/text.hpp"
#include "update/zip_reader.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace mr::update {

std::string release_api_base() {
    // Without a buffer the call returns the length including the terminator, so 0 means the
    // variable is not set. A value of "abc" gives 4 here and 3 from the second call, and the
    // resize then drops the terminator.
    const DWORD n = GetEnvironmentVariableW(L"MR_UPDATE_API", nullptr, 0);
    if (n == 0) return release_api_base(nullptr);
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(L"MR_UPDATE_API", value.data(), n));
    const std::string text = utf16_to_utf8(value);
    return release_api_base(&text);
}

ReleaseQuery query_releases(std::int32_t channel) {
    // Supplies the other overload with the address of the release list and a fetch function that
    // makes an API request limited to kReleaseListCap.
    return query_releases(channel, releases_url(release_api_base(), kReleaseRepository),
                          [](const std::string& url) { return http_get(url, true, kReleaseListCap); });
}

std::wstring make_update_temp_folder(std::string_view version) {
    wchar_t temp[261] = {};
    const DWORD n = GetTempPathW(261, temp);
    // A result above 260 is the size the buffer would have needed, not the length of a path that
    // was written.
    if (n == 0 || n > 260) return {};
    // CreateDirectoryW fails when the name exists, so a returned folder was created by this call
    // and is never one found in place. A name clash or a failed random draw uses up one of the 16
    // attempts.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[6] = {};
        if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) continue;
        const std::wstring path =
            from_fs_path(to_fs_path(temp) / update_temp_folder_name(version, GetTickCount(), random));
        if (CreateDirectoryW(path.c_str(), nullptr)) return path;
    }
    return {};
}

bool download_and_stage(const ReleaseInfo& release, std::wstring& temp_folder, std::wstring& stage_folder,
                        std::string& error, const DownloadProgress& progress,
                        const std::atomic<bool>* cancel) {
    temp_folder.clear();
    stage_folder.clear();
    error.clear();
    // Both ends of the range are tested: a negative index means no such asset, and cast to size_t
    // it would become a huge one.
    if (release.archive_index < 0 ||
        static_cast<std::size_t>(release.archive_index) >= release.assets.size()) {
        error = "the release has no game archive";
        return false;
    }
    if (release.sums_index < 0 || static_cast<std::size_t>(release.sums_index) >= release.assets.size()) {
        error = "the release has no SHA256SUMS.txt, so it cannot be verified; it is not installed";
        return false;
    }
    const ReleaseAsset& archive = release.assets[static_cast<std::size_t>(release.archive_index)];
    const ReleaseAsset& sums = release.assets[static_cast<std::size_t>(release.sums_index)];
    temp_folder = make_update_temp_folder(release.version.to_string());
    if (temp_folder.empty()) {
        error = "cannot create a temporary folder";
        return false;
    }
    const std::wstring sums_path = from_fs_path(to_fs_path(temp_folder) / L"SHA256SUMS.txt");
    const std::wstring archive_path = from_fs_path(to_fs_path(temp_folder) / L"update.zip");
    // For failures after the temporary folder exists: sets the message, removes the downloads and
    // the folder, and returns false so that callers can return its result directly.
    auto fail = [&](std::string text) {
        error = std::move(text);
        remove_update_temp_folder(sums_path, archive_path, temp_folder);
        return false;
    };

    if (sums.size > kMaxSha256SumsBytes) return fail("SHA256SUMS.txt is too large");
    // An unannounced size is no licence to read without end: the same limit stops the transfer.
    HttpResult got = download_file(sums.url, sums_path, sums.size, nullptr, cancel, kMaxSha256SumsBytes);
    if (got.status != 200 || !got.error.empty()) {
        if (got.error == "the answer is too large") return fail("SHA256SUMS.txt is too large");
        return fail("SHA256SUMS.txt could not be downloaded (" + got.error + ")");
    }
    std::vector<std::uint8_t> sums_bytes;
    if (read_whole_file(to_fs_path(sums_path), sums_bytes, kMaxSha256SumsBytes) != FileRead::ok) {
        return fail("SHA256SUMS.txt could not be downloaded (it cannot be read)");
    }
    // The release's own digest is optional and has the form "sha256:" plus hex digits. When it is
    // empty, this comparison is skipped.
    if (!sums.digest.empty() && "sha256:" + file_sha256(sums_path) != sums.digest) {
        return fail("SHA256SUMS.txt does not match GitHub's checksum");
    }
    const std::string listed = find_sha256sums_entry(
        std::string_view(reinterpret_cast<const char*>(sums_bytes.data()), sums_bytes.size()), archive.name);
    if (listed.empty()) {
        return fail("SHA256SUMS.txt does not list " + archive.name + "; the update is not installed");
    }
    // The two sources for the archive's digest are compared before the archive is fetched, so a
    // disagreement costs no large download.
    if (!archive.digest.empty() && archive.digest != "sha256:" + listed) {
        return fail("SHA256SUMS.txt and GitHub's checksum of " + archive.name +
                    " disagree; the update is not installed");
    }
    got = download_file(archive.url, archive_path, archive.size, progress, cancel);
    if (got.status != 200 || !got.error.empty()) {
        // "canceled" is passed on bare because the update state tells it by that exact text from a
        // failure and keeps the offer.
        return fail(got.error == "canceled" ? std::string("canceled")
                                            : "the download failed (" + got.error + ")");
    }
    // `listed` is not empty here, so an archive that cannot be read, whose digest comes back
    // empty, is refused as well.
    if (file_sha256(archive_path) != listed) {
        return fail(
            "the download is damaged (its SHA-256 does not match SHA256SUMS.txt); nothing was installed");
    }
    stage_folder = from_fs_path(to_fs_path(temp_folder) / L"stage");
    std::string refusal;
    // Unpacking waits until the digest has matched, so nothing from an unverified archive reaches
    // the stage.
    if (!extract_release_archive(archive_path, stage_folder, release.version, refusal)) {
        return fail("the update archive was refused: " + refusal);
    }
    // The updater checks the stage against these digests before it backs anything up.
    Win32FileSteps steps;
    std::string list_error;
    if (!write_stage_digest_list(stage_folder, steps, list_error)) {
        std::vector<std::wstring> staged;
        // With an error code the listing ends quietly instead of throwing. The paths are gathered
        // first and deleted afterwards, so the folder does not change while it is being walked.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(to_fs_path(stage_folder), ec), end; !ec && it != end;
             it.increment(ec)) {
            staged.push_back(from_fs_path(it->path()));
        }
        // Named separately so that it is covered even when the listing stopped early.
        staged.push_back(stage_digest_list_path(stage_folder));
        delete_files_then_folders(staged, {stage_folder});
        return fail("the update could not be staged: " + list_error);
    }
    // On success only the two downloads go; the temporary folder stays because the stage lies
    // inside it and the caller receives both paths.
    delete_files_then_folders({sums_path, archive_path}, {});
    return true;
}

}  // namespace mr::update
