#pragma once
// The catalog record: 87 bytes of fixed-width 8-bit text, its fields and
// views, the field text helpers, the four record builders and the text forms
// of sizes, dates and times.
//
// The layout below is the catalog file format: stored catalog files depend on
// every offset and width, and on the text forms of the numbers in it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record_file.h"
#include "text/text.h"

namespace dk {

// A field or view: where it starts in the record and how wide it is.
struct Field {
  int offset;
  int width;
};

namespace field {
constexpr Field markFlag{0, 1};       // " " normal, "D" marked for erasure, "\" end record
constexpr Field fileName{1, 8};       // name part, left-justified
constexpr Field fileExt{9, 3};        // extension, left-justified; "..." for a subdirectory
constexpr Field sizeText{12, 6};      // size in bytes, right-justified
constexpr Field dateText{18, 6};      // MMDDYY, month with a leading blank
constexpr Field timeText{24, 5};      // hhmm + "A"/"P", right-justified
constexpr Field volumeLabel{29, 11};  // label of the diskette, left-justified
constexpr Field categoryCode{40, 2};  // the four user fields
constexpr Field description{42, 28};
constexpr Field partOf{70, 8};
constexpr Field origin{78, 8};
constexpr Field recordEnd{86, 1};  // carriage return
// Views: the same bytes under other names.
constexpr Field recordText{0, 87};
constexpr Field entryName{1, 11};     // fileName + fileExt
constexpr Field fileIdentity{1, 28};  // fileName through timeText
constexpr Field annotation{40, 46};   // categoryCode through origin
// The header record keeps its three counts in the size, date and time fields.
constexpr Field filenameCount{12, 6};
constexpr Field totalCount{18, 6};
constexpr Field labelCount{24, 5};
}  // namespace field

// The entryName of a volume-label record.
constexpr std::string_view kVolumeRecordMarker = "    DISK   ";
constexpr std::string_view kEndOfFileName = "END OF FILE";
// Entries a catalog may hold.
constexpr int kMaxTotalCount = 9998;
// A catalog at or past this total takes no further diskette: one 360 KB
// diskette adds at most 113 entries, a full root directory and its
// volume-label record.
constexpr int kRefuseDisketteAtTotal = 9999 - 113;

struct CatalogRecord {
  RecordBytes bytes{};  // a record never written: all NUL

  std::string_view view(Field f) const { return {bytes.data() + f.offset, static_cast<size_t>(f.width)}; }
  std::string text(Field f) const { return std::string(view(f)); }

  // Sets all 87 bytes to blanks.
  void blank();
  // Copies `text` into the field from its first byte, blank-filled on the
  // right; a longer text keeps its first characters.
  void setLeft(Field f, std::string_view text);
  // Puts blanks before `text` so that it ends at the field's last byte; a
  // longer text keeps its first characters.
  void setRight(Field f, std::string_view text);

  bool isVolumeLabelRecord() const { return view(field::entryName) == kVolumeRecordMarker; }
  bool isEndRecord() const { return bytes[0] == '\\'; }
};

// Text forms of the directory's numbers.
std::string sizeText(uint32_t size);         // 6 chars: '  4096', '362496', '048576' for 1,048,576
std::string dateText(uint16_t dateWord);     // 6 chars: ' 10585'; six blanks for 0
std::string timeText(uint16_t timeWord);     // 5 chars: ' 305P'; five blanks at h + m = 0
std::string displayDate(uint16_t dateWord);  // 8 chars: ' 1-05-85'; eight blanks for 0
std::string displayTime(uint16_t timeWord);  // 6 chars: ' 3:05P'; six blanks at h + m = 0

// The four record builders. Each starts from a blanked record and ends it with
// a carriage return; every byte it does not set is a blank. A file record whose
// name and extension would read as the volume-label marker (no DOS name begins
// with a blank) gets a "?" as its first character: no file record ever reads
// as a volume-label record.
CatalogRecord fileRecord(std::string_view fileName, std::string_view fileExt, uint32_t size,
                         uint16_t dateWord, uint16_t timeWord, std::string_view volumeLabel);
CatalogRecord volumeLabelRecord(long fileCount, uint32_t byteTotal, std::string_view volumeLabel);
CatalogRecord endRecord();

struct HeaderCounts {
  int16_t labelCount = 0;
  int16_t filenameCount = 0;
  int16_t totalCount = 0;
  bool operator==(const HeaderCounts&) const = default;
};
CatalogRecord headerRecord(const HeaderCounts& counts);
// The three counts of record 1 by text to number; NUL or blank fields give 0.
HeaderCounts readHeaderCounts(const CatalogRecord& header);

}  // namespace dk
