#pragma once
// What every fuzz target shares: a check that ends the run with a report (libFuzzer then keeps the
// input that broke it), the probe that tells the corpus replay an input reached the code the target
// is for, a private scratch folder for parsers that read files, and a reader that takes numbers and
// byte runs off the front of an input.
//
// A fuzz target is one file tests/fuzz/<name>_fuzz.cpp defining LLVMFuzzerTestOneInput; see
// tests/fuzz/CMakeLists.txt and docs/ARCHITECTURE.md.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mr::fuzz {

// Prints the failed condition and aborts.
[[noreturn]] void check_failed(const char* condition, const char* file, int line, const std::string& detail);

// The input got past the target's own set-up and the code's first refusals into the code the
// target is for (each target says where in its header comment). With MR_FUZZ_REQUIRE_REACH=1 in
// the environment (the corpus replay, test fuzz.<name>.corpus) the process fails at exit when no
// input reached it: seeds that all stop short, whatever a mutation of them does, fuzz nothing.
void reached();

// A folder of this process, made on first use and removed at exit.
const std::filesystem::path& scratch();
// Replaces `path` with exactly these bytes.
void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
// Writes the input, cut or padded with zeros to `length` bytes, over the bytes of an existing file
// from `offset` on (an archive entry of a fixed size that each input replaces).
void overwrite_file_part(const std::filesystem::path& path, std::uint32_t offset, const std::uint8_t* data,
                         std::size_t size, std::size_t length);
// Every path below `folder` (files and folders), sorted, relative to it.
std::vector<std::string> tree(const std::filesystem::path& folder);
// Removes everything inside `folder`, leaving it empty.
void empty_folder(const std::filesystem::path& folder);

bool starts_with(std::string_view text, std::string_view prefix);
// Whether `text` starts with one of `prefixes` (a target's list of the refusals it expects).
bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes);

// The Simulation's own refusals of a script that reaches where it may not: a record index or an EE
// range out of bounds (std::out_of_range), or a raw access inside a typed world record.
bool sim_access_refused(const std::exception& e);

// Little-endian numbers and byte runs from the front of an input; past its end every read gives
// zeros and empty runs.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    // Up to `count` bytes (fewer at the end).
    std::vector<std::uint8_t> bytes(std::size_t count);
    std::vector<std::uint8_t> rest();
    bool empty() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace mr::fuzz

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail string).
#define FUZZ_CHECK(cond, ...) \
    ((cond) ? void(0) : ::mr::fuzz::check_failed(#cond, __FILE__, __LINE__, std::string(__VA_ARGS__)))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
