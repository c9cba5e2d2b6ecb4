// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the KeyValues text reader and writer.
#include "common/base/keyvalues/KeyValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veyra::Common::KeyValues;

namespace {

// A failed parse is recorded without stopping the test, and an empty document comes back. Callers
// therefore check the number of children with ASSERT before indexing wherever a wrong count would
// read out of range.
KeyValue MustParse(std::string_view text, const ParseOptions& options = {})
{
    ParseResult result = Parse(text, options);
    EXPECT_TRUE(result) << result.error.message << " at " << result.error.line << ":" << result.error.column;
    return result ? *result.document : KeyValue();
}

// The text of the only top-level entry's value in `"k" <quoted>`.
std::string ValueOf(std::string_view text, const ParseOptions& options = {})
{
    const KeyValue doc = MustParse(text, options);
    // The marker differs from an empty value, so the case that expects "" cannot pass on a
    // document without entries.
    return doc.Children().empty() ? std::string("<none>") : doc.Children().front().Value();
}

TEST(KeyValuesParse, ReadsASteamAccountFile)
{
    const KeyValue doc = MustParse("\xEF\xBB\xBF"
                                   "\"users\"\n{\n"
                                   "\t\"76561197960287930\"\n\t{\n"
                                   "\t\t\"AccountName\"\t\t\"gabe\"\n"
                                   "\t\t\"PersonaName\"\t\t\"G \\\"the\\\" N\"\n"
                                   "\t\t\"MostRecent\"\t\t\"1\"\n"
                                   "\t}\n}\n");
    ASSERT_EQ(doc.Children().size(), 1u);
    // Lookup ignores case unless KeyCompare::Exact is given: "USERS" finds "users" here, while the
    // exact search for "mostrecent" below finds nothing.
    const KeyValue* users = doc.Find("USERS");
    ASSERT_NE(users, nullptr);
    ASSERT_TRUE(users->IsObject());
    const KeyValue* user = users->Find("76561197960287930");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->FindText("accountname"), "gabe");
    EXPECT_EQ(user->FindText("PersonaName"), "G \"the\" N");
    EXPECT_EQ(user->FindText("mostrecent", KeyCompare::Exact), std::nullopt);
    EXPECT_EQ(users->FindText("76561197960287930"), std::nullopt); // an object, not a text
    EXPECT_EQ(user->Children()[2].Key(), "MostRecent"); // document order kept
}

TEST(KeyValuesParse, QuotedTextEscapes)
{
    struct Case {
        const char* input;
        bool escapes;
        std::string value;
    };
    // The same bytes are read in both modes: C:\\Games gives one backslash with escapes and two
    // without. In the row a\" without escapes, the backslash does not protect the quote, so the
    // text ends there with the backslash as its last character.
    const Case cases[] = {
        {R"("k" "a\nb")", true, "a\nb"},
        {R"("k" "a\tb\rc")", true, "a\tb\rc"},
        {R"("k" "C:\\Games\\Steam")", true, "C:\\Games\\Steam"},
        {R"("k" "say \"hi\"")", true, "say \"hi\""},
        {R"("k" "C:\Games")", true, "C:\\Games"}, // not an escape: both characters stay
        {R"("k" "C:\\Games")", false, "C:\\\\Games"},
        {R"("k" "a\")", false, "a\\"},
        {"\"k\" \"line1\nline2\"", true, "line1\nline2"},
        {"\"k\" \"a//b\"", true, "a//b"},
        {"\"k\" \"\"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ParseOptions options;
        options.escapes = c.escapes;
        EXPECT_EQ(ValueOf(c.input, options), c.value);
    }
    // Bytes of any value, NUL included, survive.
    EXPECT_EQ(ValueOf(std::string_view("\"k\" \"a\0b\"", 9)), std::string("a\0b", 3));
}

