// Content hashes against independent tools: files that mtools writes into a
// tree (a subdirectory two deep, a long name, a zero-length file), read back
// through their chains, hash as sha1sum, md5sum and rhash hash the same
// bytes (and the bytes mcopy reads back); an image's own hashes too, and
// TeleDisk and CopyQM files that dsktrans makes, and ImageDisk files of our
// builder, hash their sector image as the raw image. Skipped where the
// tools are not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "diskette/disk_medium.h"
#include "diskette/file_contents.h"
#include "diskette/image_hashes.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "peer_test_support.h"

namespace dk::fat {
namespace {

struct HashTools {
  std::string sha1sum = findTool("sha1sum"), md5sum = findTool("md5sum"), rhash = findTool("rhash");
  bool present() const { return !(sha1sum.empty() || md5sum.empty() || rhash.empty()); }

  // The three digests of the host file at `path` as the tools give them.
  struct Hex {
    std::string crc32, md5, sha1;
  };
  Hex of(const std::string& path) const {
    return {firstWordOf({rhash, "--crc32", "--simple", path}), firstWordOf({md5sum, path}),
            firstWordOf({sha1sum, path})};
  }
};

#define REQUIRE_HASH_TOOLS(t) \
  if (!(t).present()) GTEST_SKIP() << "sha1sum, md5sum or rhash not installed"

void expectSame(const hashing::Digests& ours, const HashTools::Hex& theirs) {
  EXPECT_EQ(ours.crc32Hex(), theirs.crc32);
  EXPECT_EQ(ours.md5Hex(), theirs.md5);
  EXPECT_EQ(ours.sha1Hex(), theirs.sha1);
}

struct Opened {
  MediumOpen open;
  Volume volume;
  DirectoryTree tree;
};

Opened openTree(const std::string& path) {
  Opened o;
  o.open = openDiskMedium(path, MediumAccess::Read);
  EXPECT_TRUE(o.open.status.isOk()) << path;
  if (!o.open.medium) return o;
  Medium& m = *o.open.medium;
  VolumeRead v = readVolumeOf(m);
  EXPECT_TRUE(v.status.isOk()) << path;
  o.volume = v.volume;
  o.tree = readDirectoryTree(
      o.volume, [&](uint64_t offset, std::span<uint8_t> out) { return m.read(offset, out).isOk(); });
  EXPECT_TRUE(o.tree.notes.empty()) << path;
  return o;
}

// The diskette the tests share: its image path, and each file's path on the
// diskette (long names, "/"-separated) with the host file of its bytes.
struct MtoolsDiskette {
  std::string image;
  std::vector<std::pair<std::string, std::string>> files;
};

MtoolsDiskette makeDiskette(const std::string& dir) {
  MtoolsDiskette d;
  const std::string mformat = findTool("mformat"), mmd = findTool("mmd"), mcopy = findTool("mcopy");
  d.image = dir + "/hashes.img";
  const struct {
    const char* path;
    size_t size;
  } kFiles[] = {{"DATA.BIN", 100'000},
                {"Long name of a file.txt", 7'777},
                {"EMPTY.TXT", 0},
                {"SUB/ODD.BIN", 511},
                {"SUB/DEEP/NESTED.DAT", 30'001},
                {"SUB/DEEP/ONE.CLU", 512},
                {"SUB/DEEP/big one.dat", 600'000}};
  mustRun({mformat, "-C", "-f", "1440", "-v", "HASHES", "-i", d.image, "::"});
  mustRun({mmd, "-i", d.image, "::SUB", "::SUB/DEEP"});
  uint32_t seed = 1;
  for (const auto& f : kFiles) {
    const std::string host = dir + "/source-" + std::to_string(seed);
    writeFile(host, generatedBytes(f.size, seed++));
    mustRun({mcopy, "-i", d.image, host, std::string("::") + f.path});
    d.files.emplace_back(f.path, host);
  }
  return d;
}

bool mtoolsPresent() {
  return !(findTool("mformat").empty() || findTool("mmd").empty() || findTool("mcopy").empty());
}

TEST(ContentHashPeer, FilesMtoolsWroteHashAsTheToolsHashTheirBytes) {
  const HashTools tools;
  REQUIRE_HASH_TOOLS(tools);
  if (!mtoolsPresent()) GTEST_SKIP() << "mtools not installed";
  const TempDir temp;
  const MtoolsDiskette d = makeDiskette(temp.path());
  Opened o = openTree(d.image);
  ASSERT_TRUE(o.open.medium);
  const std::vector<FileContent> contents = hashTreeFiles(*o.open.medium, o.volume, o.tree);
  size_t matched = 0;
  for (size_t i = 0; i < o.tree.entries.size(); ++i) {
    if (o.tree.entries[i].isDirectory()) continue;
    std::string path = o.tree.longPath(i, [](const TreeEntry& e) { return shortNameText(e.name); });
    for (char& c : path)
      if (c == '\\') c = '/';
    SCOPED_TRACE(path);
    const auto source =
        std::find_if(d.files.begin(), d.files.end(), [&](const auto& f) { return f.first == path; });
    ASSERT_NE(source, d.files.end());
    ASSERT_TRUE(contents[i].digests) << contentBreakText(contents[i].broken);
    expectSame(*contents[i].digests, tools.of(source->second));
    // And the bytes mcopy reads back are those.
    const std::string back = temp.path() + "/back-" + std::to_string(i);
    mustRun({findTool("mcopy"), "-i", d.image, "::" + path, back});
    expectSame(*contents[i].digests, tools.of(back));
    ++matched;
  }
  EXPECT_EQ(matched, d.files.size());

  // The image's own: through its medium, and as the host file.
  const ImageHashes image = rawImageHashes(*o.open.medium);
  ASSERT_TRUE(image.stored);
  EXPECT_FALSE(image.sectors);
  expectSame(*image.stored, tools.of(d.image));
  const HostFileHash file = hashHostFile(d.image);
  ASSERT_TRUE(file.status.isOk());
  EXPECT_EQ(file.digests, *image.stored);
}

TEST(ContentHashPeer, TeleDiskCopyQmAndImageDiskImagesHashTheirSectorsAsTheRawImage) {
  const HashTools tools;
  REQUIRE_HASH_TOOLS(tools);
  if (!mtoolsPresent()) GTEST_SKIP() << "mtools not installed";
  const std::string dsktrans = findTool("dsktrans");
  if (dsktrans.empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) not installed";
  const TempDir temp;
  const MtoolsDiskette d = makeDiskette(temp.path());
  const HashTools::Hex raw = tools.of(d.image);
  Opened rawTree = openTree(d.image);
  ASSERT_TRUE(rawTree.open.medium);
  const std::vector<FileContent> rawFiles = hashTreeFiles(*rawTree.open.medium, rawTree.volume, rawTree.tree);

  const std::string td0 = temp.path() + "/hashes.td0", cqm = temp.path() + "/hashes.cqm",
                    imd = temp.path() + "/hashes.imd";
  mustRun({dsktrans, "-otype", "tele", d.image, td0});
  mustRun({dsktrans, "-otype", "copyqm", d.image, cqm});
  const std::optional<std::vector<uint8_t>> imdBytes = imageDiskTwin(readFile(d.image));
  ASSERT_TRUE(imdBytes);
  writeFile(imd, *imdBytes);
  for (const std::string& path : {td0, cqm, imd}) {
    SCOPED_TRACE(path);
    Opened o = openTree(path);
    ASSERT_TRUE(o.open.medium);
    const std::vector<uint8_t> stored = readFile(path);
    const ImageHashes h = decodedImageHashes(stored, *o.open.medium);
    ASSERT_TRUE(h.stored);
    ASSERT_TRUE(h.sectors);
    EXPECT_FALSE(h.sectorsUnreadableAt);
    expectSame(*h.sectors, raw);
    expectSame(*h.stored, tools.of(path));
    EXPECT_NE(h.stored->sha1, h.sectors->sha1);
    // Its files hash as the raw image's.
    const std::vector<FileContent> files = hashTreeFiles(*o.open.medium, o.volume, o.tree);
    ASSERT_EQ(files.size(), rawFiles.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].digests, rawFiles[i].digests) << i;
  }
}

}  // namespace
}  // namespace dk::fat
