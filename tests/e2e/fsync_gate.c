/* Holds a program at a known fsync for an end-to-end test, loaded with
 * LD_PRELOAD in front of the C library's fsync.
 *
 *   FSYNC_GATE_REACHED, FSYNC_GATE_GO  two fifos (both must be set)
 *   FSYNC_GATE_MATCH  counted are the fsyncs of files whose path contains
 *                     this (default: all)
 *   FSYNC_GATE_NTH    the fsync to hold, counting from 1 (default 1)
 *   FSYNC_GATE_COUNT  a file that gets the number of fsyncs counted when the
 *                     program exits (a run to its end: how many there are to
 *                     hold at)
 *
 * The fsyncs are counted only while the REACHED fifo exists: the test arms
 * the gate by making the fifos when the program is where it wants to count
 * from (at a prompt). At the Nth counted fsync the program writes one byte to
 * REACHED (its open blocks until the test reads) and then blocks until the
 * test writes a byte to GO; then the fsync is made. It holds once. A signal
 * that comes while it holds is taken by the program's handlers as anywhere
 * else; the gate goes on waiting for GO.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int (*realFsync)(int);
static int counted;
static int held;

static int pathContains(int fd, const char* part) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = '\0';
  return strstr(path, part) != NULL;
}

static int openRetrying(const char* path, int flags) {
  int fd;
  do fd = open(path, flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

static void hold(const char* reached, const char* go) {
  char byte = 'r';
  const int out = openRetrying(reached, O_WRONLY);
  if (out >= 0) {
    while (write(out, &byte, 1) < 0 && errno == EINTR) {
    }
    close(out);
  }
  const int in = openRetrying(go, O_RDONLY);
  if (in >= 0) {
    while (read(in, &byte, 1) < 0 && errno == EINTR) {
    }
    close(in);
  }
}

__attribute__((destructor)) static void writeCount(void) {
  const char* path = getenv("FSYNC_GATE_COUNT");
  if (path == NULL) return;
  FILE* out = fopen(path, "w");
  if (out == NULL) return;
  fprintf(out, "%d\n", counted);
  fclose(out);
}

int fsync(int fd) {
  const int savedErrno = errno;
  if (realFsync == NULL) {
    void* next = dlsym(RTLD_NEXT, "fsync");
    memcpy(&realFsync, &next, sizeof realFsync);
    if (realFsync == NULL) {
      errno = ENOSYS;
      return -1;
    }
  }
  const char* reached = getenv("FSYNC_GATE_REACHED");
  const char* go = getenv("FSYNC_GATE_GO");
  if (!held && reached != NULL && go != NULL && access(reached, F_OK) == 0) {
    const char* part = getenv("FSYNC_GATE_MATCH");
    const char* nth = getenv("FSYNC_GATE_NTH");
    if ((part == NULL || pathContains(fd, part)) && ++counted >= (nth != NULL ? atoi(nth) : 1)) {
      held = 1;
      hold(reached, go);
    }
  }
  errno = savedErrno;
  return realFsync(fd);
}
