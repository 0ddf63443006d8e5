/*
 * Reads a script in one forward pass, checking its grammar but not whether its controls exist. The
 * Lexer cuts the text into tokens that carry their position; the Reader holds one unread token in
 * mToken and descends recursively through layouts, nodes and arguments. Each reading step leaves
 * mToken on the first token it did not use, which the next step relies on. An error throws at
 * once, so a caller gets a whole script or none.
 */
#include "nuvkalo/KaloParser.h"

#include <iterator>
#include <sstream>
#include <string>

#include "nuvkalo/KaloScriptError.h"

namespace nuvkalo {
namespace {

// Blocks deeper than this are refused rather than read by ever deeper recursion.
constexpr int kMaximumDepth = 64;

// The position is where the token starts, counted from 1. A default token means the end of the
// script, which Next() relies on when the text runs out.
struct Token {
  enum class Kind { kWord, kText, kNumber, kPunct, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;  // word, text content, number spelling or the punctuation character
  int line = 1;
  int column = 1;
};

// Supplies the "found" part of an error message. The content of a quoted text is left out.
std::string Describe(const Token& token) {
  switch (token.kind) {
    case Token::Kind::kWord: return "'" + token.text + "'";
    case Token::Kind::kText: return "a text";
    case Token::Kind::kNumber: return "the number " + token.text;
    case Token::Kind::kPunct: return "'" + token.text + "'";
    case Token::Kind::kEnd: return "the end of the script";
  }
  return "?";
}

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A dot may continue a word but not start one, so a.b is a single word.
bool IsWordPart(char c) { return IsWordStart(c) || IsDigit(c) || c == '.'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : mText(text) {}

  Token Next() {
    SkipBlanksAndComments();
    Token token;
    token.line = mLine;
    token.column = mColumn;
    if (AtEnd()) return token;
    const char c = Peek();
    if (IsWordStart(c)) return ReadWord(token);
    // A sign starts a number only with a digit right behind it: -5 is a number, while a lone -
    // ends in the error below.
    if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(PeekAt(1)))) return ReadNumber(token);
    if (c == '\'' || c == '"') return ReadText(token);
    if (std::string_view("{}():,;").find(c) != std::string_view::npos) {
      Advance();
      token.kind = Token::Kind::kPunct;
      token.text = std::string(1, c);
      return token;
    }
    throw KaloScriptError(mLine, mColumn, "unexpected character " + Quoted(c));
  }

 private:
  // Printable ASCII is shown as itself and other bytes in hex, such as 0xc3. Without the unsigned
  // cast, such a byte would be negative where char is signed and print as ffffffc3.
  static std::string Quoted(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) return std::string("'") + c + "'";
    std::ostringstream hex;
    hex << "0x" << std::hex << static_cast<int>(byte);
    return hex.str();
  }

  bool AtEnd() const { return mPosition >= mText.size(); }
  char Peek() const { return PeekAt(0); }
  // Answers a null character past the end, so looking ahead needs no bounds check. A null byte in
  // the text looks the same, which is why loops ask AtEnd() as well.
  char PeekAt(std::size_t offset) const {
    return mPosition + offset < mText.size() ? mText[mPosition + offset] : '\0';
  }
  // Must not be called at the end of the text. Columns count bytes, so a two-byte UTF-8 character
  // moves the column by two.
  void Advance() {
    if (mText[mPosition] == '\n') {
      ++mLine;
      mColumn = 1;
    } else {
      ++mColumn;
    }
    ++mPosition;
  }