// Whitespace runs and quoted texts are scanned many bytes at a time: every length and place of a
// run, of a text, of an escape and of the input's end around those steps reads the same.
TEST(KeyValuesParse, LongRunsOfSpaceAndTextReadAtEveryLength)
{
    // The array also holds a terminating NUL, so the index below is taken modulo 6 and not modulo
    // its size.
    static constexpr char kSpace[] = " \t\r\n\v\f";
    // At 0 the tokens stand directly against each other, with only quotes and braces to separate
    // them, and the inner key is empty.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string space;
        for (std::size_t i = 0; i < n; ++i)
            space += kSpace[i % 6];
        const std::string text(n, 'x');
        // For n = 1 this is "kx" "x\"x" "o" { "x" "\\" } with one space around each part: a text
        // with an escaped quote in its middle, then an object whose only value is a single escaped
        // backslash.
        const std::string input = space + "\"k" + text + "\"" + space + "\"" + text + "\\\"" + text + "\"" + space +
                                  "\"o\"" + space + "{" + space + "\"" + text + "\" \"\\\\\"" + space + "}" + space;
        const KeyValue doc = MustParse(input);
        ASSERT_EQ(doc.Children().size(), 2u) << n;
        EXPECT_EQ(doc.Children()[0].Key(), "k" + text) << n;
        EXPECT_EQ(doc.Children()[0].Value(), text + "\"" + text) << n;
        ASSERT_EQ(doc.Children()[1].Children().size(), 1u) << n;
        EXPECT_EQ(doc.Children()[1].Children()[0].Key(), text) << n;
        EXPECT_EQ(doc.Children()[1].Children()[0].Value(), "\\") << n;
        // Without escapes a backslash is a character and the first quote ends the text.
        ParseOptions raw;
        raw.escapes = false;
        // For n = 2 the value token is "xx\" and reads as xx followed by a backslash; the quote
        // after the backslash closes it.
        EXPECT_EQ(ValueOf("\"k\" \"" + text + "\\\"" + space, raw), text + "\\") << n;
        // A text left open, whatever its length, is an error.
        const ParseResult open = Parse("\"k\"" + space + "\"" + text + space);
        ASSERT_FALSE(open) << n;
        EXPECT_EQ(open.error.message, "unterminated quoted text");
    }
}

// Objects of one depth with more, fewer and far more children than the one before them (the
// reader sizes a list like its previous sibling's) read every child, nested ones too.
TEST(KeyValuesParse, SiblingObjectsOfAnyShape)
{
    const std::size_t counts[] = {3, 3, 1, 5, 0, 70, 2, 2, 200, 4};
    std::string input;
    for (std::size_t o = 0; o < std::size(counts); ++o) {
        input += "\"o" + std::to_string(o) + "\" {";
        // Every third child is an object: a count of 3 gives k0, k1 and n2 { "x" "2" }. Text
        // values are o * 1000 + c, unique because the counts stay below 1000, so a child read into
        // the wrong object shows up: child 4 of object 8 must be 8004.
        for (std::size_t c = 0; c < counts[o]; ++c)
            input += c % 3 == 2 ? "\"n" + std::to_string(c) + "\" { \"x\" \"" + std::to_string(c) + "\" }"
                                : " \"k" + std::to_string(c) + "\" \"" + std::to_string(o * 1000 + c) + "\"";
        input += "}\n";
    }
    const KeyValue doc = MustParse(input);
    ASSERT_EQ(doc.Children().size(), std::size(counts));
    for (std::size_t o = 0; o < std::size(counts); ++o) {
        const KeyValue& object = doc.Children()[o];
        EXPECT_EQ(object.Key(), "o" + std::to_string(o));
        // ASSERT rather than EXPECT, as the loop below indexes up to counts[o].
        ASSERT_EQ(object.Children().size(), counts[o]) << o;
        for (std::size_t c = 0; c < counts[o]; ++c) {
            const KeyValue& child = object.Children()[c];
            if (c % 3 == 2) {
                EXPECT_EQ(child.FindText("x"), std::to_string(c)) << o << " " << c;
            } else {
                EXPECT_EQ(child.Value(), std::to_string(o * 1000 + c)) << o << " " << c;
            }
        }
    }
    EXPECT_EQ(MustParse(Write(doc)), doc);
}

TEST(KeyValuesParse, UnquotedTokensAndComments)
{
    // Two slashes start a comment only between tokens, so the url keeps its own. A brace ends an
    // unquoted token without any blank, as in braces{inner 1}.
    const KeyValue doc = MustParse("// header comment\n"
                                   "root {\n"
                                   "  key value // trailing comment\n"
                                   "  url http://example.org/x\n"
                                   "  #base \"other.res\"\n"
                                   "  braces{inner 1}\n"
                                   "}");
    const KeyValue* root = doc.Find("root");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Children().size(), 4u);
    EXPECT_EQ(root->FindText("key"), "value");
    EXPECT_EQ(root->FindText("url"), "http://example.org/x");
    EXPECT_EQ(root->FindText("#base"), "other.res"); // read as data, never followed
    ASSERT_NE(root->Find("braces"), nullptr);
    EXPECT_EQ(root->Find("braces")->FindText("inner"), "1");
}

