#include "printer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/write_all.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): what the helper is given

namespace dk {
namespace {

// A failed system call on `what`, with its errno.
Status callFailed(const std::string& what, int err = errno) { return Status::fromErrno(err, what); }

// A printer that is not ready for a reason no errno gives: its words alone say why.
Status notReady(std::string why) { return Status::fileFailure(FileError::None, std::move(why)); }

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

constexpr const char* kPdfHelper = "dirkeep-pdf";

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Sends every byte on the socket `fd`; 0 or the errno of the failure. A
// helper that has gone is EPIPE, never a SIGPIPE.
int sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EPIPE;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string readAll(int fd) {
  std::string text;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}

// What the helper said, without its name and the line end.
std::string helperMessage(std::string said) {
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (const size_t end = said.rfind('\n'); end != std::string::npos) said.erase(0, end + 1);
  const std::string prefix = std::string(kPdfHelper) + ": ";
  if (said.starts_with(prefix)) said.erase(0, prefix.size());
  return said;
}

std::string missingHelper(const std::string& pdf) {
  return pdf + ": cannot draw a PDF: " + kPdfHelper + " is not installed beside the program";
}

}  // namespace

std::string pdfHelperPath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string folder(self, static_cast<size_t>(n));
  folder.erase(folder.rfind('/') + 1);
  for (const std::string& candidate :
       {folder + kPdfHelper, folder + "../libexec/dirkeep/" + std::string(kPdfHelper)}) {
    if (executable(candidate)) return candidate;
  }
  return "";
}

Status drawPdfWith(const std::string& helper, std::string_view bytes, const std::string& path) {
  int input[2] = {-1, -1}, said[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || ::pipe2(said, O_CLOEXEC) != 0) {
    Status failed = callFailed(path);
    for (int fd : {input[0], input[1], said[0], said[1]})
      if (fd >= 0) ::close(fd);
    return failed;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, said[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  // The bytes come on standard input ("-"); the file name is never taken for an option.
  std::string program = helper, dashDash = "--", fromInput = "-", out = path;
  char* argv[] = {program.data(), dashDash.data(), fromInput.data(), out.data(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, helper.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(said[1]);
  if (spawned != 0) {
    ::close(input[1]);
    ::close(said[0]);
    return callFailed(helper, spawned);
  }
  const int sent = sendAll(input[1], bytes);
  ::close(input[1]);
  const std::string message = helperMessage(readAll(said[0]));
  ::close(said[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return callFailed(helper);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && sent == 0) return Status::ok();
  if (!message.empty()) return notReady(message);
  if (WIFSIGNALED(status))
    return notReady(path + ": " + kPdfHelper + " was ended by signal " + std::to_string(WTERMSIG(status)));
  if (sent != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return callFailed(path, sent);
  // A helper that ended without a word: the bytes it did not take are not the cause.
  return notReady(path + ": the PDF could not be drawn");
}

Status drawPdf(std::string_view bytes, const std::string& path) {
  const std::string helper = pdfHelperPath();
  if (helper.empty()) return notReady(missingHelper(path));
  return drawPdfWith(helper, bytes, path);
}

constexpr std::string_view kPdfPrefix = "pdf:";

HostPrinter::HostPrinter(std::string target) : target_(std::move(target)) {
  if (target_.starts_with(kPdfPrefix)) pdf_ = target_.substr(kPdfPrefix.size());
}

HostPrinter::~HostPrinter() {
  (void)close();  // nobody is left to tell: the program is ending, or the listing was given up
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

Status HostPrinter::open() {
  if (fd_ >= 0 || pipe_ || pdfOpen_) return Status::ok();
  if (target_.starts_with(kPdfPrefix)) {
    // Ready when the file can be written; it is drawn once something was
    // printed, so a file made only to try is removed again.
    if (pdf_.empty()) return notReady(target_ + ": no file named");
    helper_ = pdfHelperPath();
    if (helper_.empty()) return notReady(missingHelper(pdf_));
    const bool existed = ::access(pdf_.c_str(), F_OK) == 0;
    const int fd = ::open(pdf_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return callFailed(pdf_);
    ::close(fd);
    if (!existed) ::unlink(pdf_.c_str());
    pdfOpen_ = true;
    return Status::ok();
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
    if (!pipe_) return callFailed(target_);
    startChecked_ = false;
    return Status::ok();
  }
  fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) return callFailed(target_);
  return Status::ok();
}

Status HostPrinter::renderPdf() {
  changed_ = false;
  rendered_ = paper_.resets();
  return drawPdfWith(helper_, printed_, pdf_);
}

Status HostPrinter::write(std::string_view bytes) {
  if (pdfOpen_) {
    paper_.feed(bytes);
    printed_.append(bytes);
    changed_ = true;
    // Each listing ends with a reset: the PDF then shows it whole.
    return paper_.resets() == rendered_ ? Status::ok() : renderPdf();
  }
  int fd = pipe_ ? fileno(pipe_) : fd_;
  if (fd < 0) return Status::fileFailure(FileError::Closed, target_ + ": not open");
  // The bytes would fit the pipe's buffer even when the command has failed to
  // start: the first write waits until the command has had its chance.
  if (pipe_ && !startChecked_) {
    startChecked_ = true;
    if (readerGone(fd, kCommandStartMs)) {
      // Its own words say why, where it said something before it ended.
      if (const std::string said = commandMessage(); !said.empty()) return notReady(target_ + ": " + said);
      return notReady(target_ + ": the command did not start or ended before it took anything");
    }
  }
  if (const int err = writeAll(fd, bytes.data(), bytes.size()); err != 0) return callFailed(target_, err);
  return Status::ok();
}

Status HostPrinter::close() {
  // Every part is closed; the failure told is the last one met.
  Status result;
  if (pdfOpen_) {
    if (changed_) result = renderPdf();
    pdfOpen_ = false;
  }
  if (pipe_) {
    int status = pclose(pipe_);
    pipe_ = nullptr;
    if (status == -1) {
      result = callFailed(target_);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      const std::string said = commandMessage();
      result = notReady(
          target_ + ": " +
          (said.empty() ? "the command ended with status " + std::to_string(WEXITSTATUS(status)) : said));
    } else if (WIFSIGNALED(status)) {
      result = notReady(target_ + ": the command was ended by signal " + std::to_string(WTERMSIG(status)));
    }
  }
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR) result = callFailed(target_);
    fd_ = -1;
  }
  return result;
}

}  // namespace dk
