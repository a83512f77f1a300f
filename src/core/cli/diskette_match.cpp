#include "cli/diskette_match.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "cli/cli_text.h"
#include "text/text.h"

namespace dk {

std::string DisketteEntries::label() const {
  return hasLabelRecord() ? records.back().text(field::volumeLabel) : std::string();
}

namespace {

// The file entries key followed by `suffix`, made in the room it takes (a
// diskette of one file, as many are, sorts nothing).
std::string entriesKeyThen(const DisketteEntries& diskette, std::string_view suffix) {
  const size_t count = diskette.fileCount();
  std::string key;
  key.reserve(count * static_cast<size_t>(field::fileIdentity.width) + suffix.size());
  if (count == 1) {
    key += diskette.records[0].view(field::fileIdentity);
  } else {
    std::vector<std::string_view> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) files.push_back(diskette.records[i].view(field::fileIdentity));
    std::sort(files.begin(), files.end());
    for (std::string_view f : files) key += f;
  }
  key += suffix;
  return key;
}

}  // namespace

std::string fileEntriesKey(const DisketteEntries& diskette) { return entriesKeyThen(diskette, {}); }

CatalogDiskettes::CatalogDiskettes(const std::vector<NumberedRecord>& counted) {
  DisketteEntries group;
  for (const NumberedRecord& e : counted) {
    group.records.push_back(e.record);
    if (e.record.isVolumeLabelRecord()) {
      diskettes_.push_back(std::move(group));
      group = DisketteEntries{};
    }
  }
  if (!group.records.empty()) diskettes_.push_back(std::move(group));
  for (const DisketteEntries& d : diskettes_) entries_ += d.records.size();
}

int CatalogDiskettes::lastRecordOf(size_t i) const {
  int n = 1;  // the header
  for (size_t d = 0; d <= i && d < diskettes_.size(); ++d)
    n += static_cast<int>(diskettes_[d].records.size());
  return n;
}

std::vector<CatalogRecord> CatalogDiskettes::allEntries() const {
  std::vector<CatalogRecord> all;
  all.reserve(entries_);
  for (const DisketteEntries& d : diskettes_) all.insert(all.end(), d.records.begin(), d.records.end());
  return all;
}

namespace {

void addTo(std::vector<size_t>& list, size_t i) {
  list.insert(std::lower_bound(list.begin(), list.end(), i), i);
}

void removeFrom(std::unordered_map<std::string, std::vector<size_t>>& index, const std::string& key,
                size_t i) {
  auto it = index.find(key);
  if (it == index.end()) return;
  std::vector<size_t>& list = it->second;
  auto at = std::lower_bound(list.begin(), list.end(), i);
  if (at != list.end() && *at == i) list.erase(at);
  if (list.empty()) index.erase(it);
}

}  // namespace

std::string CatalogDiskettes::keyOf(Key key, const DisketteEntries& d) {
  switch (key) {
    case Key::FilesAndLabel:
      return entriesKeyThen(d, d.hasLabelRecord() ? d.records.back().view(field::volumeLabel) : "");
    case Key::Files:
      return fileEntriesKey(d);
    case Key::Label:
      break;
  }
  return d.label();
}

const CatalogDiskettes::Index& CatalogDiskettes::indexBy(Key key) const {
  std::optional<Index>& index = indexes_[static_cast<size_t>(key)];
  if (!index) {
    index.emplace();
    for (size_t i = 0; i < diskettes_.size(); ++i)
      if (diskettes_[i].hasLabelRecord()) (*index)[keyOf(key, diskettes_[i])].push_back(i);
  }
  return *index;
}

void CatalogDiskettes::index(size_t i) {
  if (!diskettes_[i].hasLabelRecord()) return;
  for (size_t k = 0; k < std::size(indexes_); ++k)
    if (indexes_[k]) addTo((*indexes_[k])[keyOf(static_cast<Key>(k), diskettes_[i])], i);
}

void CatalogDiskettes::unindex(size_t i) {
  if (!diskettes_[i].hasLabelRecord()) return;
  for (size_t k = 0; k < std::size(indexes_); ++k)
    if (indexes_[k]) removeFrom(*indexes_[k], keyOf(static_cast<Key>(k), diskettes_[i]), i);
}

