// Any bytes as a raw diskette, through the tree walk and then the file
// contents. Following the files' chains must not crash, hang, or read outside
// the medium; every file must come back hashed at exactly its size or
// unreadable with a reason, and a directory with neither.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "diskette/directory_tree.h"
#include "diskette/file_contents.h"

namespace {

using namespace dk::fat;

// The medium of the bytes, aborting on any read outside them.
class CheckedMedium : public Medium {
 public:
  explicit CheckedMedium(std::span<const uint8_t> bytes) : inner_(bytes) {}
  uint64_t size() const override { return inner_.size(); }
  dk::Status read(uint64_t offset, std::span<uint8_t> out) override {
    if (!insideMedium(offset, out.size(), inner_.size())) std::abort();
    return inner_.read(offset, out);
  }

 private:
  MemoryMedium inner_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckedMedium medium(std::span<const uint8_t>(data, size));
  Volume volume;
  if (!readVolume(medium, volume).isOk()) return 0;
  const ReadAt read = [&](uint64_t offset, std::span<uint8_t> out) {
    return medium.read(offset, out).isOk();
  };
  const DirectoryTree tree = readDirectoryTree(volume, read, TreeLimits{8, 4096});
  const std::vector<FileContent> contents = hashTreeFiles(medium, volume, tree);
  if (contents.size() != tree.entries.size()) std::abort();
  for (size_t i = 0; i < contents.size(); ++i) {
    const TreeEntry& e = tree.entries[i];
    const FileContent& c = contents[i];
    if (e.isDirectory()) {
      if (c.digests || c.unreadable()) std::abort();
    } else if (c.digests.has_value() == c.unreadable() || (c.digests && c.digests->size != e.size)) {
      std::abort();  // a file is hashed or unreadable, never both nor neither, and hashed whole
    }
  }
  return 0;
}
