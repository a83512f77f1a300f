#include "index_invariants.h"

#include <algorithm>
#include <memory>
#include <set>

#include "catalog/catalog_record.h"
#include "catalog_invariants.h"
#include "deep_index/diskette_key.h"
#include "platform/host_files.h"
#include "text/cp437.h"
#include "text/text.h"

namespace dk {

namespace {

std::string folded(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// "NAME.EXT" of a file record, as the tree names the entry. A subdirectory's
// record has "..." for its extension and keeps only the base of its name
// (OLD.V1 is "OLD ..."): it is looked for as "NAME/", and the tree's
// directories are known by their base too.
std::string entryNameOf(const CatalogRecord& r) {
  const std::string name = trimRight(r.view(field::fileName));
  const std::string ext = trimRight(r.view(field::fileExt));
  if (ext == "...") return folded(utf8FromCp437(name)) + "/";
  return folded(utf8FromCp437(ext.empty() ? name : name + "." + ext));
}
std::string rootNameOf(const IndexedEntry& e) {
  if ((e.attributes & 0x10) == 0) return folded(e.name);
  return folded(e.name.substr(0, e.name.find('.'))) + "/";
}

// "" when `tree` can be the tree of the diskette of `records` (its file
// records, then its label record): it has the diskette's label, and its root
// an entry of each file record of that label.
std::string mismatch(const std::vector<CatalogRecord>& records, const IndexedDiskette& tree) {
  const std::string label = utf8FromCp437(trimRight(records.back().view(field::volumeLabel)));
  if (tree.label != label) return "its tree is labelled \"" + tree.label + "\"";
  std::set<std::string> root;
  for (const IndexedEntry& e : tree.entries)
    if (e.depth == 0) root.insert(rootNameOf(e));
  // Files left by an erase before another diskette's label record carry
  // their own diskette's label: only the diskette's own are asked for.
  const std::string_view own = records.back().view(field::volumeLabel);
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (records[i].view(field::volumeLabel) == own && !root.count(entryNameOf(records[i])))
      return "its tree's root has no " + entryNameOf(records[i]);
  return "";
}

}  // namespace

size_t IndexPairing::treeCount() const {
  return static_cast<size_t>(
      std::count_if(trees.begin(), trees.end(), [](const auto& t) { return t.has_value(); }));
}

IndexPairing readIndexPairing(const std::string& catalogHostPath) {
  IndexPairing out;
  bool exists = false;
  const std::string bytes = readHostFile(catalogHostPath, &exists);
  // The entries the header counts, as far as the file holds them whole.
  std::vector<CatalogRecord> entries;
  if (bytes.size() >= kRecordLength) {
    CatalogRecord header;
    bytes.copy(header.bytes.data(), kRecordLength, 0);
    const int total = std::max<int>(readHeaderCounts(header).totalCount, 0);
    for (size_t n = 1; n <= static_cast<size_t>(total) && (n + 1) * kRecordLength <= bytes.size(); ++n) {
      CatalogRecord r;
      bytes.copy(r.bytes.data(), kRecordLength, n * kRecordLength);
      entries.push_back(r);
    }
  }
  const std::vector<DisketteKey> keys = disketteKeys(entries);
  std::vector<std::vector<CatalogRecord>> diskettes;
  std::vector<CatalogRecord> pending;
  for (const CatalogRecord& r : entries) {
    if (r.isEndRecord() || diskettes.size() == keys.size()) break;
    pending.push_back(r);
    if (!r.isVolumeLabelRecord()) continue;
    out.labels.push_back(trimRight(r.view(field::volumeLabel)));
    diskettes.push_back(std::move(pending));
    pending.clear();
  }
  out.trees.assign(keys.size(), std::nullopt);

  std::unique_ptr<DeepIndex> index;
  if (Status s = DeepIndex::open(realHostFiles(), catalogHostPath, false, index); !s.isOk()) {
    out.problem = "the deep index does not open: " + s.toString();
    return out;
  }
  if (!index) return out;
  out.indexThere = true;
  if (Status s = index->trees(keys, out.trees); !s.isOk()) {
    out.problem = "the deep index cannot be read: " + s.toString();
    return out;
  }
  for (size_t d = 0; d < out.trees.size(); ++d) {
    if (!out.trees[d]) continue;
    if (std::string why = mismatch(diskettes[d], *out.trees[d]); !why.empty()) {
      out.problem = "diskette " + std::to_string(d + 1) + " (" + out.labels[d] +
                    ") pairs with a tree not its own: " + why;
      return out;
    }
  }
  return out;
}

std::string lostTrees(const IndexPairing& before, const IndexPairing& now) {
  std::set<std::string> had;
  for (size_t d = 0; d < before.trees.size(); ++d)
    if (before.trees[d]) had.insert(before.labels[d]);
  std::string lost;
  for (size_t d = 0; d < now.trees.size(); ++d)
    if (!now.trees[d] && had.count(now.labels[d]))
      lost += (lost.empty() ? "" : ", ") + std::string("diskette ") + std::to_string(d + 1) + " (" +
              now.labels[d] + ")";
  return lost.empty() ? "" : lost + " lost its tree";
}

std::string treePresence(const IndexPairing& pairing) {
  std::string out;
  for (const auto& t : pairing.trees) out += t ? 'T' : '-';
  return out;
}

void checkPairings(const std::string& when, const std::vector<std::string>& paths,
                   const std::vector<IndexPairing>& before, bool toldOfIndex,
                   std::vector<std::string>& failures) {
  for (size_t i = 0; i < paths.size(); ++i) {
    const IndexPairing now = readIndexPairing(paths[i]);
    // "when: DKEEPFIL.ABC: " and what is wrong.
    std::string head = when;
    head.append(": ").append(paths[i].substr(paths[i].rfind('/') + 1)).append(": ");
    if (!now.problem.empty()) failures.push_back(head + now.problem);
    if (toldOfIndex || i >= before.size()) continue;
    if (std::string lost = lostTrees(before[i], now); !lost.empty())
      failures.push_back(head.append(lost).append(" (the run never said so)"));
  }
}

}  // namespace dk
