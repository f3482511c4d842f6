// The JSON reader of the release list.
//
// Input: the document.
//
// What must hold: a refusal names an offset inside the document; an accepted document, written out
// again, reads back to the same tree (kinds, member order and duplicates, strings byte for byte,
// numbers bit for bit), and no accepted tree nests deeper than the reader's limit.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a document read.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/fuzz/fuzz_check.hpp"
#include "update/json.hpp"

namespace {

using mr::update::JsonValue;

// Escapes just what JSON forbids raw inside a string: the quote, the backslash and bytes below
// 0x20. Other bytes, UTF-8 sequences included, are copied unchanged, so the byte-for-byte
// comparison in same() can hold. Member names and string values both go through here.
void write_string(const std::string& s, std::string& out) {
    out += '"';
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Appends v to out as compact JSON, recursing into elements and members in stored order, so
// duplicate names are written out again as they stand.
void write_value(const JsonValue& v, std::string& out) {
    switch (v.kind) {
        case JsonValue::Null:
            out += "null";
            break;
        case JsonValue::Boolean:
            out += v.boolean ? "true" : "false";
            break;
        case JsonValue::Number:
            // "%.17g" would print an infinity as "inf", which is not JSON; 1e999 is valid syntax
            // for a number beyond the range of a double.
            if (std::isinf(v.number)) {
                out += v.number < 0 ? "-1e999" : "1e999";
            } else {
                char buf[32];
                // Seventeen significant digits identify every finite double, which the bitwise
                // comparison needs: 0.1 is written as 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", v.number);
                out += buf;
            }
            break;
        case JsonValue::String:
            write_string(v.string, out);
            break;
        case JsonValue::Array:
            out += '[';
            for (std::size_t i = 0; i < v.array.size(); ++i) {
                if (i) out += ',';
                write_value(v.array[i], out);
            }
            out += ']';
            break;
        case JsonValue::Object:
            out += '{';
            for (std::size_t i = 0; i < v.members.size(); ++i) {
                if (i) out += ',';
                write_string(v.members[i].first, out);
                out += ':';
                write_value(v.members[i].second, out);
            }
            out += '}';
            break;
        default:
            FUZZ_CHECK(false, "unknown kind " + std::to_string(v.kind));
    }
}

bool same(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case JsonValue::Boolean:
            return a.boolean == b.boolean;
        case JsonValue::Number:
            // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
            return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
        case JsonValue::String:
            return a.string == b.string;
        case JsonValue::Array:
            if (a.array.size() != b.array.size()) return false;
            for (std::size_t i = 0; i < a.array.size(); ++i)
                if (!same(a.array[i], b.array[i])) return false;
            return true;
        case JsonValue::Object:
            // Members are paired by position, not looked up by name, so swapping the two values of
            // {"a":1,"a":2} counts as a difference. Equal sizes also keep the index into b in
            // range.
            if (a.members.size() != b.members.size()) return false;
            for (std::size_t i = 0; i < a.members.size(); ++i)
                if (a.members[i].first != b.members[i].first ||
                    !same(a.members[i].second, b.members[i].second))
                    return false;
            return true;
        default:
            return true;
    }
}

// Counts nested containers: a scalar gives 0, [] gives 1 and [[1]] gives 2.
int depth(const JsonValue& v) {
    int d = 0;
    for (const JsonValue& e : v.array) d = std::max(d, depth(e));
    for (const auto& m : v.members) d = std::max(d, depth(m.second));
    return (v.kind == JsonValue::Array || v.kind == JsonValue::Object) ? d + 1 : d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    std::string error;
    if (!mr::update::parse_json(text, value, error)) {
        const auto at = error.rfind(" at offset ");
        FUZZ_CHECK(at != std::string::npos, error);
        // 11 is the length of " at offset "; what follows must be the number alone.
        const std::string offset = error.substr(at + 11);
        // Checked before std::stoull, which throws on an empty string and would ignore trailing
        // text.
        FUZZ_CHECK(!offset.empty() && offset.find_first_not_of("0123456789") == std::string::npos, error);
        // An offset equal to size is allowed: it is the end of the input, the only position an
        // empty document has.
        FUZZ_CHECK(std::stoull(offset) <= size, error);
        return 0;
    }
    FUZZ_CHECK(error.empty(), error);
    FUZZ_CHECK(depth(value) <= mr::update::JsonParser::kMaxDepth + 1);

    std::string written;
    write_value(value, written);
    JsonValue again;
    FUZZ_CHECK(mr::update::parse_json(written, again, error), error + " reading back " + written);
    FUZZ_CHECK(same(value, again), "read back differently: " + written);
    mr::fuzz::reached();
    return 0;
}
