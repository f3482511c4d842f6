/*
 * Reports failed checks, counts the runs that got far enough, and does the file work, refusal
 * matching and input decoding the targets share. A target's calls to reached() add to one counter,
 * which an exit handler reads if the environment asked for it before main. A failed check aborts,
 * so that handler does not run after it. InputReader's methods share one position, so the order of
 * a target's reads decides which bytes each value gets.
 */
#include "tests/fuzz/fuzz_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace mr::fuzz {

namespace fs = std::filesystem;

// Aborts rather than throws, so a target's own catch of std::exception cannot swallow a failed
// check.
void check_failed(const char* condition, const char* file, int line, const std::string& detail) {
    std::fprintf(stderr, "FUZZ CHECK FAILED at %s:%d: %s%s%s\n", file, line, condition,
                 detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

std::size_t g_reached = 0;

void check_reached() {
    if (g_reached == 0) {
        std::fprintf(stderr,
                     "FUZZ: no input reached the code this target is for (each stopped in the target's set-up "
                     "or at the code's first refusal)\n");
        // _exit flushes no stdio buffers, so the message goes out first.
        std::fflush(stderr);
        _exit(1);  // from an exit handler: std::exit again would be undefined
    }
    std::fprintf(stderr, "fuzz: %zu runs reached the code this target is for\n", g_reached);
}

// Registered before any input runs (this file is linked into every target as an object).
[[maybe_unused]] const bool g_reach_required = [] {
    const char* v = std::getenv("MR_FUZZ_REQUIRE_REACH");
    // Only the exact text "1" turns the requirement on; unset or "true" leaves it off.
    const bool on = v != nullptr && std::string_view(v) == "1";
    if (on) std::atexit(check_reached);
    return on;
}();

}  // namespace

void reached() { ++g_reached; }

const fs::path& scratch() {
    // Released at exit, which removes the folder.
    static const std::unique_ptr<test::TempDir> dir = std::make_unique<test::TempDir>("fuzz");
    return dir->path();
}

void write_file(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, since a buffered write may fail only when it is flushed.
    FUZZ_CHECK(!out.fail(), "cannot write " + path.string());
}

void overwrite_file_part(const fs::path& path, std::uint32_t offset, const std::uint8_t* data,
                         std::size_t size, std::size_t length) {
    // With length 8, 3 input bytes are followed by 5 zeros and 10 are cut to 8, so nothing of an
    // earlier input stays in the range.
    std::vector<std::uint8_t> bytes(data, data + std::min(size, length));
    bytes.resize(length, 0);
    // Opening with in as well as out keeps the file's other bytes; out alone would truncate it.
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(static_cast<bool>(out));
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    const std::string text = test::read_file_bytes(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        out.push_back(it->path().lexically_relative(folder).generic_string());
    }
    // Directory iteration has no specified order; sorting makes two listings comparable.
    std::sort(out.begin(), out.end());
    return out;
}

void empty_folder(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
    FUZZ_CHECK(tree(folder).empty(), "cannot empty " + folder.string());
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes)
        if (starts_with(text, prefix)) return true;
    return false;
}

bool sim_access_refused(const std::exception& e) {
    // out_of_range is itself a logic_error, so it is tested first and accepted whatever its
    // message.
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) return true;
    if (dynamic_cast<const std::logic_error*>(&e) != nullptr)
        return starts_with(e.what(), "sim memory access inside a typed world record");
    return false;
}

std::uint8_t InputReader::u8() { return pos_ < size_ ? data_[pos_++] : 0; }

std::uint16_t InputReader::u16() {
    // The low byte is read in its own statement to fix the order: 34 12 gives 0x1234, and a lone
    // 34 gives 0x0034.
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
}

std::uint32_t InputReader::u32() {
    const std::uint32_t lo = u16();
    return lo | (std::uint32_t{u16()} << 16);
}

std::vector<std::uint8_t> InputReader::bytes(std::size_t count) {
    // The inner min keeps the subtraction from wrapping. With 10 bytes, position 8 and count 5, n
    // is 2.
    const std::size_t n = std::min(count, size_ - std::min(pos_, size_));
    std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
}

std::vector<std::uint8_t> InputReader::rest() { return bytes(size_); }

}  // namespace mr::fuzz
