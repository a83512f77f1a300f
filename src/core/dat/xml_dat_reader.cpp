/*
 * Reads an XML DAT in one pass, byte by byte, straight into a Dat, without building a tree. run()
 * handles what stands before and after the root element; element() reads the root and calls itself
 * for each child, with a Role that says what the child means at that place. tag() reads a start
 * tag with its attributes, while reference(), comment(), instruction() and cdata() each consume
 * one construct after its opening bytes. Errors go to fail() with a line number, and the code
 * relies on that call not returning. Names, values, nesting and attribute counts are bounded, so
 * hostile or broken input cannot grow them without end.
 */
#include "dat/xml_dat_reader.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dat/dat_fields.h"

namespace dk::dat_detail {

namespace {

// `value` has its references resolved and its literal blanks turned into spaces; `line` is where
// the name stands, for messages.
struct Attribute {
  std::string name;
  std::string value;
  int line = 0;
};

// With `empty` set there is no content and no end tag to read. `line` is where the tag began,
// which a mismatched end tag reports.
struct Tag {
  std::string name;
  std::vector<Attribute> attributes;
  bool empty = false;  // <name/>
  int line = 0;
};

// The message in tag() spells this number out, so the two must change together.
constexpr size_t kMaxAttributes = 256;
// The longest code point needs 8 bytes, "#x10FFFF" or "#1114111"; the rest leaves room for a few
// leading zeros.
constexpr size_t kMaxReferenceBytes = 12;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up are all accepted, so names in UTF-8 pass without being decoded. The end of
// input is negative and fails every range, which stops name().
bool isNameChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':' || c >= 0x80;
}

// U+263A takes the three byte branch: 0xE0 | 2, 0x80 | 0x18 and 0x80 | 0x3A give E2 98 BA. The
// caller has already refused surrogates and codes past U+10FFFF.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// What an element's text is kept for.
enum class Role { Root, Header, HeaderField, Game, GameDescription, Rom, Other };

// One byte of lookahead is enough: peek() chooses the construct and get() consumes. The line is
// taken before a construct is read, so that an unclosed one is reported where it began.
class XmlReader {
 public:
  XmlReader(DatInput& in, Dat& dat) : in_(in), dat_(dat) {}

  void run() {
    skipByteOrderMark();
    bool doctypeSeen = false;
    for (;;) {
      skipBlanks();
      const int line = in_.line();
      const int c = in_.get();
      if (c < 0) fail(line, "no <datafile> element");
      if (c != '<') fail(line, "text before the <datafile> element");
      const int next = in_.peek();
      if (next == '?') {
        in_.get();
        instruction(line);
      } else if (next == '!') {
        in_.get();
        if (in_.peek() == '-') {
          comment(line);
        } else {
          if (doctypeSeen) fail(line, "a second DOCTYPE");
          doctype(line);
          doctypeSeen = true;
        }
      } else {
        Tag root = tag(line);
        if (root.name != "datafile" && root.name != "mame")
          fail(line, "not a DAT: the first element is <" + root.name + ">, not <datafile>");
        element(root, Role::Root, nullptr, 1);
        break;
      }
    }
    // After the root, blanks, comments and instructions may follow. The end of input is the one
    // way out without an error; a DOCTYPE here fails in comment(), which expects "--".
    for (;;) {
      skipBlanks();
      const int line = in_.line();
      const int c = in_.get();
      if (c < 0) return;
      if (c == '<' && in_.peek() == '?') {
        in_.get();
        instruction(line);
      } else if (c == '<' && in_.peek() == '!') {
        in_.get();
        comment(line);
      } else {
        fail(line, "more after the end of the <datafile> element");
      }
    }
  }

 private:
  void skipByteOrderMark() {
    // Without 0xEF nothing is consumed, so a file without the mark starts at its first byte.
    if (in_.peek() != 0xEF) return;
    in_.get();
    if (in_.get() != 0xBB || in_.get() != 0xBF) fail(1, "not a DAT: a broken byte order mark");
  }

  void skipBlanks() {
    while (isBlank(in_.peek())) in_.get();
  }

  void expect(const char* text, int line, const char* what) {
    for (const char* p = text; *p != '\0'; ++p)
      if (in_.get() != static_cast<unsigned char>(*p)) fail(line, std::string("a broken ") + what);
  }

