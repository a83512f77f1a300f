#include "cli/image_pile.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

void touch(const std::string& path) { std::ofstream(path) << "x"; }

// "00042xxx...x.img", 199 characters: names that sort as their numbers do,
// long enough that a few thousand of them take more than the walk holds at
// a time.
std::string numbered(size_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05zu", n);
  return digits + std::string(190, 'x') + ".img";
}
// The same with its sixth character made greater: after it, before the next.
std::string rightAfter(size_t n) { return numbered(n).replace(5, 1, "y"); }
// The most of them one listing holds: a folder of more is listed again.
constexpr size_t kAtOnce = 2 * kPileNameBytesAtOnce / 200;

struct Walked {
  std::vector<std::string> files;
  std::vector<std::string> problems;
};

Walked walkAll(const ImagePile& pile, const std::function<void(const std::string&)>& onEach = {}) {
  Walked w;
  EXPECT_TRUE(pile.walk(
      [&](const std::string& path) {
        w.files.push_back(path);
        if (onEach) onEach(path);
        return true;
      },
      [&](const std::string& line) { w.problems.push_back(line); }));
  return w;
}

// Files as given, folders as their image files in byte order of the names
// (hidden files, other names, folders and links to folders left out, a link
// to an image taken), a drive letter as its drive's path, the arguments in
// their order; the count is what the walk hands over.
TEST(ImagePile, FilesInTheOrderGivenAndEachFolderInNameOrder) {
  TempDir dir;
  const std::string a = dir.path() + "/a", b = dir.path() + "/b";
  fs::create_directories(a + "/sub.img");
  fs::create_directories(b);
  for (const char* name : {"b.img", "B.IMA", "a.zip", ".hidden.img", "notes.txt", "a-10.dsk", "a-9.dsk"})
    touch(a + "/" + name);
  touch(b + "/only.td0");
  fs::create_symlink(a + "/b.img", b + "/link.img");
  fs::create_symlink(a + "/sub.img", b + "/folder.img");
  fs::create_symlink(a + "/gone.img", b + "/dangling.img");
  DriveMap drives;
  drives.paths[0] = b;
  std::vector<std::string> problems;
  const ImagePile pile({dir.path() + "/loose.img", a, "a:", a + "/"}, drives, realHostFiles(), problems);
  const std::vector<std::string> inA = {"B.IMA", "a-10.dsk", "a-9.dsk", "a.zip", "b.img"};
  std::vector<std::string> expected = {dir.path() + "/loose.img"};
  for (const std::string& n : inA) expected.emplace_back(a + "/").append(n);
  expected.push_back(b + "/link.img");
  expected.push_back(b + "/only.td0");
  for (const std::string& n : inA) expected.emplace_back(a + "/").append(n);
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(pile.counted(), expected.size());
  const Walked w = walkAll(pile);
  EXPECT_EQ(w.files, expected);
  EXPECT_EQ(w.problems, std::vector<std::string>{});
}

// A folder of many more names than the walk holds at a time: every one,
// once, in order; and `each` saying false stops the walk there.
TEST(ImagePile, AFolderOfMoreNamesThanHeldAtOnceIsWalkedWhole) {
  TempDir dir;
  const size_t n = 3 * kAtOnce + 7;
  for (size_t i = n; i-- > 0;) touch(dir.path() + "/" + numbered(i));
  std::vector<std::string> problems;
  const ImagePile pile({dir.path()}, DriveMap{}, realHostFiles(), problems);
  EXPECT_EQ(pile.counted(), n);
  const Walked w = walkAll(pile);
  ASSERT_EQ(w.files.size(), n);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(w.files[i], dir.path() + "/" + numbered(i));
  size_t seen = 0;
  EXPECT_FALSE(
      pile.walk([&](const std::string&) { return ++seen < kAtOnce + 3; }, [](const std::string&) {}));
  EXPECT_EQ(seen, kAtOnce + 3);
}

// A folder without images, or that cannot be listed, is told by the count
// in the system's words and passed over by the walk (told once); one that
// could be listed for the count but not when it is reached is told then, in
// its place, and the files after it are still handed over.
TEST(ImagePile, FoldersWithoutImagesOrThatCannotBeReadAreToldOnce) {
  TempDir dir;
  for (const char* f : {"/empty", "/locked", "/later", "/good"}) fs::create_directories(dir.path() + f);
  touch(dir.path() + "/empty/readme.txt");
  touch(dir.path() + "/later/x.img");
  touch(dir.path() + "/good/y.img");
  FaultyHostFiles host;
  std::map<std::string, int> lists;  // of each folder
  host.setRule([&](const HostCall& call) {
    if (call.op != HostOp::List) return HostFault::none();
    const int nth = ++lists[fs::path(call.path).filename().string()];
    if (call.path.ends_with("/locked")) return HostFault::fail(EACCES);
    if (call.path.ends_with("/later") && nth > 1) return HostFault::fail(EIO);
    return HostFault::none();
  });
  std::vector<std::string> problems;
  const std::string& p = dir.path();
  const ImagePile pile({p + "/empty", p + "/locked", p + "/later", p + "/good"}, DriveMap{}, host, problems);
  EXPECT_EQ(problems, (std::vector<std::string>{p + "/empty: no diskette images in this folder",
                                                p + "/locked: cannot be read (Permission denied)"}));
  EXPECT_EQ(pile.counted(), 2u);
  std::vector<std::string> order;  // files and problems as they came
  EXPECT_TRUE(pile.walk(
      [&](const std::string& path) {
        order.push_back(path);
        return true;
      },
      [&](const std::string& line) { order.push_back(line); }));
  EXPECT_EQ(order,
            (std::vector<std::string>{p + "/later: cannot be read (Input/output error)", p + "/good/y.img"}));
  EXPECT_EQ(lists, (std::map<std::string, int>{{"empty", 1}, {"locked", 1}, {"later", 2}, {"good", 2}}));
}

// What the walk hands over is what each folder holds when it is listed:
// here, a folder of three listings' worth changed while its first names
// are read. A file added after the name reached is read, one added before
// it is not, one removed before it is reached is not, and none is handed
// over twice; the count stays what it was.
TEST(ImagePile, AFolderChangedWhileItIsWalkedGivesWhatItHoldsThen) {
  TempDir dir;
  const std::string f = dir.path() + "/pile";
  fs::create_directories(f);
  const size_t n = 3 * kAtOnce + 10;
  for (size_t i = 0; i < n; ++i) touch(f + "/" + numbered(i));
  std::vector<std::string> problems;
  const ImagePile pile({f}, DriveMap{}, realHostFiles(), problems);
  ASSERT_EQ(pile.counted(), n);
  const std::string removed = numbered(kAtOnce + 100);
  const size_t among = kAtOnce + 500;  // past the first listing
  const Walked w = walkAll(pile, [&](const std::string& path) {
    if (path != f + "/" + numbered(0)) return;
    touch(f + "/" + rightAfter(1));      // before names yet to come, in the listing already taken
    touch(f + "/" + rightAfter(among));  // among names yet to be listed
    touch(f + "/" + numbered(99999));    // after them all
    fs::remove(f + "/" + removed);
  });
  std::vector<std::string> expected;
  for (size_t i = 0; i < n; ++i) {
    if (numbered(i) != removed) expected.push_back(f + "/" + numbered(i));
    if (i == among) expected.push_back(f + "/" + rightAfter(among));
  }
  expected.push_back(f + "/" + numbered(99999));
  EXPECT_EQ(w.files, expected);
  EXPECT_EQ(pile.counted(), n);
}

}  // namespace
}  // namespace dk
