#pragma once
// The message of the exception of type E (or derived) that a call throws, or "<no error>".
// Exceptions of other types pass through, so a wrong exception type fails the test loudly.

#include <exception>
#include <string>
#include <utility>

namespace mr::test {

template <typename E = std::exception, typename F>
std::string error_text(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace mr::test
