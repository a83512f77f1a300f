#include "listing/screen_sink.h"

#include <algorithm>
#include <string_view>

#include "frame/console.h"

namespace dk {

bool ScreenSink::write(const ListingLine& line) {
  const std::string_view text = line.text;
  size_t at = 0;
  for (const ReverseSpan& span : line.reverse) {
    const size_t from = std::min(text.size(), static_cast<size_t>(std::max(span.from, 0)));
    const size_t to = std::min(text.size(), from + static_cast<size_t>(std::max(span.length, 0)));
    if (from < at) continue;
    setTextAttr(p_, attr::kNormal);
    writeText(p_, text.substr(at, from - at));
    setTextAttr(p_, attr::kReverse);
    writeText(p_, text.substr(from, to - from));
    at = to;
  }
  setTextAttr(p_, attr::kNormal);
  writeText(p_, text.substr(at));
  newLine(p_);
  return true;
}

}  // namespace dk
