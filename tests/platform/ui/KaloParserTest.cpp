// The layout-script reader: the render settings layout read into its tree, every value
// kind and comment, and a clear message (line, column, what was expected) for every kind
// of malformed script.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "nuvkalo/KaloParser.h"
#include "nuvkalo/KaloScriptError.h"

namespace {

using nuvkalo::KaloParser;
using nuvkalo::KaloScriptError;
using nuvkalo::KaloValue;

// One script with nested blocks, each value kind and both quote styles. Sizes are asserted before
// elements are indexed, so a wrong tree stops the test instead of reading past a vector's end.
TEST(KaloParser, ReadsNestedNodesWithTheirArguments) {
  std::istringstream text(
      "layout Outer\r\n{\r\n\tview nuv_dialog(name: '$$$/A/Title=Title', spacing: 10, margin: -1.5, horizontal: align_fill)\r\n"
      "\t{\r\n\t\tnuv_groupbox(identifier: \"box\")\r\n\t\t{\r\n\t\t\tnuv_popup(identifier: 'p') { nuv_popup_item(name: 'Off'); }\r\n"
      "\t\t\tnuv_ok_cancel_row();\r\n\t\t}\r\n\t}\r\n}");
  const auto script = KaloParser::Parse(text);
  ASSERT_EQ(script.layouts.size(), 1u);
  const auto* layout = script.Find("Outer");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(script.Find("outer"), nullptr) << "layout names are exact";
  ASSERT_EQ(layout->nodes.size(), 1u);
  const auto& view = layout->nodes[0];
  EXPECT_TRUE(view.isView);
  EXPECT_EQ(view.control, "nuv_dialog");
  EXPECT_EQ(view.line, 3);
  ASSERT_EQ(view.arguments.size(), 4u);
  EXPECT_EQ(view.arguments[0].name, "name");
  EXPECT_EQ(view.Find("name")->kind, KaloValue::Kind::kText);
  // The quotes are gone but the rest is kept as written; the parser does not look up or split such
  // a text.
  EXPECT_EQ(view.Find("name")->text, "$$$/A/Title=Title");
  EXPECT_EQ(view.Find("spacing")->kind, KaloValue::Kind::kNumber);
  // A number keeps the characters it was written with, sign and decimal point included, and its
  // kind tells it from a text.
  EXPECT_EQ(view.Find("spacing")->text, "10");
  EXPECT_EQ(view.Find("margin")->text, "-1.5");
  EXPECT_EQ(view.Find("horizontal")->kind, KaloValue::Kind::kWord);
  EXPECT_EQ(view.Find("horizontal")->text, "align_fill");
  ASSERT_EQ(view.children.size(), 1u);
  const auto& box = view.children[0];
  EXPECT_FALSE(box.isView);
  EXPECT_EQ(box.Find("identifier")->text, "box");
  ASSERT_EQ(box.children.size(), 2u);
  EXPECT_EQ(box.children[0].control, "nuv_popup");
  ASSERT_EQ(box.children[0].children.size(), 1u);
  EXPECT_EQ(box.children[0].children[0].Find("name")->text, "Off");
  // A control ended by a semicolon has no block, so it is a node without children.
  EXPECT_EQ(box.children[1].control, "nuv_ok_cancel_row");
  EXPECT_TRUE(box.children[1].arguments.empty());
  EXPECT_TRUE(box.children[1].children.empty());
}

TEST(KaloParser, CommentsEscapesAndSeveralLayouts) {
  // The C++ literal doubles the backslashes: the script itself holds it\'s, then two backslashes,
  // "q" in plain quotes and \n. The parser turns these into an apostrophe, one backslash and a
  // line feed, while the other quote style needs no escape.
  const auto script = KaloParser::Parse(
      "// first\nlayout A { /* the view\n spans lines */ view nuv_dialog(name: 'it\\'s \\\\ \"q\" \\n') {} }\n"
      "layout B { view nuv_dialog(name: \"say \\\"hi\\\"\", x: 'Grüße') {} } // end");
  ASSERT_EQ(script.layouts.size(), 2u);
  EXPECT_EQ(script.Find("A")->nodes[0].Find("name")->text, "it's \\ \"q\" \n");
  EXPECT_EQ(script.Find("B")->nodes[0].Find("name")->text, "say \"hi\"");
  EXPECT_EQ(script.Find("B")->nodes[0].Find("x")->text, "Grüße") << "UTF-8 passes unchanged";
  // An empty script, or one of only blanks and comments, is valid and has no layouts; it is not an
  // error.
  EXPECT_TRUE(KaloParser::Parse("").layouts.empty());
  EXPECT_TRUE(KaloParser::Parse("  \r\n// nothing\r\n").layouts.empty());
}

// One broken script with the place and message its error must carry. The label also names the
// test, so it must be unique and made of letters, digits or underscores.
struct Malformed {
  const char* label;
  std::string script;
  // Both count from 1, and a tab is one column: in the NoColon case the tab is column 1 and the
  // quote of 'x' is column 17.
  int line, column;
  const char* message;
};

class KaloParserMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(KaloParserMalformed, FailsWithWhereAndWhat) {
  const auto& c = GetParam();
  // Caught by hand, because the place and the text of the error are compared and not just its
  // type.
  try {
    KaloParser::Parse(c.script);
    ADD_FAILURE() << "no error for " << c.label;
  } catch (const KaloScriptError& error) {
    EXPECT_EQ(error.Line(), c.line) << error.what();
    EXPECT_EQ(error.Column(), c.column) << error.what();
    const std::string expected = "layout script line " + std::to_string(c.line) + ", column " +
                                 std::to_string(c.column) + ": " + c.message;
    EXPECT_EQ(std::string(error.what()), expected);
  }
}

// The place is where the unexpected thing starts. A text or comment that never closes is reported
// at its opening, not where the search gave up: the quote at column 25 in OpenText, the slash at
// column 12 in OpenComment. An escape is reported at its backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, KaloParserMalformed,
    testing::Values(
        Malformed{"NotALayout", "view nuv_dialog() {}", 1, 1, "expected 'layout', found 'view'"},
        Malformed{"NoName", "layout {", 1, 8, "expected the layout's name, found '{'"},
        Malformed{"NoBrace", "layout A\nview", 2, 1, "expected '{' to open the layout 'A', found 'view'"},
        Malformed{"Unclosed", "layout A {\n view nuv_dialog() {\n", 3, 1,
                  "expected '}' to close the block of 'nuv_dialog', found the end of the script"},
        Malformed{"UnclosedLayout", "layout A {", 1, 11, "expected '}' to close the layout 'A', found the end of the script"},
        Malformed{"NoParenthesis", "layout A { nuv_ok_cancel_row; }", 1, 29,
                  "expected '(' after the control name 'nuv_ok_cancel_row', found ';'"},
        Malformed{"NoEnd", "layout A { nuv_ok_cancel_row() }", 1, 32,
                  "expected ';' or '{' after the arguments of 'nuv_ok_cancel_row', found '}'"},
        Malformed{"NoColon", "layout A {\n\tnuv_popup(name 'x');\n}", 2, 17,
                  "expected ':' after the argument name 'name', found a text"},
        Malformed{"NoValue", "layout A { nuv_popup(name: ); }", 1, 28,
                  "expected a value for the argument 'name', found ')'"},
        Malformed{"NoComma", "layout A { nuv_popup(a: 1 b: 2); }", 1, 27,
                  "expected ',' or ')' after the argument 'a', found 'b'"},
        Malformed{"TwiceGiven", "layout A { nuv_popup(a: 1, a: 2); }", 1, 28, "argument 'a' given twice in 'nuv_popup'"},
        Malformed{"OpenText", "layout A { nuv_popup(a: 'abc); }", 1, 25, "text not closed on its line"},
        Malformed{"TextOverLines", "layout A { nuv_popup(a: 'abc\n'); }", 1, 25, "text not closed on its line"},
        Malformed{"BadEscape", "layout A { nuv_popup(a: 'a\\qb'); }", 1, 27, "unknown escape \\q"},
        Malformed{"EscapedLineEnd", "layout A { nuv_popup(a: 'a\\\nb'); }", 1, 25, "text not closed on its line"},
        Malformed{"OpenComment", "layout A { /* never closed", 1, 12, "comment not closed with */"},
        Malformed{"StrayCharacter", "layout A { nuv_popup(a: 1) # }", 1, 28, "unexpected character '#'"},
        Malformed{"ControlByte", std::string("layout A {\x01}"), 1, 11, "unexpected character 0x1"},
        Malformed{"NumberGlued", "layout A { nuv_popup(a: 10px); }", 1, 27, "unexpected 'p' in a number"},
        Malformed{"ViewWithoutControl", "layout A { view (); }", 1, 17,
                  "expected the view's control name after 'view', found '('"},
        Malformed{"TooDeep", "layout A {" + [] {
          // Each block adds 6 characters after the 10 of "layout A {", so the name of the 65th
          // stands at 10 + 64 * 6 + 2 = 396. That is the first block past the limit of 64, and the
          // error must come there. The 70 blocks are never closed, so a parser without the limit
          // would complain about the end of the script instead.
          std::string nested;
          for (int i = 0; i < 70; ++i) nested += " n() {";
          return nested;
        }(), 1, 396, "blocks nested deeper than 64"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