  // After "<?": up to "?>". The XML declaration's encoding must be one whose
  // bytes are UTF-8.
  void instruction(int line) {
    std::string text;
    // Starting from 0 means the "?" of the opening "<?" does not count, so "<?>" does not close
    // itself.
    int previous = 0;
    for (;;) {
      const int c = in_.get();
      if (c < 0) fail(line, "a processing instruction that is never closed");
      if (previous == '?' && c == '>') break;
      // Bytes past 1024 are read but not kept; the encoding is looked for in the kept part.
      if (text.size() < 1024) text += static_cast<char>(c);
      previous = c;
    }
    // The target must be exactly "xml": "xml-stylesheet" has a "-" at index 3 and is skipped like
    // other instructions.
    if (text.rfind("xml", 0) != 0 || (text.size() > 3 && !isBlank(text[3]))) return;
    const size_t at = text.find("encoding");
    if (at == std::string::npos) return;
    const size_t quote = text.find_first_of("\"'", at);
    if (quote == std::string::npos) fail(line, "a broken XML declaration");
    const size_t end = text.find(text[quote], quote + 1);
    if (end == std::string::npos) fail(line, "a broken XML declaration");
    std::string encoding = text.substr(quote + 1, end - quote - 1);
    for (char& ch : encoding)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    // ASCII is a subset of UTF-8, so its bytes need no conversion either.
    if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii")
      fail(line, "encoding \"" + encoding.substr(0, 40) + "\" is not read (only UTF-8)");
  }

  // After "<!" with "-" next: a comment up to "-->".
  void comment(int line) {
    expect("--", line, "comment");
    // Both start at 0 so that the two dashes of the opening are not reused: "<!-->" does not close
    // the comment.
    int before = 0, previous = 0;
    for (;;) {
      const int c = in_.get();
      if (c < 0) fail(line, "a comment that is never closed");
      if (before == '-' && previous == '-' && c == '>') return;
      before = previous;
      previous = c;
    }
  }

  // After "<!": a DOCTYPE naming its DTD, which is never loaded. An internal
  // subset fails: that is where entities would be declared.
  void doctype(int line) {
    expect("DOCTYPE", line, "DOCTYPE");
    // Holds the quote character that is open, or 0. Within quotes a ">", a "[" or the other kind
    // of quote is plain text.
    int quote = 0;
    size_t length = 0;
    for (;;) {
      const int c = in_.get();
      if (c < 0) fail(line, "a DOCTYPE that is never closed");
      if (++length > 4096) fail(line, "a DOCTYPE longer than 4096 bytes");
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        fail(in_.line(), "a DOCTYPE with declarations of its own (entities are not read)");
      } else if (c == '>') {
        return;
      }
    }
  }

  std::string name(int line, const char* what) {
    std::string out;
    // Stops in front of the first byte that cannot be in a name and leaves it unread for the
    // caller to judge.
    while (isNameChar(in_.peek()))
      appendBounded(out, static_cast<char>(in_.get()), kMaxDatWordBytes, line, what);
    if (out.empty()) fail(line, std::string("a ") + what + " expected");
    return out;
  }

