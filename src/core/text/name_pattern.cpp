#include "text/name_pattern.h"

#include <vector>

#include "text/text.h"

namespace dk {

namespace {

// UTF-8 to code points, a byte that starts no valid sequence taken as itself.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = n != 0 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<uint8_t>(s[i + k]) >> 6) == 2;
    if (!valid) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

char32_t fold(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// A name of ASCII bytes, read as code points in place (no copy).
struct AsciiName {
  std::string_view s;
  size_t size() const { return s.size(); }
  char32_t operator[](size_t i) const { return static_cast<unsigned char>(s[i]); }
};

// The places still to try, kept on the stack for the few a pattern needs.
class Todo {
 public:
  struct State {
    size_t pi, ni;
  };
  bool empty() const { return size_ == 0; }
  void push(State st) {
    if (size_ < kInline) {
      inline_[size_] = st;
    } else {
      spill_.resize(size_ - kInline + 1);
      spill_.back() = st;
    }
    ++size_;
  }
  State pop() {
    --size_;
    if (size_ < kInline) return inline_[size_];
    const State st = spill_.back();
    spill_.pop_back();
    return st;
  }

 private:
  static constexpr size_t kInline = 16;
  State inline_[kInline] = {};
  std::vector<State> spill_;
  size_t size_ = 0;
};

// Whether `name` matches `pattern` from their starts; `?` may match nothing
// at the end or before a dot.
template <class Name>
bool globMatch(const std::u32string& p, const Name& name) {
  // Iterative matching with one star to go back to; a ? that may match
  // nothing is tried both ways through a small stack.
  Todo todo;
  todo.push({0, 0});
  size_t steps = 0;
  const size_t limit = (p.size() + 1) * (name.size() + 1) * 4;  // bounded work for any input
  while (!todo.empty() && steps++ < limit) {
    auto [pi, ni] = todo.pop();
    size_t starP = std::u32string::npos, starN = 0;
    for (;;) {
      if (pi < p.size() && p[pi] == U'*') {
        starP = pi++;
        starN = ni;
        continue;
      }
      if (pi < p.size() && p[pi] == U'?') {
        const bool mayBeEmpty = pi + 1 == p.size() || p[pi + 1] == U'.' || p[pi + 1] == U'?';
        if (mayBeEmpty) todo.push({pi + 1, ni});
        if (ni < name.size() && name[ni] != U'.') {
          ++pi, ++ni;
          continue;
        }
        if (ni < name.size() && !mayBeEmpty) {
          ++pi, ++ni;  // a ? in the middle matches a dot too
          continue;
        }
      } else if (pi < p.size() && ni < name.size() && p[pi] == fold(name[ni])) {
        ++pi, ++ni;
        continue;
      } else if (pi == p.size() && ni == name.size()) {
        return true;
      }
      if (starP == std::u32string::npos || starN >= name.size()) break;
      pi = starP + 1;
      ni = ++starN;
    }
  }
  return false;
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// `name` (UTF-8) against `pattern`: an ASCII name as it is, any other decoded first.
bool globMatchUtf8(const std::u32string& pattern, std::string_view name) {
  if (isAscii(name)) return globMatch(pattern, AsciiName{name});
  return globMatch(pattern, decode(name));
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) : text_(pattern) {
  for (char32_t c : decode(pattern)) pattern_.push_back(fold(c));
  hasDot_ = pattern_.find(U'.') != std::u32string::npos;
  everything_ = pattern_ == U"*" || pattern_ == U"*.*";
  endsInDotStar_ = pattern_.size() >= 2 && pattern_.substr(pattern_.size() - 2) == U".*";
  if (endsInDotStar_) withoutDotStar_ = pattern_.substr(0, pattern_.size() - 2);
  exact_ = pattern_.find_first_of(U"*?") == std::u32string::npos;
  // The longest literal run, as UTF-8 (upper case ASCII letters); without
  // the dot of a final ".*", which a name without an extension lacks.
  std::string run;
  auto flush = [&] {
    if (run.size() > literal_.size()) literal_ = run;
    if (!run.empty()) literals_.push_back(run);
    run.clear();
  };
  const std::u32string_view runs =
      endsInDotStar_ ? std::u32string_view(pattern_).substr(0, pattern_.size() - 2) : pattern_;
  for (char32_t c : runs) {
    if (c == U'*' || c == U'?') {
      flush();
      continue;
    }
    if (c < 0x80) {
      run.push_back(static_cast<char>(c));
    } else {
      flush();  // only ASCII runs: what a case-blind look-up can use as it is
    }
  }
  flush();
}

bool NamePattern::matchesWhole(std::string_view name) const {
  if (globMatchUtf8(pattern_, name)) return true;
  // "GAME.*" matches GAME.
  return endsInDotStar_ && name.find('.') == std::string_view::npos && globMatchUtf8(withoutDotStar_, name);
}

namespace {

// Whether `text` holds `upper` (ASCII, upper case) without regard to ASCII case.
bool holdsFolded(std::string_view text, std::string_view upper) {
  if (upper.size() > text.size()) return false;
  for (size_t i = 0; i + upper.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < upper.size() && asciiUpper(text[i + k]) == upper[k]) ++k;
    if (k == upper.size()) return true;
  }
  return false;
}

}  // namespace

bool NamePattern::matches(std::string_view longName, std::string_view shortName) const {
  if (everything_) return true;
  // Every match holds the pattern's longest run: most names are passed over on that alone.
  if (!literal_.empty() && !holdsFolded(shortName, literal_) && !holdsFolded(longName, literal_))
    return false;
  if (!longName.empty() && matchesWhole(longName)) return true;
  if (matchesWhole(shortName)) return true;
  if (!hasDot_) {
    const size_t dot = shortName.find('.');
    if (dot != std::string_view::npos && matchesWhole(shortName.substr(0, dot))) return true;
  }
  return false;
}

}  // namespace dk
