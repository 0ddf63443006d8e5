// The layout script parser on any text (nuvkalo/KaloParser.h, KaloScript.h): it raises
// only KaloScriptError, naming a line and column inside the text; a script it reads
// parses alike from a stream, and written out again (quoted texts escaped) parses to
// the same tree.
#include <algorithm>
#include <sstream>

#include "FuzzTarget.h"
#include "nuvkalo/KaloParser.h"
#include "nuvkalo/KaloScriptError.h"

namespace {

using namespace nuvkalo;

// Turns a text value into a single-quoted literal that the parser should read back to the same
// characters: it's followed by a newline becomes 'it\'s\n', with the newline as backslash and n.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    // Only the escaping backslash is added here; the character itself follows through the last
    // branch below. Without this, a text ending in a backslash would escape the closing quote.
    if (c == '\\' || c == '\'') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Appends the node and then, by recursion, its children to the one shared string, so the nesting
// of the braces follows the depth of the tree.
void WriteNode(const KaloNode& node, std::string& out) {
  out += node.isView ? "view " : "";
  out += node.control + "(";
  for (std::size_t i = 0; i < node.arguments.size(); ++i) {
    const KaloArgument& argument = node.arguments[i];
    out += (i ? ", " : "") + argument.name + ": ";
    // Only text values are quoted. The other kinds go out as their stored text, because quotes
    // would make the parser read them as kText and the comparison of kinds would fail.
    out += argument.value.kind == KaloValue::Kind::kText ? Quoted(argument.value.text) : argument.value.text;
  }
  out += ")";
  if (node.children.empty()) {
    out += ";\n";
    return;
  }
  out += "\n{\n";
  for (const KaloNode& child : node.children) WriteNode(child, out);
  out += "}\n";
}

std::string Write(const KaloScript& script) {
  std::string out;
  for (const KaloLayout& layout : script.layouts) {
    out += "layout " + layout.name + "\n{\n";
    for (const KaloNode& node : layout.nodes) WriteNode(node, out);
    out += "}\n";
  }
  return out;
}

// Order counts, for arguments and children alike. Sizes are compared before any element, which
// keeps every index into b within range.
bool SameNodes(const std::vector<KaloNode>& a, const std::vector<KaloNode>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].control != b[i].control || a[i].isView != b[i].isView || a[i].arguments.size() != b[i].arguments.size()) return false;
    for (std::size_t j = 0; j < a[i].arguments.size(); ++j) {
      const KaloArgument& x = a[i].arguments[j];
      const KaloArgument& y = b[i].arguments[j];
      if (x.name != y.name || x.value.kind != y.value.kind || x.value.text != y.value.text) return false;
    }
    if (!SameNodes(a[i].children, b[i].children)) return false;
  }
  return true;
}

bool Same(const KaloScript& a, const KaloScript& b) {
  if (a.layouts.size() != b.layouts.size()) return false;
  for (std::size_t i = 0; i < a.layouts.size(); ++i)
    if (a.layouts[i].name != b.layouts[i].name || !SameNodes(a.layouts[i].nodes, b.layouts[i].nodes)) return false;
  return true;
}

}  // namespace

VEYRA_FUZZ_TARGET(LayoutScript) {
  using veyra::fuzz::Expect;
  const std::string_view text = veyra::fuzz::AsText(input);
  // The text after the last newline counts as a line even when empty, so "a\n" has 2 lines and an
  // error reported at its very end is still inside.
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  KaloScript script;
  try {
    script = KaloParser::Parse(text);
  } catch (const KaloScriptError& error) {
    Expect(error.Line() >= 1 && error.Line() <= lines && error.Column() >= 1, std::string("an error outside the text: ") + error.what());
    return;
  } catch (...) {
    // The bare throw raises the exception being handled again, so that Refused judges it by its
    // real type. It works only while this handler is active.
    veyra::fuzz::Refused("KaloParser::Parse", [] { throw; });
  }
  std::istringstream stream{std::string(text)};
  KaloScript fromStream;
  veyra::fuzz::Refused("KaloParser::Parse of a stream", [&] { fromStream = KaloParser::Parse(stream); });
  Expect(Same(script, fromStream), "a stream parses to another tree than the same text");
  // Trees are compared rather than texts, since writing settles spacing and escapes its own way
  // and need not give back the input.
  const std::string written = Write(script);
  KaloScript again;
  veyra::fuzz::Refused("KaloParser::Parse of a written script", [&] { again = KaloParser::Parse(written); });
  Expect(Same(script, again), "a script written out again parses to another tree:\n" + written);
}
