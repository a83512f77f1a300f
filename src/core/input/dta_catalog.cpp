#include "input/dta_catalog.h"

#include <cstdint>

#include "input/dta_reader.h"

namespace dk {

namespace {

// The byte total as the volume-label record holds it: the text of a total of
// a million bytes or more keeps only its last six digits, so a total beyond
// 32 bits is given as a smaller number with the same last six digits.
uint32_t totalForRecord(uint64_t total) {
  return total < 1000000u ? static_cast<uint32_t>(total) : static_cast<uint32_t>(1000000u + total % 1000000u);
}

class Builder {
 public:
  Builder() { out_.records.emplace_back(); }  // the header, written last

  // False when the entry does not fit: nothing was added.
  bool add(const DtaEntry& e) {
    const bool newDiskette = !started_ || e.diskName != currentName_;
    // This file record, its diskette's volume-label record, and the label
    // record of the diskette it ends.
    const int needed = 2 + (started_ && newDiskette ? 1 : 0);
    if (entries() + needed > kMaxTotalCount) return false;
    if (newDiskette) {
      closeDiskette();
      started_ = true;
      currentName_ = e.diskName;
    }
    out_.records.push_back(e.record);
    ++fileCount_;
    byteTotal_ += e.size;
    return true;
  }

  DtaCatalog finish() {
    closeDiskette();
    out_.counts.totalCount = static_cast<int16_t>(out_.counts.labelCount + out_.counts.filenameCount);
    out_.records.push_back(endRecord());
    out_.records.front() = headerRecord(out_.counts);
    out_.lastDiskName = currentName_;
    return std::move(out_);
  }

  DtaCatalog& result() { return out_; }

 private:
  int entries() const { return static_cast<int>(out_.records.size()) - 1; }

  void closeDiskette() {
    if (!started_ || fileCount_ == 0) return;
    out_.records.push_back(volumeLabelRecord(fileCount_, totalForRecord(byteTotal_), currentName_));
    out_.counts.filenameCount = static_cast<int16_t>(out_.counts.filenameCount + fileCount_);
    ++out_.counts.labelCount;
    fileCount_ = 0;
    byteTotal_ = 0;
  }

  DtaCatalog out_;
  bool started_ = false;
  std::string currentName_;
  int fileCount_ = 0;
  uint64_t byteTotal_ = 0;
};

}  // namespace

DtaCatalog convertDta(std::string_view bytes) {
  Builder builder;
  DtaLineReader reader(bytes);
  DtaLine line;
  while (reader.next(line)) {
    DtaCatalog& r = builder.result();
    r.linesRead = line.number;
    r.linesCut += line.cut;
    const DtaEntry entry = parseDtaLine(line.text);
    if (entry.kind != DtaLineKind::FileEntry) continue;
    if (!builder.add(entry)) {
      r.stoppedAtLine = line.number;
      break;
    }
  }
  return builder.finish();
}

}  // namespace dk
