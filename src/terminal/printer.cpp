#include "printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "pdf_paper.h"
#include "platform/write_all.h"

namespace dk {
namespace {

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// How long a printer command is given to show that it cannot start (not
// found, not executable) or that it ends at once.
constexpr int kCommandStartMs = 200;

// Whether the reading end of the pipe `fd` has gone within `ms`: the command
// has ended. A pipe whose readers are all gone reports POLLERR.
bool readerGone(int fd, int ms) {
  pollfd p{fd, 0, 0};
  for (;;) {
    const int n = ::poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (POLLERR | POLLHUP)) != 0;
  }
}

}  // namespace

constexpr std::string_view kPdfPrefix = "pdf:";

HostPrinter::HostPrinter(std::string target) : target_(std::move(target)) {
  if (target_.starts_with(kPdfPrefix)) pdf_ = target_.substr(kPdfPrefix.size());
}

HostPrinter::~HostPrinter() {
  close();
  dropStderrFile();
}

void HostPrinter::dropStderrFile() {
  if (!stderrFile_.empty()) ::unlink(stderrFile_.c_str());
  stderrFile_.clear();
}

std::string HostPrinter::commandMessage() const {
  if (stderrFile_.empty()) return {};
  const int fd = ::open(stderrFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  // The end of what it wrote: its last line is the reason.
  char tail[512];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t from = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = size > 0 ? ::pread(fd, tail, sizeof tail, from) : 0;
  ::close(fd);
  std::string text(tail, n > 0 ? static_cast<size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (const size_t nl = text.find_last_of('\n'); nl != std::string::npos) text.erase(0, nl + 1);
  return text;
}

std::string defaultPrinterTarget(const std::string& dataDir) { return dataDir + "/LPT1.PRN"; }

bool HostPrinter::open() {
  if (fd_ >= 0 || pipe_ || pdfOpen_) return true;
  lastError_.clear();
  if (target_.starts_with(kPdfPrefix)) {
    // Ready when the file can be written; it is drawn once something was
    // printed, so a file made only to try is removed again.
    if (pdf_.empty()) {
      lastError_ = target_ + ": no file named";
      return false;
    }
    const bool existed = ::access(pdf_.c_str(), F_OK) == 0;
    const int fd = ::open(pdf_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
      lastError_ = errnoText(pdf_);
      return false;
    }
    ::close(fd);
    if (!existed) ::unlink(pdf_.c_str());
    pdfOpen_ = true;
    return true;
  }
  if (!target_.empty() && target_[0] == '|') {
    // The user's own command from the command line, run as they wrote it.
    // A command that ends early makes later writes fail with EPIPE (the
    // program ignores SIGPIPE), which is "not ready".
    // What the command itself prints would land on the program's screen, so
    // its output and messages are dropped; its own redirections still work.
    std::fflush(nullptr);
    // Its messages go to a file of our own (the name mkstemp made: letters,
    // digits, "/", "-" and "." only, safe inside the quotes).
    dropStderrFile();
    std::string templ = "/tmp/dirkeep-printer-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp == '/' &&
        std::string_view(tmp).find_first_of("'\\\n") == std::string_view::npos)
      templ = std::string(tmp) + "/dirkeep-printer-XXXXXX";
    std::string errors = "/dev/null";
    if (const int fd = ::mkostemp(templ.data(), O_CLOEXEC); fd >= 0) {
      ::close(fd);
      stderrFile_ = templ;
      errors = templ;
    }
    std::string command = "exec >/dev/null 2>'" + errors + "'; " + target_.substr(1);
    pipe_ = popen(command.c_str(), "we");
    if (!pipe_) {
      lastError_ = errnoText(target_);
      return false;
    }
    startChecked_ = false;
    return true;
  }
  fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) {
    lastError_ = errnoText(target_);
    return false;
  }
  return true;
}

bool HostPrinter::renderPdf() {
  changed_ = false;
  rendered_ = paper_.resets();
  return paper::writePdf(paper_.pages(), pdf_, lastError_);
}

bool HostPrinter::write(std::string_view bytes) {
  if (pdfOpen_) {
    paper_.feed(bytes);
    changed_ = true;
    // Each listing ends with a reset: the PDF then shows it whole.
    return paper_.resets() == rendered_ || renderPdf();
  }
  int fd = pipe_ ? fileno(pipe_) : fd_;
  if (fd < 0) {
    lastError_ = target_ + ": not open";
    return false;
  }
  // The bytes would fit the pipe's buffer even when the command has failed to
  // start: the first write waits until the command has had its chance.
  if (pipe_ && !startChecked_) {
    startChecked_ = true;
    if (readerGone(fd, kCommandStartMs)) {
      lastError_ = target_ + ": the command did not start or ended before it took anything";
      // Its own words say why, where it said something before it ended.
      if (const std::string said = commandMessage(); !said.empty()) lastError_ = target_ + ": " + said;
      return false;
    }
  }
  if (const int err = writeAll(fd, bytes.data(), bytes.size()); err != 0) {
    errno = err;
    lastError_ = errnoText(target_);
    return false;
  }
  return true;
}

bool HostPrinter::close() {
  bool ok = true;
  if (pdfOpen_) {
    if (changed_) ok = renderPdf();
    pdfOpen_ = false;
  }
  if (pipe_) {
    int status = pclose(pipe_);
    pipe_ = nullptr;
    if (status == -1) {
      lastError_ = errnoText(target_);
      ok = false;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      const std::string said = commandMessage();
      lastError_ =
          target_ + ": " +
          (said.empty() ? "the command ended with status " + std::to_string(WEXITSTATUS(status)) : said);
      ok = false;
    } else if (WIFSIGNALED(status)) {
      lastError_ = target_ + ": the command was ended by signal " + std::to_string(WTERMSIG(status));
      ok = false;
    }
  }
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR) {
      lastError_ = errnoText(target_);
      ok = false;
    }
    fd_ = -1;
  }
  return ok;
}

}  // namespace dk
