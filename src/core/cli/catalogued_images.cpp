#include "cli/catalogued_images.h"

#include "deep_index/catalog_index.h"
#include "text/cp437.h"
#include "text/text.h"

namespace dk {

namespace {

ImageForm formOf(const hashing::Digests& d) {
  return ImageForm{d.size, ContentHashes{d.crc32, d.md5, d.sha1}};
}

}  // namespace

std::string lastNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status cataloguedDiskettes(const Catalog& catalog, DosFiles& files,
                           const std::vector<NumberedRecord>& entries, std::vector<CataloguedDiskette>& out) {
  out.clear();
  // A diskette is its files and the volume-label record after them, up to an end record, as the
  // index's keys count them.
  for (const NumberedRecord& e : entries) {
    if (e.record.isEndRecord()) break;
    if (!e.record.isVolumeLabelRecord()) continue;
    CataloguedDiskette& d = out.emplace_back();
    d.labelRecord = e.number;
    d.label = utf8FromCp437(trimRight(e.record.view(field::volumeLabel)));
  }
  std::vector<DisketteKey> keys;
  std::vector<std::optional<IndexedDiskette>> trees;
  if (Status s = catalogTrees(catalog, files, keys, trees, false); !s.isOk()) return s;
  for (size_t i = 0; i < out.size() && i < trees.size(); ++i) {
    if (!trees[i]) continue;
    const IndexedDiskette& t = *trees[i];
    CataloguedDiskette& d = out[i];
    d.imageName = lastNameOf(t.sourceMember.empty() ? t.sourcePath : t.sourceMember);
    d.stored = t.imageDigests;
    d.sectors = t.sectorDigests;
    if (!t.hashed)
      d.digests = ImageDigests::NotHashed;
    else if (!d.stored && !d.sectors)
      d.digests = ImageDigests::Unreadable;
    else
      d.digests = ImageDigests::Known;
  }
  return Status::ok();
}

CataloguedImage matcherImageOf(const CataloguedDiskette& diskette) {
  CataloguedImage image;
  if (diskette.stored) image.stored = formOf(*diskette.stored);
  if (diskette.sectors) image.decoded = formOf(*diskette.sectors);
  return image;
}

}  // namespace dk
