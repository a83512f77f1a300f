#include "platform/write_all.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/text_output.h"

namespace dk {
namespace {

// A host whose writes take no byte and report no error: a device that is full.
class TakesNothing : public HostFiles {
 public:
  int open(const std::string&, int, uint32_t, int&) override { return ENOSYS; }
  void close(int) override {}
  int pread(int, void*, size_t, uint64_t, size_t&) override { return ENOSYS; }
  int pwrite(int, const void*, size_t, int64_t, size_t& put) override {
    ++writes;
    put = 0;
    return 0;
  }
  int fsync(int) override { return 0; }
  int ftruncate(int, uint64_t) override { return 0; }
  int fchmod(int, uint32_t) override { return 0; }
  int fstat(int, HostFileInfo&) override { return ENOSYS; }
  int deviceSize(int, uint64_t&) override { return ENOSYS; }
  int stat(const std::string&, HostFileInfo&, bool) override { return ENOSYS; }
  int listFolder(const std::string&, std::vector<HostFolderEntry>&) override { return ENOSYS; }
  int flock(int, int) override { return 0; }
  int rename(const std::string&, const std::string&) override { return ENOSYS; }
  int unlink(const std::string&) override { return ENOSYS; }
  int makeFolders(const std::string&) override { return ENOSYS; }
  int writes = 0;
};

TEST(WriteAll, AWriteThatTakesNoByteEndsTheLoopAsADiskFull) {
  TakesNothing host;
  const std::string bytes(100, 'x');
  EXPECT_EQ(writeAll(host, 7, bytes.data(), bytes.size()), ENOSPC);
  EXPECT_EQ(host.writes, 1);
}

// A pipe set non-blocking whose reader is slower than the writer: every byte
// arrives, in order; the writer waits for room instead of failing or
// spinning on EAGAIN. The same for the batch commands' buffered output.
TEST(WriteAll, ANonBlockingPipeThatIsFullIsWaitedFor) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "DescriptorOutput" : "writeAll");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    std::string sent;
    for (int i = 0; sent.size() < (size_t{1} << 20); ++i) sent += std::to_string(i) + ",";
    std::string received;
    std::thread reader([&] {
      char chunk[4096];
      for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        received.append(chunk, static_cast<size_t>(n));
      }
    });
    if (buffered) {
      DescriptorOutput out(fds[1]);
      EXPECT_TRUE(out.write(sent));
      EXPECT_TRUE(out.flush()) << out.problem();
    } else {
      EXPECT_EQ(writeAll(fds[1], sent.data(), sent.size()), 0);
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
  }
}

}  // namespace
}  // namespace dk
