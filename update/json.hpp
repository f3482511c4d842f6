#pragma once
// A small strict JSON reader for the release list: recursive descent over the UTF-8 bytes of the
// whole document into a tree of values. On failure one error text names the byte offset where
// reading stopped.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mr::update {

struct JsonValue {
    enum Kind : std::int32_t { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    // Declared so the type is no aggregate: brace-initialising an aggregate would need the member
    // pair complete while it is still being defined (clang with libstdc++ refuses that).
    JsonValue() = default;

    std::int32_t kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> array;
    std::vector<std::pair<std::string, JsonValue>> members;  // document order; duplicates kept

    // The first member whose key equals `key` byte for byte; null when none or not an object.
    const JsonValue* find(std::string_view key) const;
    // A copy of that member's string when it is one, otherwise empty.
    std::string string_member(std::string_view key) const;
};

struct JsonParser {
    static constexpr int kMaxDepth = 64;

    std::string_view text;
    std::uint64_t pos = 0;
    std::string error;

    bool parse_value(JsonValue& out, int depth);
    bool parse_string(std::string& out);
    void skip_blanks();
    // Records "<message> at offset <pos>" unless an error is already recorded; returns false.
    bool fail(std::string_view message);

private:
    bool parse_object(JsonValue& out, int depth);
    bool parse_array(JsonValue& out, int depth);
    void parse_number(JsonValue& out);
    bool parse_escape_u(std::string& out);
};

// Resets `out` to null, then reads the whole document. On failure `error` says why and `out` holds
// what was built before the failure.
bool parse_json(std::string_view text, JsonValue& out, std::string& error);

}  // namespace mr::update
