/*
 * Pins down what parse_json accepts, what tree it builds and the exact text of its errors. Each
 * test passes a document in and inspects the JsonValue and the error string that come back, either
 * against a table of cases or by walking the tree through its members and lookups. Error texts end
 * in a byte offset, and the hostile-input test searches for the same " at offset " wording, so a
 * change of message affects both. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "update/json.hpp"

namespace mr::update {
namespace {

// Wraps `inner` in `depth` arrays, so the innermost value starts at offset `depth`; the nesting
// cases below rely on that.
std::string nested(int depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct ErrorCase {
    std::string text;
    std::string error;
};

// Offsets do not all mean the same position. Most name the offending byte, as in "[1,]", where 3
// is the ']'. Errors inside strings are often reported just past it: the newline in "a\nb" is byte
// 2, counting the opening quote, and the error says 3. Input that ends too early gives its own
// length. A literal needs no word boundary, so "truex" reads true and then fails on the rest at
// offset 4.
TEST(JsonTest, ErrorTable) {
    const ErrorCase cases[] = {
        {"", "value expected at offset 0"},
        {"  \r\n\t", "value expected at offset 5"},
        {"[1,]", "unexpected character at offset 3"},
        {"{\"a\":1,}", "string expected at offset 7"},
        {"{\"a\" 1}", "':' expected at offset 5"},
        {"{\"a\"", "':' expected at offset 4"},
        {"{\"a\":1", "',' or '}' expected at offset 6"},
        {"{\"a\":1 ]", "',' or '}' expected at offset 7"},
        {"{1:2}", "string expected at offset 1"},
        {"[1 2]", "',' or ']' expected at offset 3"},
        {"[1", "',' or ']' expected at offset 2"},
        {"[truex]", "',' or ']' expected at offset 5"},
        {"truex", "trailing data at offset 4"},
        {"{} x", "trailing data at offset 3"},
        {"\"a\nb\"", "control character in string at offset 3"},
        {"\"abc", "unterminated string at offset 4"},
        {"\"abc\\", "unterminated string at offset 5"},
        {"\"\\x\"", "bad escape at offset 3"},
        {"\"\\u12\"", "bad \\u escape at offset 3"},
        {"\"\\u12g4\"", "bad \\u escape at offset 6"},
        {"\"\\ud83d\\u0041\"", "bad surrogate pair at offset 13"},
        {"\"\\ud83d\\uzz00\"", "bad surrogate pair at offset 10"},
        {"@", "unexpected character at offset 0"},
        {nested(66, ""), "nesting too deep at offset 65"},
        {nested(65, "1"), "nesting too deep at offset 65"},
        // An array skips the blanks after '[' itself; a member value is checked before its blanks.
        {"[" + std::string(64, '[') + " 1" + std::string(64, ']') + "]", "nesting too deep at offset 66"},
        {std::string(64, '[') + "{\"a\": 1}" + std::string(64, ']'), "nesting too deep at offset 69"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v;
        std::string error;
        EXPECT_FALSE(parse_json(c.text, v, error));
        EXPECT_EQ(error, c.error);
    }
}

// A value may have at most 64 containers around it. 65 empty nested arrays pass because the
// innermost has 64 around it, while a number inside 65 arrays is refused in the table above.
TEST(JsonTest, DepthLimitAcceptsSixtyFourLevels) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parse_json(nested(65, ""), v, error)) << error;
    EXPECT_TRUE(parse_json(nested(64, "1"), v, error)) << error;
    // Walks the tree of the second parse, which has replaced the 65-level one in the same `v`; `p`
    // points into `v` and stays valid only while `v` is unchanged.
    const JsonValue* p = &v;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(p->kind, JsonValue::Array);
        ASSERT_EQ(p->array.size(), 1u);
        p = &p->array[0];
    }
    EXPECT_EQ(p->kind, JsonValue::Number);
    EXPECT_EQ(p->number, 1.0);
}

// A surrogate pair is joined into one code point: d83d and de00 give U+1F600, four bytes. A lone
// surrogate is kept as three bytes, here ED A0 BD, so a parsed string is not always valid UTF-8.
TEST(JsonTest, StringEscapes) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83dx")", "\xED\xA0\xBDx"},
        {R"("\ude00")", "\xED\xB8\x80"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v;
        std::string error;
        ASSERT_TRUE(parse_json(c.text, v, error)) << error;
        EXPECT_EQ(v.kind, JsonValue::String);
        EXPECT_EQ(v.string, c.bytes);
    }
}

TEST(JsonTest, NumbersReadWithoutLocale) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"1.5e3", 1500.0},
                          {"-0.25", -0.25},
                          {"1-2", 1.0},
                          {"-.5", -0.5},
                          {"-", 0.0},
                          {"12e", 12.0},
                          {"0.1", 0.1},
                          {"1e400", HUGE_VAL},
                          {"-1e400", -HUGE_VAL},
                          {"1e-400", 0.0},
                          {"123456789012", 123456789012.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v;
        std::string error;
        // The brackets show where the number ends: "1-2" is consumed whole, or the parser would
        // ask for ',' or ']' at the '-', yet its value comes from the leading "1" alone.
        const std::string doc = std::string("[") + c.text + "]";
        ASSERT_TRUE(parse_json(doc, v, error)) << error;
        ASSERT_EQ(v.array.size(), 1u);
        EXPECT_EQ(v.array[0].kind, JsonValue::Number);
        EXPECT_EQ(v.array[0].number, c.value);
    }
}

TEST(JsonTest, TreeAndLookups) {
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parse_json(R"( {"tag_name":"v1.0.2","n":3,"tag_name":"second","ok":true,"no":false,"z":null,
                               "assets":[{"name":"a.zip"},{"name":"SHA256SUMS.txt"}]} )",
                           v, error))
        << error;
    EXPECT_EQ(v.kind, JsonValue::Object);
    // Both "tag_name" entries are kept, which makes seven members; lookups return the first.
    ASSERT_EQ(v.members.size(), 7u);
    EXPECT_EQ(v.string_member("tag_name"), "v1.0.2");  // the first of two
    EXPECT_EQ(v.string_member("n"), "");               // not a string
    // A missing member and one of another type both give an empty string, so callers that must
    // tell them apart need find().
    EXPECT_EQ(v.string_member("missing"), "");
    ASSERT_NE(v.find("ok"), nullptr);
    EXPECT_TRUE(v.find("ok")->boolean);
    EXPECT_EQ(v.find("no")->kind, JsonValue::Boolean);
    EXPECT_FALSE(v.find("no")->boolean);
    EXPECT_EQ(v.find("z")->kind, JsonValue::Null);
    EXPECT_EQ(v.find("TAG_NAME"), nullptr);
    const JsonValue* assets = v.find("assets");
    ASSERT_NE(assets, nullptr);
    ASSERT_EQ(assets->array.size(), 2u);
    EXPECT_EQ(assets->array[1].string_member("name"), "SHA256SUMS.txt");
    EXPECT_EQ(assets->find("name"), nullptr);  // not an object
}

TEST(JsonTest, ResetsTheValueAndKeepsPartialTree) {
    JsonValue v;
    v.kind = JsonValue::Number;
    v.number = 5;
    std::string error;
    EXPECT_FALSE(parse_json(R"({"a":1,"b":[2,@]})", v, error));
    EXPECT_EQ(error, "unexpected character at offset 14");
    EXPECT_EQ(v.kind, JsonValue::Object);
    // "b" is already in the tree although its array failed at the '@'. After a failure the value
    // holds whatever was read so far, so only the return value tells whether the document is
    // complete.
    ASSERT_EQ(v.members.size(), 2u);
    EXPECT_EQ(v.members[0].second.number, 1.0);
}

}  // namespace
}  // namespace mr::update
