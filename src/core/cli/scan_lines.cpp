/*
 * Passes writes straight through while nothing is held; once reserve() opens a place, writes to
 * either stream queue in one list. Consecutive text for the same stream shares an entry. release()
 * sends the list out in order.
 */
#include "cli/scan_lines.h"

namespace dk {

ScanLines::ScanLines(TextOutput& out, TextOutput& err) : out_(*this, out, err), err_(*this, err, out) {}

bool ScanLines::Stream::write(std::string_view bytes) {
  if (!ok()) return false;
  if (lines_.holding()) {
    lines_.hold(*this, bytes);
    return true;
  }
  other_.flush();
  real_.write(bytes);
  mirror();
  return ok();
}

bool ScanLines::Stream::flush() {
  if (!lines_.holding()) real_.flush();
  mirror();
  return ok();
}

void ScanLines::hold(Stream& to, std::string_view bytes) {
  heldBytes_ += bytes.size();
  if (!held_.back().place && held_.back().to == &to)
    held_.back().text.append(bytes);
  else
    held_.push_back({&to, std::string(bytes), false});
}

size_t ScanLines::reserve() {
  held_.push_back({&out_, {}, true});
  return held_.size() - 1;
}

void ScanLines::fill(size_t place, std::string line) {
  if (place >= held_.size()) return;
  heldBytes_ = heldBytes_ - held_[place].text.size() + line.size();
  held_[place].text = std::move(line);
}

void ScanLines::release() {
  // Emptying the list first makes holding() false; otherwise Stream::write would queue each line
  // again instead of passing it on.
  std::vector<Held> held = std::move(held_);
  held_.clear();
  heldBytes_ = 0;
  for (const Held& h : held)
    if (!h.text.empty()) h.to->write(h.text);
  out_.flush();
  err_.flush();
}

}  // namespace dk
