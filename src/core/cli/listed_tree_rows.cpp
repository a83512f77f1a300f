/*
 * Merges the tree entries that have no catalog record into a listing of the records. The
 * constructor splits the records into diskettes and files each such entry beside a record's number
 * or, in file-name order, in one sorted list. The caller then passes the records to rowsOf in
 * listing order, because next_ only moves forwards through the sorted list, and calls rest once at
 * the end for what is left.
 */
#include "cli/listed_tree_rows.h"

#include <algorithm>
#include <span>

#include "cli/cli_text.h"
#include "text/text.h"

namespace dk {

ListedTreeRows::ListedTreeRows(const std::vector<NumberedRecord>& entries,
                               const std::vector<std::optional<IndexedDiskette>>& trees, SortOrder order)
    : order_(order) {
  size_t first = 0, diskette = 0;
  auto add = [&](std::span<const NumberedRecord> group, const NumberedRecord* label,
                 const IndexedDiskette* tree) {
    std::vector<CatalogEntry> pending;
    int last = 0;
    forEachDisketteEntry(group, label, tree, diskette, [&](const CatalogEntry& e) {
      if (e.record == nullptr && order_ == SortOrder::FilenameOrder) {
        sorted_.push_back({keyOf(e, label), e});
      } else if (e.record == nullptr) {
        (last == 0 ? pending : at(last).after).push_back(e);
      } else {
        last = e.record->number;
        at(last).joined = e;
        // Only a diskette's first record can find entries pending: once last is set, tree entries
        // go after the record they follow.
        if (!pending.empty()) at(last).before = std::move(pending);
        pending.clear();
      }
    });
  };
  // A volume-label record closes its diskette: with labels at indexes 3 and 7 the groups are 0 to
  // 2 and 4 to 6.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].record.isVolumeLabelRecord()) continue;
    add(std::span(entries).subspan(first, i - first), &entries[i],
        diskette < trees.size() && trees[diskette] ? &*trees[diskette] : nullptr);
    first = i + 1;
    ++diskette;
  }
  if (first < entries.size()) add(std::span(entries).subspan(first), nullptr, nullptr);
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
}

void ListedTreeRows::rowsOf(int number, const CatalogRecord& listed, const Write& write) {
  const SortKey key = sortKeyOf(listed, order_);
  // Strictly less, so a tree entry whose key equals the record's comes after it. In label order
  // sorted_ is empty and nothing is written here.
  for (; next_ < sorted_.size() && sorted_[next_].key < key; ++next_) write(sorted_[next_].entry);
  if (number < 1 || static_cast<size_t>(number) >= rows_.size() ||
      !rows_[static_cast<size_t>(number)].joined) {
    // This lives only until the return, so write must not keep the pointer to it.
    const NumberedRecord alone{number, listed};
    CatalogEntry e;
    e.record = &alone;
    write(e);
    return;
  }
  Rows& r = rows_[static_cast<size_t>(number)];
  r.listed = true;
  for (const CatalogEntry& e : r.before) write(e);
  write(*r.joined);
  for (const CatalogEntry& e : r.after) write(e);
}

void ListedTreeRows::rest(const Write& write) {
  for (; next_ < sorted_.size(); ++next_) write(sorted_[next_].entry);
  for (Rows& r : rows_) {
    // The joined record itself is not written, as the listing chose not to show it.
    if (r.listed) continue;
    for (const CatalogEntry& e : r.before) write(e);
    for (const CatalogEntry& e : r.after) write(e);
  }
}

ListedTreeRows::Rows& ListedTreeRows::at(int number) {
  // Growing the vector invalidates references returned earlier, so none may be held across a call
  // with a higher number.
  if (rows_.size() <= static_cast<size_t>(number)) rows_.resize(static_cast<size_t>(number) + 1);
  return rows_[static_cast<size_t>(number)];
}

// The sort key a record of the entry would have: its name and extension in
// the PC's characters, and its diskette's label as catalogued.
SortKey ListedTreeRows::keyOf(const CatalogEntry& e, const NumberedRecord* label) const {
  const std::string& name = e.inTree->entry.name;
  const size_t dot = name.find('.');
  std::string base, ext;
  if (!cp437FromUtf8(name.substr(0, dot), base)) base = "?";
  if (dot != std::string::npos && !cp437FromUtf8(name.substr(dot + 1), ext)) ext = "?";
  const std::string_view labelBytes =
      label != nullptr ? label->record.view(field::volumeLabel) : std::string_view();
  return sortKeyOf(fileRecord(fitLeft(base, 8), fitLeft(ext, 3), 0, 0, 0, labelBytes), order_);
}

}  // namespace dk
