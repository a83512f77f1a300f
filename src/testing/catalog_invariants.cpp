#include "catalog_invariants.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace dk {

namespace {

// Blanks, then at least one digit, to the field's end.
bool wellFormedCount(std::string_view text) {
  const size_t i = text.find_first_not_of(' ');
  return i != std::string_view::npos && std::all_of(text.begin() + static_cast<long>(i), text.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
}

CatalogRecord recordAt(std::string_view bytes, size_t n) {
  CatalogRecord r;
  bytes.copy(r.bytes.data(), kRecordLength, (n - 1) * kRecordLength);
  return r;
}

bool isEntry(const CatalogRecord& r) { return !r.isEndRecord() && r.bytes[kRecordLength - 1] == '\r'; }

std::string checkDiskettes(const std::vector<std::string>& entries) {
  size_t runStart = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    CatalogRecord r;
    entries[i].copy(r.bytes.data(), kRecordLength);
    if (!r.isVolumeLabelRecord()) continue;
    const std::string label = r.text(field::volumeLabel);
    for (size_t j = runStart; j < i; ++j)
      if (std::string_view(entries[j]).substr(field::volumeLabel.offset, field::volumeLabel.width) != label)
        return "record " + std::to_string(j + 2) + " carries another label than its volume-label record " +
               std::to_string(i + 2);
    if (textToNumber(r.view(field::dateText)) != static_cast<int>(i - runStart))
      return "volume-label record " + std::to_string(i + 2) + " counts " +
             std::to_string(textToNumber(r.view(field::dateText))) + " files, " +
             std::to_string(i - runStart) + " precede it";
    runStart = i + 1;
  }
  if (runStart != entries.size())
    return std::to_string(entries.size() - runStart) + " file records after the last volume-label record";
  return "";
}

}  // namespace

CatalogCheck checkCatalog(std::string_view bytes, CatalogShape shape) {
  CatalogCheck out;
  if (bytes.empty()) return out;
  if (bytes.size() % kRecordLength != 0) {
    out.problem = std::to_string(bytes.size()) + " bytes are not whole records";
    return out;
  }
  const size_t records = bytes.size() / kRecordLength;
  const CatalogRecord header = recordAt(bytes, 1);
  for (Field f : {field::filenameCount, field::totalCount, field::labelCount})
    if (!wellFormedCount(header.view(f))) {
      out.problem = "header count field '" + header.text(f) + "' is not a number";
      return out;
    }
  out.counts = readHeaderCounts(header);
  const HeaderCounts& c = out.counts;
  if (c.labelCount + c.filenameCount != c.totalCount || c.totalCount > kMaxTotalCount) {
    out.problem = "header counts " + std::to_string(c.labelCount) + " + " + std::to_string(c.filenameCount) +
                  " do not make " + std::to_string(c.totalCount);
    return out;
  }
  if (records == 1 && c.totalCount == 0) return out;
  const size_t total = static_cast<size_t>(c.totalCount);
  if (records < total + 2) {
    out.problem = "the header counts " + std::to_string(total) + " entries, the file holds " +
                  std::to_string(records) + " records";
    return out;
  }
  int labels = 0, files = 0;
  for (size_t n = 2; n <= total + 1; ++n) {
    const CatalogRecord r = recordAt(bytes, n);
    if (!isEntry(r)) {
      out.problem = "record " + std::to_string(n) + " is no whole entry";
      return out;
    }
    (r.isVolumeLabelRecord() ? labels : files)++;
    out.entries.emplace_back(r.bytes.data(), kRecordLength);
  }
  for (size_t n = total + 2;; ++n) {
    const CatalogRecord r = recordAt(bytes, n);
    if (r.isEndRecord()) break;
    if (!shape.allowLeftovers) {
      out.problem = "record " + std::to_string(n) + " after the counted entries is not the end record";
      return out;
    }
    if (!isEntry(r) || n == records) {
      out.problem = "no end record after the counted entries";
      return out;
    }
  }
  if (labels != c.labelCount || files != c.filenameCount) {
    out.problem = "the header counts " + std::to_string(c.labelCount) + " labels and " +
                  std::to_string(c.filenameCount) + " file names, the entries are " + std::to_string(labels) +
                  " and " + std::to_string(files);
    return out;
  }
  if (shape.diskettes) out.problem = checkDiskettes(out.entries);
  return out;
}

std::string readHostFile(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace dk