  void SkipBlanksAndComments() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        Advance();
      } else if (c == '/' && PeekAt(1) == '/') {
        while (!AtEnd() && Peek() != '\n') Advance();
      } else if (c == '/' && PeekAt(1) == '*') {
        SkipBlockComment();
      } else {
        return;
      }
    }
  }

  void SkipBlockComment() {
    // Kept so that an unclosed comment is reported where it opens, not at the end of the script.
    const int line = mLine, column = mColumn;
    Advance();
    Advance();
    while (!(Peek() == '*' && PeekAt(1) == '/')) {
      if (AtEnd()) throw KaloScriptError(line, column, "comment not closed with */");
      Advance();
    }
    Advance();
    Advance();
  }

  Token ReadWord(Token& token) {
    token.kind = Token::Kind::kWord;
    while (!AtEnd() && IsWordPart(Peek())) {
      token.text += Peek();
      Advance();
    }
    return token;
  }

  Token ReadNumber(Token& token) {
    token.kind = Token::Kind::kNumber;
    if (Peek() == '-' || Peek() == '+') {
      token.text += Peek();
      Advance();
    }
    while (!AtEnd() && IsDigit(Peek())) {
      token.text += Peek();
      Advance();
    }
    // The dot belongs to the number only when a digit follows. 1.5 is read whole; 1. stops before
    // the dot, which the check below then refuses.
    if (Peek() == '.' && IsDigit(PeekAt(1))) {
      token.text += '.';
      Advance();
      while (!AtEnd() && IsDigit(Peek())) {
        token.text += Peek();
        Advance();
      }
    }
    // Keeps 12px from being read as the number 12 followed by the word px.
    if (!AtEnd() && IsWordPart(Peek())) throw KaloScriptError(mLine, mColumn, "unexpected " + Quoted(Peek()) + " in a number");
    return token;
  }

  Token ReadText(Token& token) {
    token.kind = Token::Kind::kText;
    // Only the same kind of quote closes the text; the other kind may stand inside it without a
    // backslash.
    const char quote = Peek();
    Advance();
    for (;;) {
      // The error points at the opening quote, kept in the token, because the reading position has
      // already reached the end of the line.
      if (AtEnd() || Peek() == '\n') throw KaloScriptError(token.line, token.column, "text not closed on its line");
      const char c = Peek();
      Advance();
      if (c == quote) return token;
      if (c != '\\') {
        token.text += c;
        continue;
      }
      const int escapeLine = mLine, escapeColumn = mColumn - 1;  // the backslash just read
      if (AtEnd() || Peek() == '\n') throw KaloScriptError(token.line, token.column, "text not closed on its line");
      const char escaped = Peek();
      Advance();
      switch (escaped) {
        case 'n': token.text += '\n'; break;
        case 't': token.text += '\t'; break;
        case '\\': case '\'': case '"': token.text += escaped; break;
        default: throw KaloScriptError(escapeLine, escapeColumn, std::string("unknown escape \\") + escaped);
      }
    }
  }

  // Not owned: the script text must outlive the Lexer. Tokens copy their characters and do not
  // depend on it.
  std::string_view mText;
  std::size_t mPosition = 0;
  int mLine = 1;
  int mColumn = 1;
};

class Reader {
 public:
  // The first token is read here, so a script that starts with an unexpected character throws from
  // the constructor.
  explicit Reader(std::string_view text) : mLexer(text) { mToken = mLexer.Next(); }

  KaloScript ReadScript() {
    KaloScript script;
    while (mToken.kind != Token::Kind::kEnd) script.layouts.push_back(ReadLayout());
    return script;
  }

 private:
  // Blames the current token, so call it before moving on to the next one.
  [[noreturn]] void Fail(const std::string& expected) const {
    throw KaloScriptError(mToken.line, mToken.column, "expected " + expected + ", found " + Describe(mToken));
  }
  // The kind is tested too, so that a quoted text starting with a brace is not taken for the brace
  // itself.
  bool IsPunct(char c) const { return mToken.kind == Token::Kind::kPunct && mToken.text[0] == c; }
  void Expect(char c, const std::string& where) {
    if (!IsPunct(c)) Fail(std::string("'") + c + "' " + where);
    mToken = mLexer.Next();
  }
  std::string ExpectWord(const std::string& what) {
    if (mToken.kind != Token::Kind::kWord) Fail(what);
    std::string word = std::move(mToken.text);
    mToken = mLexer.Next();
    return word;
  }

  KaloLayout ReadLayout() {
    KaloLayout layout;
    // The line of the word 'layout', which KaloBuilder reports when the layout does not hold
    // exactly one view.
    layout.line = mToken.line;
    if (mToken.kind != Token::Kind::kWord || mToken.text != "layout") Fail("'layout'");
    mToken = mLexer.Next();
    layout.name = ExpectWord("the layout's name");
    Expect('{', "to open the layout '" + layout.name + "'");
    layout.nodes = ReadNodes(1, "the layout '" + layout.name + "'");
    return layout;
  }

