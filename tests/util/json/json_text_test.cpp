/*
 * Pins the exact text of the JSON writer, spaces included, through both the tree form (Write) and
 * the incremental TextWriter. The two must agree on layout, since trees can be embedded in
 * incrementally written text.
 */
#include <gtest/gtest.h>

#include "util/json/json_text.h"

using util::json::Value;
using util::json::Write;

TEST(JsonText, LayoutOfArraysAndObjects) {
    // An empty array keeps both inner spaces, "[  ]", while an empty object has none, "{}";
    // nesting repeats the rule, so [[]] gives "[ [  ] ]".
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value::array(), "[  ]"},
        {Value::object(), "{}"},
        {Value::parse(R"([{"id":"1","name":"x"}])"), R"([ {"id":"1", "name":"x"} ])"},
        {Value::parse(R"({"a":["b","c"],"d":{}})"), R"({"a":[ "b", "c" ], "d":{}})"},
        {Value::parse(R"([[],[[]]])"), "[ [  ], [ [  ] ] ]"},
        // Every scalar is written as a string.
        {Value::parse(R"({"n":7,"f":1.5,"t":true,"z":null,"neg":-3})"),
         R"({"n":"7", "f":"1.5", "t":"True", "z":"", "neg":"-3"})"},
        // Floats in the general format of a 64-bit float.
        {Value::parse(R"([1e20, 0.1, 1e-7, 100.0])"), R"([ "1E+20", "0.1", "1E-07", "100" ])"},
    };
    for (const auto& c : cases) EXPECT_EQ(Write(c.value), c.text) << c.value.dump();
}

TEST(JsonText, StringEscapesKeepUtf8AndReplaceInvalidBytes) {
    Value v = Value::object();
    v["k\"ey"] = std::string("a\"b\\c\n\t\x01/中文");
    EXPECT_EQ(Write(v), "{\"k\\\"ey\":\"a\\\"b\\\\c\\n\\t\\u0001/中文\"}");
    // Each invalid byte becomes its own U+FFFD (EF BF BD): here 0xff and the lead byte 0xc3 with
    // nothing after it. Likewise the five bytes below give five replacements, not one for each
    // sequence.
    EXPECT_EQ(Write(Value(std::string("ok\xff\xc3"))), "\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // Overlong and surrogate encodings are not valid UTF-8 either.
    EXPECT_EQ(Write(Value(std::string("\xc0\xaf\xed\xa0\x80"))),
              "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonText, IncrementalWriterMatchesTreeWriter) {
    util::json::TextWriter w;
    w.BeginObject();
    w.Key("cmd");
    w.String("NativeCommand.PayRequest");
    w.Key("bills");
    w.BeginArray();
    w.BeginObject();
    w.Key("order_id");
    w.String("9");
    w.EndObject();
    w.EndArray();
    w.Key("empty");
    w.BeginArray();
    w.EndArray();
    w.Key("tree");
    // Raw inserts a whole tree as the value of the pending key, in the same layout as Write.
    w.Raw(Value::parse(R"({"a":"b"})"));
    w.EndObject();
    EXPECT_EQ(w.str(), R"({"cmd":"NativeCommand.PayRequest", "bills":[ {"order_id":"9"} ], "empty":[  ], "tree":{"a":"b"}})");
}