  // After "&": a reference, appended to `out` as its character.
  void reference(std::string& out, size_t limit, int line) {
    std::string ref;
    for (;;) {
      const int c = in_.get();
      // Tested before the length, so a reference of exactly 12 bytes still passes. In "Tom &
      // Jerry" the blank right after the "&" is what fails.
      if (c == ';') break;
      if (c < 0 || ref.size() >= kMaxReferenceBytes || isBlank(c) || c == '<' || c == '&')
        fail(line, "an \"&\" that begins no reference (write &amp;)");
      ref += static_cast<char>(c);
    }
    char simple = 0;
    if (ref == "lt") simple = '<';
    if (ref == "gt") simple = '>';
    if (ref == "amp") simple = '&';
    if (ref == "quot") simple = '"';
    if (ref == "apos") simple = '\'';
    if (simple != 0) {
      appendBounded(out, simple, limit, line, "a value");
      return;
    }
    if (ref.size() < 2 || ref[0] != '#')
      fail(line, "the entity &" + ref + "; is not one of XML's own (entities are not expanded)");
    const bool hex = ref[1] == 'x';
    const size_t first = hex ? 2 : 1;
    if (first >= ref.size()) fail(line, "a broken character reference &" + ref + ";");
    uint32_t code = 0;
    for (size_t i = first; i < ref.size(); ++i) {
      const char c = ref[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) fail(line, "a broken character reference &" + ref + ";");
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      // Checked after each digit, so `code` is at most 0x10FFFF before the next multiplication by
      // 16 and cannot overflow 32 bits.
      if (code > 0x10FFFF) fail(line, "the character reference &" + ref + "; is past Unicode");
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
      fail(line, "the character reference &" + ref + "; is no character");
    std::string bytes;
    appendUtf8(bytes, code);
    // Byte by byte, so the limit holds for the encoded length and not for the number of
    // characters.
    for (const char b : bytes) appendBounded(out, b, limit, line, "a value");
  }

  // After "<": the element's name and attributes, up to ">" or "/>".
  Tag tag(int line) {
    Tag t;
    t.line = line;
    t.name = name(line, "element name");
    for (;;) {
      // Noted before the blanks are skipped, because an attribute needs one in front of it:
      // a="1"b="2" fails at b. The tag's end needs none, so it is tested first.
      const bool blank = isBlank(in_.peek());
      skipBlanks();
      const int c = in_.peek();
      if (c == '>') {
        in_.get();
        return t;
      }
      if (c == '/') {
        in_.get();
        if (in_.get() != '>') fail(in_.line(), "a broken end of <" + t.name + ">");
        t.empty = true;
        return t;
      }
      if (c < 0) fail(line, "the element <" + t.name + "> is never closed");
      if (!blank) fail(in_.line(), "a broken attribute in <" + t.name + ">");
      Attribute a;
      a.line = in_.line();
      a.name = name(a.line, "attribute name");
      skipBlanks();
      if (in_.get() != '=') fail(a.line, "the attribute " + a.name + " of <" + t.name + "> has no value");
      skipBlanks();
      const int quote = in_.get();
      if (quote != '"' && quote != '\'') fail(a.line, "the value of " + a.name + " is not in quotes");
      for (;;) {
        const int v = in_.get();
        if (v < 0) fail(a.line, "the value of " + a.name + " is never closed");
        if (v == quote) break;
        if (v == '<') fail(in_.line(), "a \"<\" in the value of " + a.name);
        if (v == 0) fail(in_.line(), "a NUL byte");
        // A literal tab or line end becomes a space, as XML asks of attribute values, while one
        // written as a reference is kept. That is why a writer must write &#10; to preserve a line
        // end.
        if (v == '&')
          reference(a.value, kMaxDatValueBytes, in_.line());
        else
          appendBounded(a.value, static_cast<char>(isBlank(v) ? ' ' : v), kMaxDatValueBytes, in_.line(),
                        "an attribute value");
      }
      for (const Attribute& other : t.attributes)
        if (other.name == a.name) fail(a.line, "the attribute " + a.name + " twice in <" + t.name + ">");
      if (t.attributes.size() >= kMaxAttributes) fail(a.line, "more than 256 attributes in <" + t.name + ">");
      t.attributes.push_back(std::move(a));
    }
  }

  // Null when the attribute is absent, which differs from an empty value. The pointer goes into
  // `t` and lasts as long as its attributes do.
  static const std::string* attribute(const Tag& t, std::string_view key) {
    for (const Attribute& a : t.attributes)
      if (a.name == key) return &a.value;
    return nullptr;
  }

  // What a child of an element of `role` named `child` is.
  static Role childRole(Role role, const std::string& child) {
    switch (role) {
      case Role::Root:
        if (child == "header") return Role::Header;
        if (child == "game" || child == "machine") return Role::Game;
        return Role::Other;
      case Role::Header:
        return Role::HeaderField;
      case Role::Game:
        if (child == "description") return Role::GameDescription;
        if (child == "rom") return Role::Rom;
        return Role::Other;
      default:
        return Role::Other;
    }
  }

  // The start tag `t` read: takes in the element to its end. Its text goes to
  // `text` when that is given.
  void element(const Tag& t, Role role, std::string* text, int depth) {
    // The root has depth 1. The limit bounds the recursion and so the call stack; the message
    // repeats its number.
    if (depth > kMaxDatDepth) fail(t.line, "elements nested deeper than 64");
    if (role == Role::Game) {
      // The game is added at its start tag, before its children are read, because roms and the
      // description are stored through games.back().
      DatGame& game = dat_.games.emplace_back();
      if (const std::string* n = attribute(t, "name")) game.name = *n;
      checkGame(game, t.line);
    } else if (role == Role::Rom) {
      DatRom rom;
      for (const Attribute& a : t.attributes) setRomField(rom, a.name, a.value, a.line);
      checkRom(rom, t.line);
      dat_.games.back().roms.push_back(std::move(rom));
    }
    // Comes after the role's work, so <rom .../> has already been stored.
    if (t.empty) return;
    std::string ignored;
    for (;;) {
      const int line = in_.line();
      const int c = in_.get();
      if (c < 0) fail(t.line, "the element <" + t.name + "> is never closed");
      if (c == 0) fail(line, "a NUL byte");
      if (c == '&') {
        // References are checked even in text that is not kept. Clearing first keeps many of them
        // from adding up to the limit.
        ignored.clear();
        reference(text != nullptr ? *text : ignored, kMaxDatValueBytes, line);
        continue;
      }
      if (c != '<') {
        if (text != nullptr) appendBounded(*text, static_cast<char>(c), kMaxDatValueBytes, line, "a text");
        continue;
      }
      const int next = in_.peek();
      if (next == '/') {
        in_.get();
        const std::string end = name(line, "element name");
        skipBlanks();
        if (in_.get() != '>') fail(line, "a broken end tag </" + end + ">");
        if (end != t.name)
          fail(line, "</" + end + "> ends <" + t.name + "> (from line " + std::to_string(t.line) + ")");
        return;
      }
      if (next == '?') {
        in_.get();
        instruction(line);
        continue;
      }
      if (next == '!') {
        in_.get();
        if (in_.peek() == '-') {
          comment(line);
          continue;
        }
        expect("[CDATA[", line, "CDATA section (or a DOCTYPE inside an element)");
        cdata(text, line);
        continue;
      }
      Tag child = tag(line);
      const Role r = childRole(role, child.name);
      // Stays null for a header field the Dat does not know, so its content is checked but
      // dropped.
      std::string* childText = nullptr;
      std::string fieldText;
      if (r == Role::HeaderField)
        childText = headerField(dat_.header, child.name) != nullptr ? &fieldText : nullptr;
      if (r == Role::GameDescription) childText = &fieldText;
      element(child, r, childText, depth + 1);
      // Stored once the child has been read to its end, since text may come in pieces around
      // comments and CDATA sections. A repeated field replaces the earlier one.
      if (r == Role::HeaderField && childText != nullptr)
        *headerField(dat_.header, child.name) = trimmed(fieldText);
      if (r == Role::GameDescription) dat_.games.back().description = trimmed(fieldText);
    }
  }

  // After "<![CDATA[": up to "]]>".
  void cdata(std::string* text, int line) {
    // Starts at 0 for each section, so a match means that at least two bytes were appended here
    // and the resize below cannot cut into earlier text.
    int before = 0, previous = 0;
    std::string held;
    for (;;) {
      const int c = in_.get();
      if (c < 0) fail(line, "a CDATA section that is never closed");
      if (before == ']' && previous == ']' && c == '>') {
        if (text != nullptr) text->resize(text->size() - 2);
        return;
      }
      // The closing "]]" is appended before it is recognised, hence the 2 extra bytes of room. For
      // "a]]]>" the text holds "a]]]" when ">" comes and is cut back to "a]".
      if (text != nullptr) appendBounded(*text, static_cast<char>(c), kMaxDatValueBytes + 2, line, "a text");
      before = previous;
      previous = c;
    }
  }

  // Both are borrowed and must outlive the reader.
  DatInput& in_;
  Dat& dat_;
};

}  // namespace

// `dat` is filled while reading, so after a failure it may hold the games read up to that point.
void readXmlDat(DatInput& in, Dat& dat) { XmlReader(in, dat).run(); }

}  // namespace dk::dat_detail
