// The tree walk against mtools: a diskette that mformat, mmd, mcopy (with
// long names) and mdel make is read as `mdir -/` lists it, every path with
// its long name and every file with its size; and as fatcat lists it, every
// long name with its 8.3 name and first cluster. Skipped where mtools (or
// fatcat) is not installed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "diskette/directory_tree.h"
#include "fixture_support.h"
#include "peer_test_support.h"
#include "test_machine.h"

namespace dk::fat {
namespace {

struct Mtools {
  std::string mformat = findTool("mformat"), mcopy = findTool("mcopy"), mmd = findTool("mmd"),
              mdel = findTool("mdel"), mdir = findTool("mdir"), mattrib = findTool("mattrib");
  bool present() const {
    return !(mformat.empty() || mcopy.empty() || mmd.empty() || mdel.empty() || mdir.empty() ||
             mattrib.empty());
  }
};

// Every entry `mdir -/ -a` lists: "/" + long path (directories ending in "/")
// with its size (-1 for a directory), from the listing's "Directory for"
// blocks of fixed 8.3 columns and the long name after the time.
std::map<std::string, long> mdirTree(const std::string& output) {
  std::map<std::string, long> out;
  std::istringstream in(output);
  std::string dir;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Directory for ::", 0) == 0) {
      dir = line.substr(16);
      if (dir.back() != '/') dir += '/';
      continue;
    }
    if (dir.empty() || line.size() < 24 || line[0] == ' ') continue;
    std::istringstream fields(line.substr(12));
    std::string size, date, time;
    if (!(fields >> size >> date >> time) || date.size() != 10 || date[4] != '-') continue;
    std::string name = line.substr(0, 8), ext = line.substr(9, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    if (name == "." || name == "..") continue;
    std::string longName;
    std::getline(fields, longName);
    longName.erase(0, longName.find_first_not_of(' ') == std::string::npos ? longName.size()
                                                                           : longName.find_first_not_of(' '));
    while (!longName.empty() && longName.back() == ' ') longName.pop_back();
    if (longName.empty()) {
      longName = name;
      if (!ext.empty()) longName.append(".").append(ext);
    }
    const bool isDir = size == "<DIR>";
    out[dir + longName + (isDir ? "/" : "")] = isDir ? -1 : std::stol(size);
  }
  return out;
}

TEST(DirectoryTreePeer, ATreeMtoolsMadeIsReadAsMdirListsIt) {
  const Mtools t;
  if (!t.present()) GTEST_SKIP() << "mtools not installed";
  const TempDir temp;
  const std::string& dir = temp.path();
  const std::string img = dir + "/tree.img";
  const std::string small = dir + "/small.txt", big = dir + "/big.dat";
  writeFile(small, std::vector<uint8_t>(812, 'a'));
  writeFile(big, std::vector<uint8_t>(1'200'000, 'b'));
  mustRun({t.mformat, "-C", "-f", "1440", "-v", "TREE", "-i", img, "::"});
  mustRun({t.mmd, "-i", img, "::SAVES", "::My Letters", "::My Letters/Old ones", "::GAMES"});
  mustRun({t.mcopy, "-i", img, small, "::SAVES/SLOT1.DAT"});
  mustRun({t.mcopy, "-i", img, small, "::My Letters/letter to grandma.txt"});
  mustRun({t.mcopy, "-i", img, small, "::My Letters/Old ones/a very long name indeed, 1994.txt"});
  mustRun({t.mcopy, "-i", img, big, "::GAMES/BIG.DAT"});
  mustRun({t.mcopy, "-i", img, small, "::GAMES/gone soon.txt"});
  mustRun({t.mcopy, "-i", img, small, "::Read Me First.txt"});
  mustRun({t.mdel, "-i", img, "::GAMES/gone soon.txt"});
  mustRun({t.mattrib, "-i", img, "+h", "+s", "::SAVES/SLOT1.DAT"});
  const ToolRun listed = runTool({t.mdir, "-/", "-a", "-i", img, "::"});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  const std::map<std::string, long> want = mdirTree(listed.output);
  ASSERT_EQ(want.size(), 9u) << listed.output;

  const std::vector<uint8_t> bytes = readFile(img);
  MemoryMedium medium(bytes);
  Volume volume;
  const Status read = readVolume(medium, volume);
  ASSERT_TRUE(read.isOk()) << read.toString();
  TreeLimits withFree;
  withFree.freeSpace = true;
  const DirectoryTree tree = readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); },
      withFree);
  EXPECT_TRUE(tree.notes.empty());
  std::map<std::string, long> got;
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    std::string path = tree.longPath(i, [](const TreeEntry& e) { return shortNameText(e.name); });
    for (char& c : path)
      if (c == '\\') c = '/';
    const TreeEntry& e = tree.entries[i];
    got["/" + path + (e.isDirectory() ? "/" : "")] = e.isDirectory() ? -1 : static_cast<long>(e.size);
  }
  EXPECT_EQ(got, want) << listed.output;

  // Free space and the serial number as mdir gives them ("1 454 592 bytes free", "... is 546B-EF9A").
  std::string freeText, serialText;
  std::istringstream in(listed.output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("bytes free") != std::string::npos)
      for (char c : line)
        if (c >= '0' && c <= '9') freeText += c;
    if (const size_t at = line.find("Serial Number is "); at != std::string::npos)
      serialText = line.substr(at + 17, 9);
  }
  ASSERT_TRUE(tree.freeBytes);
  EXPECT_EQ(std::to_string(*tree.freeBytes), freeText);
  const DisketteFacts facts = disketteFacts(volume);
  ASSERT_TRUE(facts.serial);
  char serial[10];
  std::snprintf(serial, sizeof serial, "%04X-%04X", *facts.serial >> 16, *facts.serial & 0xFFFF);
  EXPECT_EQ(serial, serialText);
  EXPECT_EQ(facts.form, "1.44M");
}