  // Nodes up to and including the closing brace of a block.
  std::vector<KaloNode> ReadNodes(int depth, const std::string& owner) {
    // A layout's own nodes are at depth 1 and each nested block adds one, so depth 64 is read and
    // depth 65 refused.
    if (depth > kMaximumDepth)
      throw KaloScriptError(mToken.line, mToken.column, "blocks nested deeper than " + std::to_string(kMaximumDepth));
    std::vector<KaloNode> nodes;
    while (!IsPunct('}')) {
      if (mToken.kind == Token::Kind::kEnd) Fail("'}' to close " + owner);
      nodes.push_back(ReadNode(depth));
    }
    mToken = mLexer.Next();
    return nodes;
  }

  KaloNode ReadNode(int depth) {
    KaloNode node;
    node.line = mToken.line;
    node.column = mToken.column;
    node.control = ExpectWord("a control name or '}'");
    // A leading 'view' is taken as the marker, and the position moves on to the control name so
    // that later errors point there. Views are accepted at any depth here; KaloBuilder restricts
    // their place.
    if (node.control == "view") {
      node.isView = true;
      node.line = mToken.line;
      node.column = mToken.column;
      node.control = ExpectWord("the view's control name after 'view'");
    }
    Expect('(', "after the control name '" + node.control + "'");
    ReadArguments(node);
    // A node ends with a semicolon or a block, not both: a semicolon after the closing brace would
    // be read as the next node and refused.
    if (IsPunct(';')) {
      mToken = mLexer.Next();
    } else if (IsPunct('{')) {
      mToken = mLexer.Next();
      node.children = ReadNodes(depth + 1, "the block of '" + node.control + "'");
    } else {
      Fail("';' or '{' after the arguments of '" + node.control + "'");
    }
    return node;
  }

  // The opening parenthesis is already consumed; this reads through the closing one. A comma must
  // be followed by another argument, so (a: 1,) is refused.
  void ReadArguments(KaloNode& node) {
    if (IsPunct(')')) {
      mToken = mLexer.Next();
      return;
    }
    for (;;) {
      // Kept because ExpectWord moves past the name before a duplicate can be noticed.
      const int line = mToken.line, column = mToken.column;
      KaloArgument argument;
      argument.name = ExpectWord("an argument name in '" + node.control + "'");
      if (node.Find(argument.name))
        throw KaloScriptError(line, column, "argument '" + argument.name + "' given twice in '" + node.control + "'");
      Expect(':', "after the argument name '" + argument.name + "'");
      argument.value = ReadValue(argument.name);
      node.arguments.push_back(std::move(argument));
      if (IsPunct(')')) {
        mToken = mLexer.Next();
        return;
      }
      Expect(',', "or ')' after the argument '" + node.arguments.back().name + "'");
    }
  }

  // Nothing is converted: +1.50 stays the text "+1.50", and only the kind tells the number 12 from
  // the quoted text '12'.
  KaloValue ReadValue(const std::string& argument) {
    KaloValue value;
    switch (mToken.kind) {
      case Token::Kind::kText: value.kind = KaloValue::Kind::kText; break;
      case Token::Kind::kNumber: value.kind = KaloValue::Kind::kNumber; break;
      case Token::Kind::kWord: value.kind = KaloValue::Kind::kWord; break;
      default: Fail("a value for the argument '" + argument + "'");
    }
    value.text = std::move(mToken.text);
    mToken = mLexer.Next();
    return value;
  }

  Lexer mLexer;
  Token mToken;
};

}  // namespace

KaloScript KaloParser::Parse(std::string_view script) { return Reader(script).ReadScript(); }

// The whole stream is read first because the Lexer looks ahead in memory. An empty stream gives a
// script without layouts, not an error.
KaloScript KaloParser::Parse(std::istream& script) {
  const std::string text{std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>()};
  return Parse(std::string_view(text));
}

}  // namespace nuvkalo