std::optional<size_t> CatalogDiskettes::findSame(const DisketteEntries& read,
                                                 std::string_view ownLabel) const {
  const std::string key = entriesKeyThen(read, ownLabel);
  const Index& index = indexBy(ownLabel.empty() ? Key::Files : Key::FilesAndLabel);
  const auto it = index.find(key);
  if (it == index.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::vector<size_t> CatalogDiskettes::withLabel(std::string_view label) const {
  const Index& index = indexBy(Key::Label);
  const auto it = index.find(std::string(label));
  return it == index.end() ? std::vector<size_t>{} : it->second;
}

void CatalogDiskettes::append(DisketteEntries diskette) {
  entries_ += diskette.records.size();
  diskettes_.push_back(std::move(diskette));
  index(diskettes_.size() - 1);
}

void CatalogDiskettes::replace(size_t i, DisketteEntries diskette) {
  unindex(i);
  entries_ = entries_ - diskettes_[i].records.size() + diskette.records.size();
  diskettes_[i] = std::move(diskette);
  index(i);
}

namespace {

// The catalogued file records by name and extension, each name's records in order.
std::map<std::string, std::vector<size_t>> filesByName(const DisketteEntries& d) {
  std::map<std::string, std::vector<size_t>> byName;
  for (size_t i = 0; i < d.fileCount(); ++i) byName[d.records[i].text(field::entryName)].push_back(i);
  for (auto& [name, list] : byName) std::reverse(list.begin(), list.end());  // taken from the back
  return byName;
}

// Pairs each file of `read` with the catalogued record of the same name and
// extension (the first one not yet taken); `pairs[i]` for read's file i, or
// npos. `taken` marks the catalogued records paired.
std::vector<size_t> pairFiles(const DisketteEntries& catalogued, const DisketteEntries& read,
                              std::vector<bool>& taken) {
  std::map<std::string, std::vector<size_t>> byName = filesByName(catalogued);
  std::vector<size_t> pairs(read.fileCount(), std::string::npos);
  taken.assign(catalogued.fileCount(), false);
  for (size_t i = 0; i < read.fileCount(); ++i) {
    auto it = byName.find(read.records[i].text(field::entryName));
    if (it == byName.end() || it->second.empty()) continue;
    pairs[i] = it->second.back();
    taken[pairs[i]] = true;
    it->second.pop_back();
  }
  return pairs;
}

void keepUserFields(CatalogRecord& now, const CatalogRecord& before) {
  now.bytes[field::markFlag.offset] = before.bytes[field::markFlag.offset];
  now.setLeft(field::annotation, before.view(field::annotation));
}

}  // namespace

DisketteChanges compareFiles(const DisketteEntries& catalogued, const DisketteEntries& read) {
  DisketteChanges changes;
  std::vector<bool> taken;
  const std::vector<size_t> pairs = pairFiles(catalogued, read, taken);
  for (size_t i = 0; i < read.fileCount(); ++i) {
    const CatalogRecord& now = read.records[i];
    if (pairs[i] == std::string::npos) {
      changes.added.push_back(now);
      continue;
    }
    const CatalogRecord& before = catalogued.records[pairs[i]];
    if (before.view(field::fileIdentity) == now.view(field::fileIdentity))
      ++changes.unchanged;
    else
      changes.changed.push_back({before, now});
  }
  for (size_t i = 0; i < catalogued.fileCount(); ++i)
    if (!taken[i]) changes.removed.push_back(catalogued.records[i]);
  return changes;
}

DisketteEntries updatedEntries(const DisketteEntries& catalogued, const DisketteEntries& read) {
  DisketteEntries updated = read;
  std::vector<bool> taken;
  const std::vector<size_t> pairs = pairFiles(catalogued, read, taken);
  for (size_t i = 0; i < read.fileCount(); ++i)
    if (pairs[i] != std::string::npos) keepUserFields(updated.records[i], catalogued.records[pairs[i]]);
  if (updated.hasLabelRecord() && catalogued.hasLabelRecord())
    keepUserFields(updated.records.back(), catalogued.records.back());
  return updated;
}

std::string shownLabel(std::string_view label) {
  const std::string trimmed = trimRight(label);
  return trimmed.empty() ? "(no label)" : utf8FromCp437(trimmed);
}

std::string shownFileName(const CatalogRecord& file) {
  const std::string name = utf8FromCp437(trimRight(file.view(field::fileName)));
  const std::string ext = trimRight(file.view(field::fileExt));
  if (ext == "...") return name + " (directory)";
  return ext.empty() ? name : name + "." + utf8FromCp437(ext);
}

}  // namespace dk
