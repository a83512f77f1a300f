/*
 * Turns catalog records and deep index tree entries into the field rows and text lines that the
 * batch commands write. For one diskette, forEachDisketteEntry pairs root entries of the tree with
 * their records, visits them in a merged order and ends with the label record. catalogEntryRow
 * then picks recordRow or treeRow for what was visited. Both build the same columns in the same
 * order, so a column added to one must be added to the other and, where it follows the record's
 * own fields, to foundColumns.
 */
#include "cli/found_rows.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli_text.h"
#include "deep_index/indexed_tree.h"
#include "text/text.h"

namespace dk {

namespace {

// The directory bit of a FAT attribute byte.
constexpr uint8_t kDirectory = 0x10;

// A size of six digits may be one cut to its last six (1,400,000 is kept as 400000).
bool sizeTextExact(const CatalogRecord& r) { return r.view(field::sizeText)[0] == ' '; }

// The six digits a record keeps, as a number.
uint64_t recordSize(const CatalogRecord& r) {
  // Blanks are skipped, so " 25307" gives 25307 and a blank field gives 0.
  uint64_t size = 0;
  for (char c : r.view(field::sizeText))
    if (c >= '0' && c <= '9') size = size * 10 + static_cast<uint64_t>(c - '0');
  return size;
}

// Replaces the text and leaves the field's flags alone. A name that is not in the row changes
// nothing, so the column has to be there already.
void setField(std::vector<FieldValue>& fields, const std::string& name, const std::string& text) {
  for (FieldValue& f : fields)
    if (f.name == name) f.text = text;
}

// An empty text becomes null in JSON, which keeps an unknown value apart from one that is known to
// be blank.
FieldValue textOrNull(const std::string& name, const std::string& text) {
  return {name, text, false, false, true};
}

// crc32, md5 and sha1 of an entry: lowercase hex where known, null otherwise.
void addDigests(std::vector<FieldValue>& fields, const std::optional<hashing::Digests>& d) {
  fields.push_back(textOrNull("crc32", d ? d->crc32Hex() : ""));
  fields.push_back(textOrNull("md5", d ? d->md5Hex() : ""));
  fields.push_back(textOrNull("sha1", d ? d->sha1Hex() : ""));
}

void addImageDigests(std::vector<FieldValue>& fields, const std::string& prefix,
                     const std::optional<hashing::Digests>& d) {
  fields.push_back({prefix + "_size", d ? std::to_string(d->size) : "", true});
  fields.push_back(textOrNull(prefix + "_crc32", d ? d->crc32Hex() : ""));
  fields.push_back(textOrNull(prefix + "_md5", d ? d->md5Hex() : ""));
  fields.push_back(textOrNull(prefix + "_sha1", d ? d->sha1Hex() : ""));
}

// Where and how a diskette was read, and its image's digests (all null without a tree).
void addDiskette(std::vector<FieldValue>& fields, const IndexedDiskette* d) {
  // Both helpers push their field even when there is no tree, so the names and their order do not
  // depend on `d`.
  auto text = [&](const char* name, const std::string& value) { fields.push_back(textOrNull(name, value)); };
  auto flag = [&](const char* name, bool value) {
    // Without a tree the answer is unknown, so the text is empty and not "false".
    fields.push_back({name, d == nullptr ? "" : value ? "true" : "false", false, true, true});
  };
  text("source", d ? d->sourcePath : "");
  text("member", d ? d->sourceMember : "");
  text("form", d ? d->form : "");
  text("serial", d && d->serial ? volumeSerialText(*d->serial) : "");
  fields.push_back({"free_bytes", d ? std::to_string(d->freeBytes) : "", true});
  flag("bootable", d && d->bootable);
  text("read_at", d ? d->readAt : "");
  text("notes", d ? d->notes : "");
  flag("hashed", d && d->hashed);
  addImageDigests(fields, "image", d ? d->imageDigests : std::nullopt);
  addImageDigests(fields, "sectors", d ? d->sectorDigests : std::nullopt);
}

}  // namespace

std::string volumeSerialText(uint32_t serial) {
  char out[16];
  // Both halves are padded with zeros: 0x0A1B0002 gives "0A1B-0002". The nine characters and the
  // terminator fit in `out`.
  std::snprintf(out, sizeof out, "%04X-%04X", serial >> 16, serial & 0xFFFF);
  return out;
}

std::vector<std::string> foundColumns() {
  return {"path", "long_path", "attributes", "size_exact", "crc32", "md5", "sha1"};
}

std::vector<std::string> disketteColumns() {
  std::vector<FieldValue> fields;
  // The names are taken from a row built without a tree, so they follow addDiskette when its
  // fields change.
  addDiskette(fields, nullptr);
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const FieldValue& f : fields) names.push_back(f.name);
  return names;
}

