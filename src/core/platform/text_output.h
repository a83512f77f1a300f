#pragma once
// A stream of output bytes for the batch commands: standard output or
// standard error, or a string in tests. Writing never throws and never ends
// the process: a reader that has gone (a closed pipe) or a full disk is
// noted, every later write is dropped, and the caller asks ok() where it can
// stop its work.
#include <string>
#include <string_view>
#include <utility>

namespace dk {

class TextOutput {
 public:
  enum class State {
    Ok,
    ReaderGone,  // the pipe's reader has closed it: stop quietly
    Failed,      // any other write failure: problem() says what
  };
  virtual ~TextOutput() = default;
  // Appends `bytes`. False once the output has failed (now or before).
  virtual bool write(std::string_view bytes) = 0;
  // Hands everything written so far on (to the terminal, the pipe, the file).
  virtual bool flush() = 0;
  // Whether a person is watching it (a terminal).
  virtual bool isTerminal() const { return false; }

  State state() const { return state_; }
  bool ok() const { return state_ == State::Ok; }
  const std::string& problem() const { return problem_; }

 protected:
  void fail(State s, std::string problem) {
    if (state_ != State::Ok) return;
    state_ = s;
    problem_ = std::move(problem);
  }

 private:
  State state_ = State::Ok;
  std::string problem_;
};

// Output kept in memory (tests).
class StringOutput : public TextOutput {
 public:
  bool write(std::string_view bytes) override {
    if (ok()) text.append(bytes);
    return ok();
  }
  bool flush() override { return ok(); }
  bool isTerminal() const override { return terminal; }
  // Makes every later write fail as a closed pipe does.
  void closeReader() { fail(State::ReaderGone, "the reader has gone"); }
  // Makes every later write fail as a full disk does.
  void breakDown(std::string problem) { fail(State::Failed, std::move(problem)); }

  std::string text;
  bool terminal = false;
};

// A file descriptor (1 or 2), buffered: bytes go out when the buffer fills
// and at flush(). EPIPE is ReaderGone (SIGPIPE is ignored by the process
// policy); any other error is Failed with its message.
class DescriptorOutput : public TextOutput {
 public:
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  bool write(std::string_view bytes) override;
  bool flush() override;
  bool isTerminal() const override { return terminal_; }

 private:
  int fd_;
  bool terminal_;
  std::string buffer_;
};

}  // namespace dk
