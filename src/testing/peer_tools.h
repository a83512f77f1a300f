#pragma once
// Runs the independent FAT tools (mtools, dosfstools) for the peer tests and
// the benchmark: a fixed argument vector, no shell, output captured. Only our
// own temporary paths ever go into the arguments.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace dk::fat {

// The full path of an executable found on PATH or in /usr/sbin and /sbin
// (where dosfstools live), or "".
inline std::string findTool(const std::string& name) {
  std::string dirs = getenv("PATH") ? getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::stringstream ss(dirs);
  for (std::string d; std::getline(ss, d, ':');) {
    if (d.empty()) continue;
    std::string path = d;
    path += '/';
    path += name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

struct ToolRun {
  int exitCode = -1;   // -1: could not be run
  std::string output;  // standard output and standard error
};

// Runs argv[0] (a full path) with MTOOLS_SKIP_CHECK=1 set, standard input
// from /dev/null, and returns its exit code and output.
inline ToolRun runTool(const std::vector<std::string>& argv) {
  ToolRun r;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = {"MTOOLS_SKIP_CHECK=1", "LC_ALL=C", "TZ=UTC"};
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("MTOOLS", 0) != 0 && s.rfind("LC_ALL=", 0) != 0 && s.rfind("TZ=", 0) != 0)
      envStrings.push_back(s);
  }
  std::vector<char*> env;
  env.reserve(envStrings.size() + 1);
  for (std::string& s : envStrings) env.push_back(s.data());
  env.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return r;
  }
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
    r.output.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

}  // namespace dk::fat
