// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the KeyValues source places and the in-place text editor.
#include "common/base/keyvalues/KeyValues.h"
#include "common/base/keyvalues/TextEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Veyra::Common::KeyValues;

namespace {

TextEditor MustOpen(std::string text, const ParseOptions& options = {})
{
    TextEditor::OpenResult opened = TextEditor::Open(std::move(text), options);
    EXPECT_TRUE(opened) << opened.error.message;
    return opened ? std::move(*opened.editor) : std::move(*TextEditor::Open({}).editor);
}

// The entry at a path of first-found names ("" for the document).
const KeyValue& At(const TextEditor& editor, std::initializer_list<const char*> path)
{
    const KeyValue* node = &editor.Document();
    for (const char* name : path) {
        node = node->Find(name, KeyCompare::Exact);
        EXPECT_NE(node, nullptr) << name;
        if (node == nullptr) {
            return editor.Document();
        }
    }
    return *node;
}

TEST(KeyValuesSource, PlacesOfEntriesAndComments)
{
    const std::string text = "\xEF\xBB\xBF// head\n\"a\" [$X] { k v [$Y] // tail\n}\n\"b\" \"2\"";
    SourceMap source;
    ASSERT_TRUE(Parse(text, {}, source));
    ASSERT_EQ(source.entries.size(), 3u); // a, k, b: an object before its children
    const auto span = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from); };
    EXPECT_EQ(span(source.entries[0].begin, source.entries[0].end), "\"a\" [$X] { k v [$Y] // tail\n}");
    EXPECT_EQ(text[source.entries[0].valueBegin], '{');
    EXPECT_EQ(text[source.entries[0].valueEnd], '}');
    EXPECT_EQ(span(source.entries[1].begin, source.entries[1].end), "k v [$Y]");
    EXPECT_EQ(span(source.entries[1].valueBegin, source.entries[1].valueEnd), "v");
    EXPECT_EQ(span(source.entries[2].valueBegin, source.entries[2].valueEnd), "\"2\"");
    ASSERT_EQ(source.comments.size(), 2u);
    EXPECT_EQ(span(source.comments[0].first, source.comments[0].second), "// head");
    EXPECT_EQ(span(source.comments[1].first, source.comments[1].second), "// tail");

    ASSERT_FALSE(Parse("\"a\" { \"b\" ", {}, source));
    EXPECT_TRUE(source.entries.empty());
    EXPECT_TRUE(source.comments.empty());
}

