#pragma once
// A C stream for code that prints to a FILE*, whose text a test reads back.

#include "tests/support/temp_dir.hpp"

#include <cstdio>
#include <string>

namespace mr::test {

class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::FILE* file() const { return file_; }
    // Everything printed so far.
    std::string text() const;
    // What has reached the file so far, without flushing the stream: text that the code under test
    // flushed itself.
    std::string flushed_text() const;

private:
    TempDir dir_{"output"};
    std::FILE* file_ = nullptr;
};

}  // namespace mr::test