std::string shortNameOfRecord(const CatalogRecord& r) {
  std::string room;
  // The view points into the local `room`, so it has to be copied before returning.
  return std::string(shortNameOfRecord(r, room));
}

// The result is valid until `room` is next changed or destroyed.
std::string_view shortNameOfRecord(const CatalogRecord& r, std::string& room) {
  auto trimmed = [](std::string_view v) {
    const size_t last = v.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
  };
  const std::string_view name = trimmed(r.view(field::fileName));
  const std::string_view ext = trimmed(r.view(field::fileExt));
  room.assign(name);
  if (!ext.empty() && ext != "...") room.append(".").append(ext);
  // Plain ASCII names skip the conversion. The first byte above 0x7F converts the whole name at
  // once, and the loop must end there because `room` has been replaced under it.
  for (char c : room)
    if (static_cast<unsigned char>(c) >= 0x80) {
      room = utf8FromCp437(room);  // a letter of the PC's own set
      break;
    }
  return room;
}

bool recordIsEntry(const CatalogRecord& r, const IndexedEntry& e) {
  if ((e.attributes & kDirectory) == 0 || r.view(field::fileExt) != "...")
    return shortNameOfRecord(r) == e.name;
  // "..." has taken the place of the directory's real extension, so just the part before the dot
  // can be compared: a record SRC with "..." matches the directory SRC.OLD.
  return utf8FromCp437(trimRight(r.view(field::fileName))) == e.name.substr(0, e.name.find('.'));
}

const NumberedRecord* rootRecordOf(std::span<const NumberedRecord> group, const IndexedEntry& e) {
  // Records describe root entries. Without this test a file in a subdirectory would be paired with
  // a root file of the same name.
  if (e.depth != 0) return nullptr;
  for (const NumberedRecord& r : group)
    if (recordIsEntry(r.record, e)) return &r;
  return nullptr;
}

FoundEntry foundEntryOf(const IndexedDiskette& tree, size_t i, size_t diskette, const DisketteKey& key) {
  return FoundEntry{diskette, key, shortPathOf(tree, i), longPathOf(tree, i), tree.entries[i]};
}

std::vector<FieldValue> recordRow(const std::string& catalog, const CatalogRecord& r, int number,
                                  const FoundEntry* inTree) {
  std::vector<FieldValue> fields{{"catalog", catalog}};
  for (FieldValue& f : entryFields(r, number)) fields.push_back(std::move(f));
  if (inTree != nullptr) {
    // A record that keeps 400000 for a file of 1,400,000 bytes shows 1400000 here.
    setField(fields, "size", std::to_string(inTree->entry.size));  // the true size
    fields.push_back({"path", inTree->path});
    fields.push_back({"long_path", inTree->longPath});
    fields.push_back({"attributes", std::to_string(inTree->entry.attributes), true});
    fields.push_back({"size_exact", "true", false, true});
    addDigests(fields, inTree->entry.digests);
    return fields;
  }
  // A record always lies in the root, so a backslash before its name is the whole path. The record
  // has no long name, and the short path serves for both columns.
  const std::string path = r.isVolumeLabelRecord() ? "" : "\\" + shortNameOfRecord(r);
  fields.push_back({"path", path});
  fields.push_back({"long_path", path});
  fields.push_back({"attributes", "", true});
  fields.push_back({"size_exact", sizeTextExact(r) ? "true" : "false", false, true});
  addDigests(fields, std::nullopt);
  return fields;
}

std::vector<FieldValue> treeRow(const std::string& catalog, const std::string& label, const FoundEntry& hit) {
  const IndexedEntry& e = hit.entry;
  const bool dir = (e.attributes & kDirectory) != 0;
  // Without a dot, `dot` is npos: substr(0, npos) gives the whole name and the extension stays
  // empty.
  const size_t dot = e.name.find('.');
  std::vector<FieldValue> fields{{"catalog", catalog},
                                 {"record", "", true},
                                 {"kind", dir ? "directory" : "file"},
                                 {"marked", "false", false, true},
                                 {"name", e.name.substr(0, dot)},
                                 {"ext", dot == std::string::npos ? "" : e.name.substr(dot + 1)},
                                 {"size", std::to_string(e.size), true},
                                 {"date", isoDateOfWord(e.date)},
                                 {"time", clockTimeOfWord(e.time)},
                                 {"files", "", true},
                                 {"label", label},
                                 {"category", ""},
                                 {"description", ""},
                                 {"part_of", ""},
                                 {"origin", ""},
                                 {"path", hit.path},
                                 {"long_path", hit.longPath},
                                 {"attributes", std::to_string(e.attributes), true},
                                 {"size_exact", "true", false, true}};
  addDigests(fields, e.digests);
  return fields;
}

