#pragma once
// The disc check's Windows side (launcher/win/disc_image_win.cpp): the image signature from the
// file's attributes, SHA-256 through CNG, and the launcher's check that reports to the window.

#include "launcher/disc_image.hpp"

#include <memory>
#include <string>

namespace mr {

// The image signature from the file's attributes; empty when they cannot be read.
std::wstring image_signature(const std::wstring& path);

// SHA-256 hashers for the disc check.
std::unique_ptr<ContentHasher> make_sha256_hasher();

// Remembers the status text and, when the window exists, posts it (kind 0 normal, 1 ok, 2 error).
void post_status(const std::wstring& text, int kind);

// Reports the check's outcome: status text (ok or error), `disc_verified`, WM_DISC_CHECKED.
void report_disc_result(bool verified, const std::wstring& text);

// The check of the launcher: the production table into `game_data_folder`, with SHA-256, status
// and progress posted to the window when there is one. Runs on a worker thread or, in the
// self-test mode, on the main thread.
void check_disc_image(const std::wstring& image_path);

// Window thread: starts a check on a worker thread unless the launcher is busy.
void start_disc_check(const std::wstring& image_path);

}  // namespace mr