TEST(KeyValuesTextEditor, EditsTouchOnlyWhatChanges)
{
    using Edit = std::function<bool(TextEditor&)>;
    struct Case {
        const char* name;
        std::string before;
        Edit edit;
        std::string after;
    };
    const std::string crlf = "\xEF\xBB\xBF// Steam's file\r\n"
                             "\"Registry\"\r\n{\r\n"
                             "\t\"Steam\"\r\n\t{\r\n"
                             "\t\t// who signs in\r\n"
                             "\t\t\"AutoLoginUser\"\t\t\"gabe\"  // keep me\r\n"
                             "\t\t\"language\"\t\t\"english\"\r\n"
                             "\t}\r\n}\r\n";
    const Case cases[] = {
        {"a value in CR LF text with a mark and comments", crlf,
         [](TextEditor& e) {
             return e.SetValue(At(e, {"Registry", "Steam", "AutoLoginUser"}), "new \"one\"");
         },
         "\xEF\xBB\xBF// Steam's file\r\n"
         "\"Registry\"\r\n{\r\n"
         "\t\"Steam\"\r\n\t{\r\n"
         "\t\t// who signs in\r\n"
         "\t\t\"AutoLoginUser\"\t\t\"new \\\"one\\\"\"  // keep me\r\n"
         "\t\t\"language\"\t\t\"english\"\r\n"
         "\t}\r\n}\r\n"},
        {"an entry appended above the brace, indented like its siblings, with CR LF", crlf,
         [](TextEditor& e) {
             KeyValue apps = KeyValue::Object("apps");
             apps.Add(KeyValue::Text("570", "1"));
             return e.Append(At(e, {"Registry", "Steam"}), KeyValue::Text("Remember", "1")) &&
                    e.Append(At(e, {"Registry", "Steam"}), apps);
         },
         "\xEF\xBB\xBF// Steam's file\r\n"
         "\"Registry\"\r\n{\r\n"
         "\t\"Steam\"\r\n\t{\r\n"
         "\t\t// who signs in\r\n"
         "\t\t\"AutoLoginUser\"\t\t\"gabe\"  // keep me\r\n"
         "\t\t\"language\"\t\t\"english\"\r\n"
         "\t\t\"Remember\"\t\t\"1\"\r\n"
         "\t\t\"apps\"\r\n\t\t{\r\n\t\t\t\"570\"\t\t\"1\"\r\n\t\t}\r\n"
         "\t}\r\n}\r\n"},
        {"a line removed whole; a trailing comment keeps its line", crlf,
         [](TextEditor& e) {
             return e.Remove(At(e, {"Registry", "Steam", "language"})) &&
                    e.Remove(At(e, {"Registry", "Steam", "AutoLoginUser"}));
         },
         "\xEF\xBB\xBF// Steam's file\r\n"
         "\"Registry\"\r\n{\r\n"
         "\t\"Steam\"\r\n\t{\r\n"
         "\t\t// who signs in\r\n"
         "\t\t// keep me\r\n"
         "\t}\r\n}\r\n"},
        {"an equal value leaves the bytes and the quoting", "k   v // c\n",
         [](TextEditor& e) { return e.SetValue(At(e, {"k"}), "v"); }, "k   v // c\n"},
        {"an unquoted value becomes a quoted one", "k v//x\n\"x\" \"y\"",
         [](TextEditor& e) { return e.SetValue(At(e, {"k"}), "w"); }, "k \"w\"\n\"x\" \"y\""},
        {"into an empty object, one tab deeper than its brace", "\"a\"\n{\n  \"b\"\n  {\n  }\n}\n",
         [](TextEditor& e) {
             return e.Append(At(e, {"a", "b"}), KeyValue::Text("c", "d"));
         },
         "\"a\"\n{\n  \"b\"\n  {\n  \t\"c\"\t\t\"d\"\n  }\n}\n"},
        {"into an object closed on a line of its own tokens", "\"a\" { \"x\" \"1\" } // c\n",
         [](TextEditor& e) {
             KeyValue block = KeyValue::Object("b");
             block.SetCondition("[$LINUX]");
             block.Add(KeyValue::Text("c", "d"));
             return e.Append(At(e, {"a"}), block);
         },
         "\"a\" { \"x\" \"1\" \"b\" [$LINUX] { \"c\" \"d\" } } // c\n"},
        {"at the top level after a last line without a line end", "\"a\" \"1\" // last",
         [](TextEditor& e) {
             return e.Append(e.Document(), KeyValue::Text("b", "2")) &&
                    e.Append(e.Document(), KeyValue::Text("c", "3"));
         },
         "\"a\" \"1\" // last\n\"b\"\t\t\"2\"\n\"c\"\t\t\"3\"\n"},
        {"into nothing: Write's layout", "",
         [](TextEditor& e) {
             KeyValue registry = KeyValue::Object("Registry");
             registry.Add(KeyValue::Text("a", "1"));
             return e.Append(e.Document(), registry);
         },
         "\"Registry\"\n{\n\t\"a\"\t\t\"1\"\n}\n"},
        {"tokens on either side of a removed entry stay apart", "x y\"a\" \"b\"z w\n",
         [](TextEditor& e) { return e.Remove(At(e, {"a"})); }, "x y z w\n"},
        {"an entry among others on its line", "\"a\" \"1\" \"b\" \"2\"   \"c\" \"3\"\n",
         [](TextEditor& e) { return e.Remove(At(e, {"b"})); }, "\"a\" \"1\" \"c\" \"3\"\n"},
        {"a removal never makes a key's leading bytes read as a byte-order mark",
         "a b\n\xEF\xBB\xBF"
         "c d\n",
         [](TextEditor& e) { return e.Remove(At(e, {"a"})); },
         "\n\xEF\xBB\xBF"
         "c d\n"},
        {"the mark stays when the first entry goes", "\xEF\xBB\xBF\"a\" \"1\"\n\"b\" \"2\"\n",
         [](TextEditor& e) { return e.Remove(At(e, {"a"})); }, "\xEF\xBB\xBF\"b\" \"2\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditor editor = MustOpen(c.before);
        ASSERT_TRUE(c.edit(editor));
        EXPECT_EQ(editor.Text(), c.after);
        EXPECT_EQ(editor.Changed(), c.before != c.after);
    }
}

TEST(KeyValuesTextEditor, WithoutEscapesTextsGoAsTheyAreAndQuotesAreRefused)
{
    ParseOptions raw;
    raw.escapes = false;
    TextEditor editor = MustOpen("\"path\" \"C:\\Games\"\n", raw);
    const KeyValue& path = At(editor, {"path"});
    EXPECT_FALSE(editor.SetValue(path, "a\"b"));
    EXPECT_FALSE(editor.Append(editor.Document(), KeyValue::Text("q\"", "x")));
    ASSERT_TRUE(editor.SetValue(path, "D:\\Steam"));
    EXPECT_EQ(editor.Text(), "\"path\" \"D:\\Steam\"\n");
}

TEST(KeyValuesTextEditor, ConflictingOrForeignEditsAreRefused)
{
    TextEditor editor = MustOpen("\"a\"\n{\n\t\"b\"\t\"1\"\n\t\"c\" { }\n}\n\"d\" \"2\"\n\"e\" { \"f\" \"3\" }\n");
    const KeyValue& b = At(editor, {"a", "b"});
    ASSERT_TRUE(editor.SetValue(b, "x"));
    EXPECT_FALSE(editor.SetValue(b, "y")); // the same bytes twice
    EXPECT_FALSE(editor.Remove(b));
    EXPECT_FALSE(editor.Remove(At(editor, {"a"}))); // holds an edit already made
    ASSERT_TRUE(editor.Remove(At(editor, {"e"})));
    EXPECT_FALSE(editor.Append(At(editor, {"e"}), KeyValue::Text("g", "4"))); // into what goes
    EXPECT_FALSE(editor.SetValue(At(editor, {"e", "f"}), "3")); // even an equal value
    const KeyValue foreign = KeyValue::Text("d", "2");
    EXPECT_FALSE(editor.SetValue(foreign, "3"));
    EXPECT_FALSE(editor.Remove(foreign));
    EXPECT_FALSE(editor.Append(foreign, KeyValue::Text("g", "4")));
    EXPECT_FALSE(editor.Append(At(editor, {"d"}), KeyValue::Text("g", "4"))); // a text, not an object
    EXPECT_EQ(editor.Text(), "\"a\"\n{\n\t\"b\"\t\"x\"\n\t\"c\" { }\n}\n\"d\" \"2\"\n");
}

TEST(KeyValuesTextEditor, AnEntryThatWouldNestTooDeeplyIsRefused)
{
    ParseOptions shallow;
    shallow.maxDepth = 2;
    TextEditor editor = MustOpen("\"a\" { \"b\" { } }", shallow);
    KeyValue nested = KeyValue::Object("c");
    EXPECT_FALSE(editor.Append(At(editor, {"a", "b"}), nested));
    ASSERT_TRUE(editor.Append(At(editor, {"a", "b"}), KeyValue::Text("c", "d")));
    ASSERT_TRUE(editor.Append(At(editor, {"a"}), nested));
    EXPECT_TRUE(Parse(editor.Text(), shallow));
}

} // namespace