// One entry as the fatcat test compares it: "NAME|SHORT|CLUSTER|SIZE".
std::string fatcatRow(const std::string& name, const std::string& shortName, long cluster, long size) {
  std::string row = name;
  row.append("|").append(shortName).append("|").append(std::to_string(cluster)).append("|");
  row.append(std::to_string(size));
  return row;
}

// What `fatcat IMAGE -l DIR` lists of one directory, "." and ".." left out:
// each entry as "NAME|SHORT|CLUSTER|SIZE" (SIZE -1 for a directory; SHORT as
// fatcat shows it, the name itself where it shows none). A line reads
// "f 2/1/2027 04:52:58  letter to grandma.txt (LETTER~1.TXT)   c=4 s=6 (6B)".
std::vector<std::string> fatcatListing(const std::string& output, std::vector<std::string>& directories) {
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 4 || (line[0] != 'f' && line[0] != 'd') || line[1] != ' ') continue;
    const bool isDir = line[0] == 'd';
    const size_t start = line.find("  ");
    const size_t cAt = line.rfind(" c=");
    if (start == std::string::npos || cAt == std::string::npos || cAt < start) continue;
    std::string names = line.substr(start + 2, cAt - start - 2);
    while (!names.empty() && names.back() == ' ') names.pop_back();
    std::string name = names, shortName;
    if (names.back() == ')') {
      const size_t open = names.rfind(" (");
      name = names.substr(0, open);
      shortName = names.substr(open + 2, names.size() - open - 3);
    }
    if (isDir && !name.empty() && name.back() == '/') name.pop_back();
    if (shortName.empty()) shortName = name;
    if (name == "." || name == "..") continue;
    std::istringstream rest(line.substr(cAt + 3));
    long cluster = 0;
    rest >> cluster;
    long size = -1;
    if (const size_t sAt = line.find(" s=", cAt); !isDir && sAt != std::string::npos)
      size = std::stol(line.substr(sAt + 3));
    out.push_back(fatcatRow(name, shortName, cluster, size));
    if (isDir) directories.push_back(name);
  }
  return out;
}

TEST(DirectoryTreePeer, LongNamesAreReadAsFatcatListsThem) {
  const Mtools t;
  const std::string fatcat = findTool("fatcat");
  if (!t.present()) GTEST_SKIP() << "mtools not installed";
  if (fatcat.empty()) GTEST_SKIP() << "fatcat not installed";
  const TempDir temp;
  const std::string& dir = temp.path();
  const std::string img = dir + "/names.img", small = dir + "/small.txt";
  writeFile(small, std::vector<uint8_t>(3'000, 'c'));
  mustRun({t.mformat, "-C", "-f", "720", "-v", "NAMES", "-i", img, "::"});
  mustRun({t.mmd, "-i", img, "::My Letters", "::My Letters/Written in 1994", "::UPPER"});
  for (const char* name :
       {"::My Letters/letter to grandma.txt", "::My Letters/Written in 1994/a rather long name, 26 chars.doc",
        "::My Letters/Written in 1994/second.doc", "::UPPER/PLAIN.TXT", "::mixed Case.Txt", "::a.b.c.d",
        "::  leading blanks.txt"})
    mustRun({t.mcopy, "-i", img, small, name});

  const std::vector<uint8_t> bytes = readFile(img);
  MemoryMedium medium(bytes);
  Volume volume;
  ASSERT_TRUE(readVolume(medium, volume).isOk());
  const DirectoryTree tree = readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  EXPECT_TRUE(tree.notes.empty());

  // fatcat's listing of every directory below the root. (Its listing of a
  // FAT12 or FAT16 root goes on past the root's last entry into the first
  // data cluster, so the root's names are held to mdir's in the test above,
  // and here only its directories are followed.)
  std::map<std::string, std::vector<std::string>> want;
  std::vector<std::string> pending;
  for (const TreeEntry& e : tree.entries)
    if (e.parent < 0 && e.isDirectory())
      pending.push_back("/" + (e.longName.empty() ? shortNameText(e.name) : e.longName));
  while (!pending.empty()) {
    const std::string at = pending.back();
    pending.pop_back();
    const ToolRun listed = runTool({fatcat, img, "-l", at});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<std::string> below;
    want[at] = fatcatListing(listed.output, below);
    for (const std::string& d : below) pending.push_back(std::string(at).append("/").append(d));
  }
  std::map<std::string, std::vector<std::string>> got;
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const TreeEntry& e = tree.entries[i];
    const std::string shortName = shortNameText(e.name);
    const std::string name = e.longName.empty() ? shortName : e.longName;
    std::string path = "/" + tree.longPath(i, [](const TreeEntry& x) { return shortNameText(x.name); });
    for (char& c : path)
      if (c == '\\') c = '/';
    if (e.isDirectory()) got[path];
    if (e.parent < 0) continue;
    got[path.substr(0, path.size() - name.size() - 1)].push_back(
        fatcatRow(name, shortName, e.cluster, e.isDirectory() ? -1L : static_cast<long>(e.size)));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(want.size(), 3u) << "three directories";
}

}  // namespace
}  // namespace dk::fat
