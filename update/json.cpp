/*
 * Parses a JSON text by recursive descent into a tree of JsonValue and offers lookups in it.
 * parse_json starts JsonParser::parse_value at depth 0; that picks the branch from the first
 * character, and objects and arrays call it again one level deeper. The methods share `pos`, which
 * moves only forward, and `error`, which keeps the first failure; a false result is handed
 * straight up. After a failure the tree holds what was read until then.
 */
#include "update/json.hpp"

#include "common/text.hpp"

#include <charconv>
#include <limits>

namespace mr::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the longest beginning of `s` that is a decimal number: optional '-', digits with an
// optional fraction, optional exponent with an optional sign. 0 when there is none.
std::size_t number_prefix(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1, frac = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++frac;
        // A point counts only with a digit on at least one side: "1." and "-.5" are taken whole, a
        // lone "." is not.
        if (digits + frac > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp_digits = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++exp_digits;
        // An exponent without digits is left out, so "1.5e+" gives 3, the length of "1.5".
        if (exp_digits > 0) i = j;
    }
    return i;
}

// Nearest double of a well-formed decimal number, independent of the C locale. Out-of-range
// magnitudes become infinity or zero as the nearest double would.
double decimal_to_double(std::string_view s) {
    double value = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // An out-of-range result gives no usable `value`, so infinity or zero has to be chosen below.
    if (result.ec == std::errc()) return value;
    const bool negative = !s.empty() && s[0] == '-';
    // Decide between overflow and underflow from the decimal exponent of the first non-zero digit.
    std::size_t i = negative ? 1 : 0;
    long long int_digits = 0, lead_zeros = 0;
    bool seen_nonzero = false;
    while (i < s.size() && is_digit(s[i])) {
        if (s[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++int_digits;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            if (!seen_nonzero) {
                if (s[i] != '0')
                    seen_nonzero = true;
                else
                    ++lead_zeros;
            }
            ++i;
        }
    }
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        while (i < s.size() && is_digit(s[i])) {
            // Digits are dropped once the exponent reaches 1000000000, so a very long exponent
            // cannot overflow.
            if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (exp_negative) exponent = -exponent;
    }
    // Place of the first non-zero digit relative to the point, shifted by the exponent: "1e400"
    // gives 400 + 1 = 401 and infinity, "0.001e-400" gives -400 - 2 = -402 and zero. Only numbers
    // outside the range of double get here, so the sign is enough to decide.
    const long long magnitude = exponent + (int_digits > 0 ? int_digits : -lead_zeros);
    const double limit = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -limit : limit;
}

}  // namespace

// Linear search; with a repeated key the first member wins. The pointer refers into this value, so
// it lasts only as long as the member does.
const JsonValue* JsonValue::find(std::string_view key) const {
    if (kind != Object) return nullptr;
    for (const auto& member : members) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

// A missing key, a member of another kind and an empty string all give the same empty result; use
// find to tell them apart.
std::string JsonValue::string_member(std::string_view key) const {
    const JsonValue* v = find(key);
    return v != nullptr && v->kind == String ? v->string : std::string();
}

void JsonParser::skip_blanks() {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        ++pos;
    }
}

// Records only the first failure, with the offset reached, and returns false so that callers can
// return its result directly.
bool JsonParser::fail(std::string_view message) {
    if (error.empty()) {
        error.assign(message);
        error += " at offset ";
        error += std::to_string(pos);
    }
    return false;
}

bool JsonParser::parse_value(JsonValue& out, int depth) {
    // Bounds the recursion, and with it the stack, on deeply nested input.
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip_blanks();
    if (pos >= text.size()) return fail("value expected");
    const char c = text[pos];
    const std::string_view rest = text.substr(pos);
    if (c == '{') return parse_object(out, depth);
    if (c == '[') return parse_array(out, depth);
    if (c == '"') {
        out.kind = JsonValue::String;
        return parse_string(out.string);
    }
    // substr stops at the end of the text, so short input simply does not match. What follows the
    // word is not looked at here: "truex" fails later, as trailing data or a missing separator.
    if (rest.substr(0, 4) == "true") {
        out.kind = JsonValue::Boolean;
        out.boolean = true;
        pos += 4;
        return true;
    }
    if (rest.substr(0, 5) == "false") {
        out.kind = JsonValue::Boolean;
        out.boolean = false;
        pos += 5;
        return true;
    }
    if (rest.substr(0, 4) == "null") {
        out.kind = JsonValue::Null;
        pos += 4;
        return true;
    }
    if (c == '-' || is_digit(c)) {
        parse_number(out);
        return true;
    }
    return fail("unexpected character");
}

