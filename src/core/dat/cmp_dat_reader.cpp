/*
 * Parses the parenthesised text form of a DAT by recursive descent, with one token of input turned
 * into a key, value or bracket at a time. run reads the top-level blocks and hands each to a
 * reader for headers or games, or skips it; these share one loop over key and value pairs, and the
 * field rules come from dat_fields. Errors leave through fail, which must not return, since the
 * code after each call relies on the check having passed. Results go straight into the caller's
 * Dat, so after a failure it may be partly filled.
 */
#include "dat/cmp_dat_reader.h"

#include <string>
#include <utility>

#include "dat/dat_fields.h"

namespace dk::dat_detail {

namespace {

// The default kind is End, so the token that next returns untouched at the end of input already
// means the end.
struct Token {
  enum class Kind { End, Open, Close, Word, String } kind = Kind::End;
  std::string text;
  int line = 0;
};

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class CmpReader {
 public:
  CmpReader(DatInput& in, Dat& dat) : in_(in), dat_(dat) {}

  void run() {
    for (;;) {
      Token key = next();
      if (key.kind == Token::Kind::End) break;
      if (key.kind != Token::Kind::Word) fail(key.line, "a block name expected, not " + describe(key));
      const Token open = next();
      if (open.kind != Token::Kind::Open) fail(open.line, "\"(\" expected after " + key.text);
      if (key.text == "clrmamepro" || key.text == "header") {
        header(key.line);
      } else if (key.text == "game" || key.text == "machine" || key.text == "resource") {
        game(key.line);
      } else {
        skipBlock(key.line, 1);
      }
      // Skipped blocks count too: a file holding nothing but unknown blocks is accepted as an
      // empty DAT, while an empty or blank file fails below.
      ++blocks_;
    }
    if (blocks_ == 0) fail(in_.line(), "not a DAT: no blocks");
  }

 private:
  static std::string describe(const Token& t) {
    switch (t.kind) {
      case Token::Kind::End:
        return "the end of the file";
      case Token::Kind::Open:
        return "\"(\"";
      case Token::Kind::Close:
        return "\")\"";
      default:
        return "\"" + t.text.substr(0, 40) + "\"";
    }
  }

  // The line is noted after the blanks, so it is where the token starts. Strings have no escapes:
  // the next double quote ends them, and they may run over several lines. A word also ends at a
  // bracket or quote, so rom(name"a" gives rom, (, name and "a".
  Token next() {
    while (isBlank(in_.peek())) in_.get();
    Token t;
    t.line = in_.line();
    const int c = in_.peek();
    if (c < 0) return t;
    if (c == 0) fail(t.line, "a NUL byte");
    if (c == '(' || c == ')') {
      in_.get();
      t.kind = c == '(' ? Token::Kind::Open : Token::Kind::Close;
      return t;
    }
    if (c == '"') {
      in_.get();
      t.kind = Token::Kind::String;
      for (;;) {
        const int s = in_.get();
        if (s < 0) fail(t.line, "a string that is never closed");
        if (s == '"') break;
        if (s == 0) fail(in_.line(), "a NUL byte");
        appendBounded(t.text, static_cast<char>(s), kMaxDatValueBytes, t.line, "a string");
      }
      return t;
    }
    t.kind = Token::Kind::Word;
    for (int w = in_.peek(); w >= 0 && !isBlank(w) && w != '(' && w != ')' && w != '"'; w = in_.peek()) {
      if (w == 0) fail(in_.line(), "a NUL byte");
      appendBounded(t.text, static_cast<char>(in_.get()), kMaxDatValueBytes, t.line, "a word");
    }
    return t;
  }

  // A value after a key: a word or a string, whose text it gives, or a block,
  // skipped (then "").
  std::string value(const Token& key, int depth) {
    Token v = next();
    if (v.kind == Token::Kind::Word || v.kind == Token::Kind::String) return std::move(v.text);
    if (v.kind == Token::Kind::Open) {
      skipBlock(v.line, depth + 1);
      return "";
    }
    fail(v.line, "no value for " + key.text);
  }

  // The pairs of a block whose "(" is read, up to its ")"; `take` is given
  // each key with its value token, and reads the value itself.
  template <typename Take>
  void pairs(int line, const char* what, Take take) {
    // The callback has to consume the value after its key, even one it ignores; otherwise the
    // value would be taken for the next key.
    for (;;) {
      Token key = next();
      if (key.kind == Token::Kind::Close) return;
      if (key.kind == Token::Kind::End) fail(line, std::string("the ") + what + " block is never closed");
      if (key.kind != Token::Kind::Word)
        fail(key.line, "a key expected in the " + std::string(what) + " block, not " + describe(key));
      take(key);
    }
  }

  void skipBlock(int line, int depth) {
    // Bounds the recursion, so deeply nested input cannot exhaust the stack. A top-level block is
    // depth 1 and a block as a value inside rom is 3.
    if (depth > kMaxDatDepth) fail(line, "blocks nested deeper than 64");
    for (;;) {
      const Token t = next();
      if (t.kind == Token::Kind::Close) return;
      if (t.kind == Token::Kind::End) fail(line, "a block that is never closed");
      if (t.kind == Token::Kind::Open) skipBlock(t.line, depth + 1);
    }
  }

  void header(int line) {
    pairs(line, "header", [&](const Token& key) {
      std::string v = value(key, 1);
      if (std::string* field = headerField(dat_.header, key.text)) *field = trimmed(std::move(v));
    });
  }

  void game(int line) {
    // The reference stays valid because no other game is appended until this block ends.
    DatGame& g = dat_.games.emplace_back();
    pairs(line, "game", [&](const Token& key) {
      if (key.text == "rom") {
        const Token open = next();
        if (open.kind != Token::Kind::Open) fail(open.line, "\"(\" expected after rom");
        rom(g, open.line);
      } else if (key.text == "name") {
        g.name = value(key, 1);
      } else if (key.text == "description") {
        g.description = trimmed(value(key, 1));
      } else {
        value(key, 1);
      }
    });
    checkGame(g, line);
  }

  void rom(DatGame& g, int line) {
    DatRom r;
    pairs(line, "rom", [&](const Token& key) {
      // Kept in a variable of its own, because the order in which arguments are evaluated is
      // unspecified and value moves the input on, perhaps to another line.
      const int at = in_.line();
      setRomField(r, key.text, value(key, 2), at);
    });
    checkRom(r, line);
    g.roms.push_back(std::move(r));
  }

  DatInput& in_;
  Dat& dat_;
  int blocks_ = 0;
};

}  // namespace

void readClrMameProDat(DatInput& in, Dat& dat) { CmpReader(in, dat).run(); }

}  // namespace dk::dat_detail
