#pragma once
// Standard output and standard error of one scan, kept in the order of its
// images when both go to one pipe or file. A diskette's line is told only
// once the diskette is written; it takes its place among the lines when the
// diskette is read, and whatever is written after it (on either stream)
// waits behind it until the lines are released. Nothing waits while no place
// is open. Each stream is handed on before the other is written, so a
// buffered line never passes a message, nor a message a line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_output.h"

namespace dk {

class ScanLines {
 public:
  ScanLines(TextOutput& out, TextOutput& err);
  ScanLines(const ScanLines&) = delete;
  ScanLines& operator=(const ScanLines&) = delete;

  // The two streams the scan writes to.
  TextOutput& out() { return out_; }
  TextOutput& err() { return err_; }

  // A place on standard output for a line told later (fill); what is written
  // from now on waits behind it.
  size_t reserve();
  // The line (with its newline) for a place reserve() gave since the last
  // release; nothing for kNoPlace.
  void fill(size_t place, std::string line);
  static constexpr size_t kNoPlace = static_cast<size_t>(-1);
  // Whether anything waits to be released, and how many bytes of text.
  bool holding() const { return !held_.empty(); }
  size_t heldBytes() const { return heldBytes_; }
  // Writes what waits, in order (a place never filled says nothing), and
  // hands both streams on.
  void release();

 private:
  // One of the two streams: passes writes on, or keeps them behind an open place.
  class Stream : public TextOutput {
   public:
    Stream(ScanLines& lines, TextOutput& real, TextOutput& other)
        : lines_(lines), real_(real), other_(other) {
      mirror();
    }
    bool write(std::string_view bytes) override;
    bool flush() override;
    bool isTerminal() const override { return real_.isTerminal(); }
    // Takes on the state of the stream it stands for.
    void mirror() {
      if (!real_.ok()) fail(real_.state(), real_.problem());
    }

   private:
    ScanLines& lines_;
    TextOutput& real_;
    TextOutput& other_;  // the other stream, handed on before this one is written
  };

  struct Held {
    Stream* to = nullptr;
    std::string text;
    bool place = false;  // a diskette's line, filled later
  };
  void hold(Stream& to, std::string_view bytes);

  Stream out_;
  Stream err_;
  std::vector<Held> held_;
  size_t heldBytes_ = 0;
};

}  // namespace dk
