#include "catalog/catalog.h"

#include <algorithm>

#include "platform/dos_files.h"

namespace dk {

std::string catalogDosName(std::string_view ext) { return "DKEEPFIL." + trimRight(ext); }

namespace {

// The platform's failure told in the catalog's words (the file error and errno kept).
Status failure(const Status& s, const std::string& what) {
  if (s.isOk()) return s;
  if (s.fileError() == FileError::Locked) return Status::inUse(what + " is in use by another program");
  return s.withMessage(what);
}

// A count field as the header record writes it: blanks, then at least one digit, to the field's end.
bool wellFormedCount(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  return std::all_of(text.begin() + static_cast<long>(i), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool wellFormedHeader(const CatalogRecord& header) {
  return wellFormedCount(header.view(field::filenameCount)) &&
         wellFormedCount(header.view(field::totalCount)) && wellFormedCount(header.view(field::labelCount));
}

// An entry record: a whole record that is not the end record and ends in a carriage return.
bool isEntry(const CatalogRecord& r) { return !r.isEndRecord() && r.bytes[kRecordLength - 1] == '\r'; }

}  // namespace

Catalog::Catalog(DosFiles& files, char drive, std::string ext, std::shared_ptr<RecordFile> file,
                 CatalogAccess access, bool created)
    : files_(files),
      drive_(drive),
      ext_(std::move(ext)),
      file_(std::move(file)),
      access_(access),
      created_(created) {}

Catalog::~Catalog() { close(); }

Status Catalog::open(DosFiles& files, char drive, std::string_view ext, CatalogUse use, CatalogAccess access,
                     std::unique_ptr<Catalog>& out) {
  out.reset();
  std::string name = trimRight(ext);
  std::string dosName = catalogDosName(name);
  if (!isValidDosExtension(name)) return Status::notFound(dosName + " is not a valid file name");
  // The lock is taken before the file is read, on the file the name stands
  // for once it is held: two programs never write from an old copy.
  const FileLock lock = access == CatalogAccess::Write ? FileLock::Exclusive : FileLock::Shared;
  auto opened = files.openRecordFile(drive, dosName, use == CatalogUse::CreateIfMissing, lock);
  if (opened.error == FileError::NotFound) return Status::notFound("no " + dosName);
  if (opened.error == FileError::Locked)
    return Status::inUse(dosName + " is in use by " +
                         (opened.lockHolder.empty() ? "another program" : opened.lockHolder));
  if (!opened.status.isOk()) return failure(opened.status, "cannot open " + dosName);
  if (access == CatalogAccess::Write && !opened.file->writable())
    return Status::fileFailure(FileError::WriteProtected, dosName + " cannot be written");
  std::unique_ptr<Catalog> catalog(new Catalog(files, drive, name, opened.file, access, opened.created));
  Status s = catalog->reloadCounts();
  if (!s.isOk()) return s;
  out = std::move(catalog);
  return Status::ok();
}

std::string Catalog::dosName() const { return catalogDosName(ext_); }

bool Catalog::isOpen() const { return file_ && file_->isOpen(); }

bool Catalog::writable() const { return isOpen() && access_ == CatalogAccess::Write && file_->writable(); }

void Catalog::close() {
  // A catalog file is absent or whole: one this object made and nothing was
  // ever written to goes again; one that cannot stays empty, a fresh catalog to its next writer.
  if (file_ && created_ && access_ == CatalogAccess::Write) (void)file_->removeIfEmpty();
  if (file_) file_->close();
  file_.reset();
}

int Catalog::recordCount() const { return isOpen() ? file_->recordCount() : 0; }

int Catalog::wholeRecordCount() const {
  return isOpen() ? static_cast<int>(file_->byteLength() / kRecordLength) : 0;
}

Status Catalog::reloadCounts() {
  CatalogRecord header;
  Status s = read(1, header);
  if (!s.isOk()) return s;
  counts_ = readHeaderCounts(header);
  return Status::ok();
}

Status Catalog::read(int n, CatalogRecord& out) const {
  if (!isOpen()) {
    out.bytes.fill('\0');
    return Status::fileFailure(FileError::Closed, catalogDosName(ext_));
  }
  Status s = file_->read(n, out.bytes);
  if (s.isOk()) return s;  // the message is made only for a failure
  return failure(s, "cannot read " + dosName());
}

Status Catalog::write(int n, const CatalogRecord& record) {
  if (!isOpen()) return Status::fileFailure(FileError::Closed, dosName());
  checked_ = {};  // what checkAppendable found may no longer hold
  if (access_ != CatalogAccess::Write)
    return Status::fileFailure(FileError::WriteProtected, dosName() + " is open for reading");
  // A record the file already holds is put back if its write fails part of
  // the way, so that no record is ever left half old and half new. Only what
  // was read is put back: a record whose old bytes cannot be read is not
  // written at all, and one that cannot be put back is said to be so.
  RecordBytes before{};
  const bool inside = static_cast<size_t>(n) * kRecordLength <= file_->byteLength();
  if (inside)
    if (Status s = file_->read(n, before); !s.isOk()) return failure(s, "cannot write " + dosName());
  Status written = file_->write(n, record.bytes);
  if (written.isOk()) return Status::ok();
  if (inside && !file_->write(n, before).isOk()) {
    // Put back only as far as the disk allowed: the record may still be whole
    // (the part that reached the file was put back), or it may not.
    RecordBytes now{};
    if (!file_->read(n, now).isOk() || now != before)
      return failure(written, "cannot write " + dosName() + ", and record " + std::to_string(n) +
                                  " may be left part written");
  }
  return failure(written, "cannot write " + dosName());
}

Status Catalog::writeHeader(const HeaderCounts& counts) {
  Status s = write(1, headerRecord(counts));
  if (s.isOk()) counts_ = counts;
  return s;
}

Status Catalog::sync() {
  if (!isOpen()) return Status::fileFailure(FileError::Closed, dosName());
  return failure(file_->sync(), "cannot write " + dosName());
}

Status Catalog::checkAppendable() const {
  if (!isOpen()) return Status::fileFailure(FileError::Closed, dosName());
  if (file_->byteLength() == 0) return Status::ok();
  const std::string disagree = "Counts in " + dosName() + " do not agree";
  CatalogRecord header;
  if (Status s = read(1, header); !s.isOk()) return s;
  const HeaderCounts c = readHeaderCounts(header);
  if (!wellFormedHeader(header) || c.labelCount + c.filenameCount != c.totalCount ||
      c.totalCount > kMaxTotalCount)
    return Status::countsDisagree(disagree);
  // Unchanged since the records were last found whole: they still are.
  if (checked_.total == c.totalCount && checked_.length == file_->byteLength() &&
      checked_.header == header.bytes)
    return Status::ok();
  const Checked whole{c.totalCount, file_->byteLength(), header.bytes};
  CatalogRecord r;
  // Every counted entry is there, whole, and none of them is an end record.
  for (int n = 2; n <= c.totalCount + 1; ++n) {
    if (Status s = read(n, r); !s.isOk()) return s;
    if (!isEntry(r)) return Status::countsDisagree(disagree);
  }
  // A header of an empty catalog alone: nothing to overwrite.
  if (c.totalCount == 0 && file_->recordCount() == 1) return Status::ok();
  // Then the end record. A run of whole entries ending in an end record may
  // stand there instead: an append that was stopped before its header was
  // written. The header is the truth; those records are leftovers.
  for (int n = c.totalCount + 2; n <= kMaxRecordNumber; ++n) {
    if (Status s = read(n, r); !s.isOk()) return s;
    if (r.isEndRecord()) {
      checked_ = whole;
      return Status::ok();
    }
    if (!isEntry(r) || n >= file_->recordCount()) return Status::countsDisagree(disagree);
  }
  return Status::countsDisagree(disagree);
}

Status Catalog::writeEmptyCatalog() {
  if (!writable()) return write(1, CatalogRecord{});  // the same refusal a write gives
  const size_t length = file_->byteLength();
  if (length != 0) {
    if (length != kRecordLength) return Status::ok();
    CatalogRecord header;
    if (Status s = read(1, header); !s.isOk()) return s;
    if (!wellFormedHeader(header) || readHeaderCounts(header).totalCount != 0) return Status::ok();
  }
  auto undo = [&](Status s) {
    // As far as the disk allows: the failure told is the write's.
    (void)file_->truncate(length);
    return s;
  };
  // The header and the end record in one write: a power cut keeps both or
  // neither, never an end record behind a header the disk did not keep.
  std::string start =
      length == 0 ? std::string(headerRecord(HeaderCounts{}).bytes.data(), kRecordLength) : "";
  start.append(endRecord().bytes.data(), kRecordLength);
  if (Status s = file_->writeRun(length == 0 ? 1 : 2, start); !s.isOk())
    return undo(failure(s, "cannot write " + dosName()));
  if (length == 0) counts_ = HeaderCounts{};
  if (Status s = sync(); !s.isOk()) return undo(s);
  return Status::ok();
}

Status Catalog::appendDiskette(const std::vector<CatalogRecord>& fileRecords,
                               const CatalogRecord& labelRecord) {
  std::vector<CatalogRecord> entries = fileRecords;
  entries.push_back(labelRecord);
  return appendEntries(entries);
}

Status Catalog::appendEntries(const std::vector<CatalogRecord>& entries) {
  if (!writable()) return write(1, CatalogRecord{});  // the same refusal a write gives
  if (Status s = checkAppendable(); !s.isOk()) return s;
  const bool fresh = file_->byteLength() == 0;
  HeaderCounts now = fresh ? HeaderCounts{} : counts_;
  if (!fresh) {
    CatalogRecord header;
    if (Status s = read(1, header); !s.isOk()) return s;
    now = readHeaderCounts(header);
  }
  HeaderCounts next = now;
  for (const CatalogRecord& e : entries) {
    if (e.isVolumeLabelRecord())
      ++next.labelCount;
    else
      ++next.filenameCount;
  }
  const long newTotal = static_cast<long>(now.totalCount) + static_cast<long>(entries.size());
  if (newTotal > kMaxTotalCount)
    return Status::catalogFull(dosName() + " would pass " + std::to_string(kMaxTotalCount) + " entries");
  next.totalCount = static_cast<int16_t>(newTotal);
  if (entries.empty()) return Status::ok();

  const size_t committedLength = file_->byteLength();
  auto undo = [&](Status s) {
    // No partial record stays behind the last committed one (and a new file
    // is empty again).
    (void)file_->truncate(committedLength);  // a tail it cannot cut stays behind the end record, unread
    return s;
  };
  // A new file first gets the header of an empty catalog and its end record,
  // so that from here on the header is always followed by an end record.
  if (Status s = writeEmptyCatalog(); !s.isOk()) return s;
  // The entries after the first, then the new end record, are written behind
  // the old end record and made durable while the header still points there.
  // The records lie one after another in the vector, so they are written
  // from there without a copy.
  static_assert(sizeof(CatalogRecord) == kRecordLength && alignof(CatalogRecord) == 1);
  const int first = now.totalCount + 2;
  const std::string_view rest(reinterpret_cast<const char*>(entries.data() + 1),
                              (entries.size() - 1) * kRecordLength);
  const int endAt = first + static_cast<int>(entries.size());
  // The end record first: the file (and its copy in memory) then grows once,
  // to its new length, and the records fill the place before it.
  Status runWritten = file_->writeRun(endAt, std::string_view(endRecord().bytes.data(), kRecordLength));
  if (runWritten.isOk()) runWritten = file_->writeRun(first + 1, rest);
  if (!runWritten.isOk()) return undo(failure(runWritten, "cannot write " + dosName()));
  if (Status s = sync(); !s.isOk()) return undo(s);
  // Then the first entry over the old end record, and the header that counts them all.
  // A failure here puts back what stood before, as far as the disk allows;
  // where the file does not show it back, the records behind stay, ended by
  // their end record, and the header is the truth.
  auto holds = [this](int n, const CatalogRecord& want) {
    CatalogRecord r;
    return read(n, r).isOk() && r.bytes == want.bytes;
  };
  // The first entry is made durable before the header counts it: the disk
  // may write back what it holds in any order, and a header kept without
  // the entry would count an end record. A power cut between the two syncs
  // leaves what a kill between the two writes leaves: the counts right, the
  // first new entry where the end record stood, the others and their end
  // record behind it. The readers go by the counts; the next append writes
  // over them.
  Status firstWritten = write(first, entries[0]);
  if (firstWritten.isOk()) firstWritten = sync();
  if (!firstWritten.isOk()) {
    (void)write(first, endRecord());  // whether it took is read back: holds()
    return holds(first, endRecord()) ? undo(firstWritten) : firstWritten;
  }
  if (Status s = writeHeader(next); !s.isOk()) {
    (void)write(first, endRecord());    // as above: holds() reads back
    (void)write(1, headerRecord(now));  // what these two put back
    counts_ = now;
    return holds(first, endRecord()) && holds(1, headerRecord(now)) ? undo(s) : s;
  }
  // The header that counts them is written: the entries are in the catalog.
  // A sync that fails now cannot take them out again; it is told as a warning.
  const Status synced = sync();
  // The old entries were whole, the new ones are entries and the end record
  // follows them: the next check need not read them again.
  if (std::all_of(entries.begin(), entries.end(), isEntry))
    checked_ = {next.totalCount, file_->byteLength(), headerRecord(next).bytes};
  if (!synced.isOk())
    return Status::okWithWarning(dosName() +
                                 " holds the new entries, but the last sync failed: " + synced.toString());
  return Status::ok();
}

Status Catalog::createWhole(DosFiles& files, char drive, std::string_view ext,
                            const std::vector<CatalogRecord>& records) {
  const std::string name = trimRight(ext);
  const std::string dosName = catalogDosName(name);
  if (!isValidDosExtension(name)) return Status::notFound(dosName + " is not a valid file name");
  std::string bytes;
  bytes.reserve(records.size() * kRecordLength);
  for (const CatalogRecord& r : records) bytes.append(r.bytes.data(), r.bytes.size());
  const Status made = files.replaceFile(drive, dosName, bytes);
  if (!made.isOk()) return failure(made, "cannot write " + dosName);
  if (made.hasWarning()) return Status::okWithWarning(dosName + " was made, but " + made.warning());
  return Status::ok();
}

Status Catalog::replaceAll(const std::vector<CatalogRecord>& records) {
  if (!writable()) return write(1, CatalogRecord{});
  checked_ = {};
  std::string bytes;
  bytes.reserve(records.size() * kRecordLength);
  for (const CatalogRecord& r : records) bytes.append(r.bytes.data(), r.bytes.size());
  // Not replaced: the old catalog is as it was.
  const Status replaced = files_.replaceFile(drive_, dosName(), bytes);
  if (!replaced.isOk()) return failure(replaced, "cannot write " + dosName());
  // Replaced. The counts are the new header's, whether or not the file could
  // be read back; a failure after the rename is the warning of the success.
  counts_ = records.empty() ? HeaderCounts{} : readHeaderCounts(records.front());
  if (replaced.hasWarning())
    return Status::okWithWarning(dosName() + " was replaced, but " + replaced.warning());
  if (Status s = reloadCounts(); !s.isOk())
    return Status::okWithWarning(dosName() + " was replaced, but " + s.toString());
  return Status::ok();
}

}  // namespace dk