TEST(KeyValuesParse, ConditionalsAreKeptAndWrittenBack)
{
    // The four entries cover the places a conditional can take: after a text, between key and
    // text, between key and opening brace, and after the closing brace.
    const KeyValue doc = MustParse("\"r\"\n{\n"
                                   "  \"a\" \"1\" [$WIN32]\n"
                                   "  \"b\" [$OSX||$LINUX] \"2\"\n"
                                   "  \"c\" [!$X360] { \"x\" \"y\" }\n"
                                   "  \"d\" { } [$POSIX]\n"
                                   "}\n");
    const KeyValue& r = doc.Children().front();
    ASSERT_EQ(r.Children().size(), 4u);
    EXPECT_EQ(r.Children()[0].Condition(), "[$WIN32]");
    EXPECT_EQ(r.Children()[1].Condition(), "[$OSX||$LINUX]");
    EXPECT_EQ(r.Children()[1].Value(), "2");
    EXPECT_EQ(r.Children()[2].Condition(), "[!$X360]");
    EXPECT_EQ(r.Children()[3].Condition(), "[$POSIX]");
    // Trees are compared, not bytes: the writer puts an object's condition ahead of its brace, as
    // LayoutAndEscapes shows, while "d" was read with it behind.
    EXPECT_EQ(MustParse(Write(doc)), doc);
}

TEST(KeyValuesParse, DuplicateKeysKeptFirstWins)
{
    const KeyValue doc = MustParse("\"a\" \"1\" \"A\" \"2\" \"a\" { }");
    // Nothing is merged, even though the third entry is an object under a key already used for a
    // text.
    ASSERT_EQ(doc.Children().size(), 3u);
    EXPECT_EQ(doc.FindText("a"), "1");
    // The exact search passes over the first "a" and reaches the second entry.
    EXPECT_EQ(doc.FindText("A", KeyCompare::Exact), "2");
}

TEST(KeyValuesParse, BadInputGivesPositionedError)
{
    struct Case {
        std::string input;
        std::string message;
        std::size_t line;
        std::size_t column;
    };
    // Lines and columns count from 1. An unterminated text or conditional is reported where it
    // opens, such as column 5 in "k" "open, but a missing value or brace where it was noticed:
    // after "k" alone that is column 4, just past the end. The row with the comment shows that a
    // conditional may follow its entry on a later line.
    const Case cases[] = {
        {"\"k\" \"open", "unterminated quoted text", 1, 5},
        {"\"k\"\n{\n\"a\" \"b\"\n", "missing '}' at end of input", 4, 1},
        {"\"k\" \"v\"\n}", "'}' without an open '{'", 2, 1},
        {"\"k\"", "value or '{' expected after key \"k\"", 1, 4},
        {"\"k\" }", "value or '{' expected after key \"k\"", 1, 5},
        {"{ }", "'{' without a key", 1, 1},
        {"[$WIN32] \"k\" \"v\"", "conditional without a key", 1, 1},
        {"\"k\" [$WIN32 \"v\"", "unterminated conditional", 1, 5},
        {"\"k\" \"v\" [$WIN32 \"x\"", "unterminated conditional", 1, 9},
        {"\"k\" { } // c\n[$WIN32\n", "unterminated conditional", 2, 1},
        {"\"k\" [$A] \"v\" [$B]", "second conditional on one entry", 1, 14},
        {"\"k\" \"v\" \"orphan\"", "value or '{' expected after key \"orphan\"", 1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ParseResult result = Parse(c.input);
        // The error fields are read only after a failure, so an input that parses ends the test
        // here.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error.message, c.message);
        EXPECT_EQ(result.error.line, c.line);
        EXPECT_EQ(result.error.column, c.column);
    }
}

TEST(KeyValuesParse, DepthLimit)
{
    // nested(2) gives k {k {leaf 1}}: depth counts the objects, not the leaf inside them or the
    // document around them.
    auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += "k {";
        }
        text += "leaf 1";
        text.append(depth, '}');
        return text;
    };
    // The default limit is inclusive: 100 levels are read and 101 are refused. The shallow options
    // check the same edge at 2 and 3.
    EXPECT_TRUE(Parse(nested(100)));
    const ParseResult tooDeep = Parse(nested(101));
    ASSERT_FALSE(tooDeep);
    EXPECT_EQ(tooDeep.error.message, "objects nested too deeply");
    ParseOptions shallow;
    shallow.maxDepth = 2;
    EXPECT_TRUE(Parse(nested(2), shallow));
    EXPECT_FALSE(Parse(nested(3), shallow));
    // A hostile input far deeper than any stack ends with the same error.
    EXPECT_FALSE(Parse(nested(1'000'000)));
}