bool JsonParser::parse_object(JsonValue& out, int depth) {
    out.kind = JsonValue::Object;
    ++pos;
    skip_blanks();
    if (pos < text.size() && text[pos] == '}') {
        ++pos;
        return true;
    }
    for (;;) {
        skip_blanks();
        std::string key;
        if (!parse_string(key)) return false;
        skip_blanks();
        if (pos >= text.size() || text[pos] != ':') return fail("':' expected");
        ++pos;
        // The member is added first and its value is then built in place. Repeated keys are kept
        // as separate members. A comma leads back to the top of the loop, where a key is required,
        // so a trailing comma is refused.
        out.members.emplace_back(std::move(key), JsonValue{});
        if (!parse_value(out.members.back().second, depth + 1)) return false;
        skip_blanks();
        if (pos >= text.size()) return fail("',' or '}' expected");
        if (text[pos] == ',') {
            ++pos;
            continue;
        }
        if (text[pos] == '}') {
            ++pos;
            return true;
        }
        return fail("',' or '}' expected");
    }
}

bool JsonParser::parse_array(JsonValue& out, int depth) {
    out.kind = JsonValue::Array;
    ++pos;
    skip_blanks();
    if (pos < text.size() && text[pos] == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        // After a comma a new element must parse, so "[1,]" is refused with "unexpected
        // character".
        out.array.emplace_back();
        if (!parse_value(out.array.back(), depth + 1)) return false;
        skip_blanks();
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            return true;
        }
        return fail("',' or ']' expected");
    }
}

void JsonParser::parse_number(JsonValue& out) {
    const std::uint64_t start = pos;
    if (text[pos] == '-') ++pos;
    // Collects the run of characters a number may contain; number_prefix then decides how much of
    // it gives the value, so decimal_to_double sees only a well-formed number.
    while (pos < text.size()) {
        const char c = text[pos];
        if (!is_digit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') break;
        ++pos;
    }
    const std::string_view run = text.substr(start, pos - start);
    const std::size_t n = number_prefix(run);
    out.kind = JsonValue::Number;
    out.number = n == 0 ? 0.0 : decimal_to_double(run.substr(0, n));
}

bool JsonParser::parse_string(std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return fail("string expected");
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') return true;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would look negative and
        // be refused. They are copied unchanged.
        if (static_cast<unsigned char>(c) < 32) return fail("control character in string");
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= text.size()) return fail("unterminated string");
        const char e = text[pos++];
        switch (e) {
            case '"':
            case '/':
            case '\\':
                out.push_back(e);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u':
                if (!parse_escape_u(out)) return false;
                break;
            default:
                return fail("bad escape");
        }
    }
    return fail("unterminated string");
}

// After "\u": four hexadecimal digits, and for a high surrogate an optional second escape that
// must then be a low surrogate.
bool JsonParser::parse_escape_u(std::string& out) {
    // Reads without a bounds check, so the characters must be known to exist before each call: 4
    // for the first escape, 6 for the second with its backslash and "u".
    auto read4 = [this](std::uint32_t& value, std::string_view message) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex_value(text[pos++]);
            if (h < 0) return fail(message);
            value = value * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
    };
    if (text.size() - pos < 4) return fail("bad \\u escape");
    std::uint32_t cp = 0;
    if (!read4(cp, "bad \\u escape")) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF && text.size() - pos >= 6 && text[pos] == '\\' && text[pos + 1] == 'u') {
        pos += 2;
        std::uint32_t low = 0;
        if (!read4(low, "bad surrogate pair")) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail("bad surrogate pair");
        // Each half carries 10 bits of the value above 0x10000: D83D DE00 gives 0x10000 + 0x3D *
        // 0x400 + 0x200 = 0x1F600.
        cp = 0x10000 + (cp - 0xD800) * 0x400 + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
}

bool parse_json(std::string_view text, JsonValue& out, std::string& error) {
    out = JsonValue{};
    JsonParser parser;
    parser.text = text;
    if (!parser.parse_value(out, 0)) {
        error = parser.error;
        return false;
    }
    // Blanks may follow the value but nothing else, so "{} x" is refused at offset 3.
    parser.skip_blanks();
    if (parser.pos != text.size()) {
        error = "trailing data at offset " + std::to_string(parser.pos);
        return false;
    }
    return true;
}

}  // namespace mr::update
