/*
 * Backs a C stream with a file in a temporary folder, so printed text is read back from the file
 * by its path and the stream's own position never moves.
 */
#include "tests/support/captured_output.hpp"

#include <stdexcept>

namespace mr::test {

CapturedOutput::CapturedOutput() {
#ifdef _WIN32
    file_ = _wfopen((dir_.path() / "out.txt").c_str(), L"w+b");
#else
    file_ = std::fopen((dir_.path() / "out.txt").c_str(), "w+b");
#endif
    if (!file_) throw std::runtime_error("cannot open a capture file");
}

CapturedOutput::~CapturedOutput() { std::fclose(file_); }

std::string CapturedOutput::text() const {
    // Without this flush, text still held in the stream's buffer would be missing from the read.
    std::fflush(file_);
    return read_file_bytes(dir_.path() / "out.txt");
}

std::string CapturedOutput::flushed_text() const { return read_file_bytes(dir_.path() / "out.txt"); }

}  // namespace mr::test