std::string treeLine(const std::string& catalog, const std::string& label, const FoundEntry& hit) {
  const IndexedEntry& e = hit.entry;
  std::string line = catalog + ": " + fitLeft(label, 11) + " " + printableHostText(hit.longPath);
  // A directory is shown by a closing backslash in place of a size.
  if ((e.attributes & kDirectory) != 0) {
    line += "\\";
  } else {
    line += "  " + std::to_string(e.size);
  }
  return line + "  " + isoDateOfWord(e.date) + " " + clockTimeOfWord(e.time);
}

void forEachDisketteEntry(std::span<const NumberedRecord> group, const NumberedRecord* labelRecord,
                          const IndexedDiskette* tree, size_t diskette,
                          const std::function<void(const CatalogEntry&)>& visit) {
  // One object is reused for all visits. A visitor that keeps anything beyond its call must copy
  // it.
  CatalogEntry e;
  e.tree = tree;
  if (labelRecord != nullptr)
    e.label = utf8FromCp437(trimRight(labelRecord->record.view(field::volumeLabel)));
  if (tree == nullptr) {
    for (const NumberedRecord& r : group) {
      e.record = &r;
      visit(e);
    }
  } else {
    // Which tree entry each record is, so that the records the tree lacks keep their place.
    std::vector<bool> joined(group.size(), false);
    std::vector<const NumberedRecord*> recordOf(tree->entries.size(), nullptr);
    for (size_t i = 0; i < tree->entries.size(); ++i) {
      const NumberedRecord* r = rootRecordOf(group, tree->entries[i]);
      // A record joins at most one tree entry. The pointer difference is the record's index in
      // `group`, which works because rootRecordOf returns a pointer into that span.
      if (r == nullptr || joined[static_cast<size_t>(r - group.data())]) continue;
      joined[static_cast<size_t>(r - group.data())] = true;
      recordOf[i] = r;
    }
    size_t next = 0;  // the first record not yet visited
    // Visits the records before `end` that no tree entry claimed. With records A, B, C and a tree
    // holding A, a hidden H and C, the order is A, H, B, C: B waits until C is reached, so it
    // never lands among the entries below a directory.
    auto recordsBefore = [&](size_t end) {
      for (; next < end; ++next) {
        if (joined[next]) continue;
        e.record = &group[next];
        e.inTree.reset();
        visit(e);
      }
    };
    const DisketteKey none;
    for (size_t i = 0; i < tree->entries.size(); ++i) {
      if (recordOf[i] != nullptr) {
        recordsBefore(static_cast<size_t>(recordOf[i] - group.data()));
        // The tree may list root entries in another order than the records. Taking the larger
        // value keeps `next` from moving back, which would visit an unclaimed record twice.
        next = std::max(next, static_cast<size_t>(recordOf[i] - group.data()) + 1);
      }
      // Set after recordsBefore, which overwrites the record and clears inTree.
      e.record = recordOf[i];
      e.inTree = foundEntryOf(*tree, i, diskette, none);
      visit(e);
    }
    recordsBefore(group.size());
    // Tree entries without a record, such as hidden files, are left out of the total. A joined
    // file of 1,400,000 bytes and an unjoined record of 512 give 1,400,512.
    uint64_t total = 0;
    for (size_t i = 0; i < tree->entries.size(); ++i)
      if (recordOf[i] != nullptr) total += tree->entries[i].size;
    for (size_t k = 0; k < group.size(); ++k) {
      if (joined[k]) continue;
      total += recordSize(group[k].record);
      // One record with a possibly cut size makes the whole total inexact.
      e.totalExact = e.totalExact && sizeTextExact(group[k].record);
    }
    // Stored after the entries were visited, so it reaches the visitor with the label record
    // alone.
    e.byteTotal = total;
  }
  if (labelRecord != nullptr) {
    e.record = labelRecord;
    e.inTree.reset();
    visit(e);
  }
}

std::vector<FieldValue> catalogEntryRow(const std::string& catalog, const CatalogEntry& e,
                                        bool withDiskette) {
  // An entry without a record comes from the tree, so inTree is set here.
  if (e.record == nullptr) return treeRow(catalog, e.label, *e.inTree);
  std::vector<FieldValue> fields =
      recordRow(catalog, e.record->record, e.record->number, e.inTree ? &*e.inTree : nullptr);
  if (!e.record->record.isVolumeLabelRecord()) return fields;
  if (e.byteTotal) {
    // Replaces the label record's own six digits, which may have been cut.
    setField(fields, "size", std::to_string(*e.byteTotal));
    setField(fields, "size_exact", e.totalExact ? "true" : "false");
  }
  // With a null tree the same fields are added as nulls, so all diskette rows have the same shape.
  if (withDiskette) addDiskette(fields, e.tree);
  return fields;
}

}  // namespace dk