TEST(KeyValuesWrite, LayoutAndEscapes)
{
    KeyValue doc;
    // Each reference returned by Add is last used before another entry is added beside it, so the
    // test does not depend on whether adding moves earlier entries.
    KeyValue& root = doc.Add(KeyValue::Object("Root"));
    root.Add(KeyValue::Text("path", "C:\\x \"y\"\n\tz\r"));
    KeyValue& child = root.Add(KeyValue::Object("child"));
    ASSERT_TRUE(child.SetCondition("[$WIN32]"));
    child.Add(KeyValue::Text("", ""));
    // The exact bytes are fixed here: two tabs between key and text, one before a condition,
    // braces on their own lines at the key's indentation, and one more tab for each level. Quote,
    // backslash, line feed, tab and CR come out as escapes, and empty texts still get their
    // quotes.
    EXPECT_EQ(Write(doc), "\"Root\"\n"
                          "{\n"
                          "\t\"path\"\t\t\"C:\\\\x \\\"y\\\"\\n\\tz\\r\"\n"
                          "\t\"child\"\t[$WIN32]\n"
                          "\t{\n"
                          "\t\t\"\"\t\t\"\"\n"
                          "\t}\n"
                          "}\n");
    EXPECT_EQ(MustParse(Write(doc)), doc);
}

TEST(KeyValuesWrite, TreeWithAnyBytesReadsBack)
{
    KeyValue doc;
    std::string allBytes;
    // The counter is an int because an 8-bit one could never reach 256, and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    KeyValue& obj = doc.Add(KeyValue::Object(allBytes));
    // Keys and values that look like a condition, a brace or a comment must come back as plain
    // texts, which works because the writer quotes them.
    obj.Add(KeyValue::Text("[$notacondition]", allBytes));
    obj.Add(KeyValue::Text("{", "}"));
    obj.Add(KeyValue::Text("//", "//"));
    obj.Add(KeyValue::Object("empty"));
    doc.Add(KeyValue::Text("second", "top"));
    EXPECT_EQ(MustParse(Write(doc)), doc);
}

TEST(KeyValuesEdit, SetRemoveAndConditions)
{
    KeyValue doc;
    doc.Add(KeyValue::Text("Name", "1"));
    doc.Add(KeyValue::Text("other", "x"));
    doc.Add(KeyValue::Text("NAME", "2"));

    // The list goes from Name, other, NAME to other, name.
    doc.Set(KeyValue::Text("name", "3")); // removes both spellings, appends at the end
    ASSERT_EQ(doc.Children().size(), 2u);
    EXPECT_EQ(doc.Children()[1].Key(), "name");
    EXPECT_EQ(doc.FindText("NaMe"), "3");

    doc.Set(KeyValue::Text("Name", "4"), KeyCompare::Exact); // "name" differs exactly: kept
    EXPECT_EQ(doc.Children().size(), 3u);
    // Ignoring case, this takes both "name" and "Name" and returns how many went, leaving only
    // "other".
    EXPECT_EQ(doc.Remove("NAME"), 2u);
    EXPECT_EQ(doc.Remove("missing"), 0u);

    KeyValue text = KeyValue::Text("t", "v");
    // Remove looks among the children, not at the entry's own key, so a text has nothing to
    // remove.
    EXPECT_EQ(text.Remove("t"), 0u);
    // Asking for the children of a text is what turns it into an object; its old value "v" is
    // dropped, as the checks below confirm.
    text.MutableChildren().push_back(KeyValue::Text("c", "d")); // becomes an object
    EXPECT_TRUE(text.IsObject());
    EXPECT_EQ(text.Value(), "");

    KeyValue entry;
    // Each text breaks one rule: missing brackets, a ']' inside, a quote, a line feed, a brace,
    // and an opening bracket with no closing one.
    for (const char* bad : {"WIN32", "[a]b]", "[a\"]", "[a\n]", "[{]", "["}) {
        EXPECT_FALSE(entry.SetCondition(bad)) << bad;
    }
    // Blanks and operators between the brackets are accepted, and so is an empty condition.
    EXPECT_TRUE(entry.SetCondition("[$WIN32 && !$X360]"));
    EXPECT_TRUE(entry.SetCondition(""));
}

} // namespace
