#pragma once
// Byte-exact layouts of the FAT boot sector and the 32-byte directory entry,
// and little-endian access to them. Every diskette ever formatted depends on
// these offsets: do not change them.
#include <cstddef>
#include <cstdint>

namespace dk::fat {

constexpr size_t kBootSectorBytes = 512;

// The boot sector's parameter block (present from DOS 2 on).
namespace bpb {
constexpr size_t kJump = 0x00;               // EB xx 90 or E9 xx xx
constexpr size_t kOemName = 0x03;            // 8 bytes
constexpr size_t kBytesPerSector = 0x0B;     // u16
constexpr size_t kSectorsPerCluster = 0x0D;  // u8
constexpr size_t kReservedSectors = 0x0E;    // u16
constexpr size_t kFatCount = 0x10;           // u8
constexpr size_t kRootEntries = 0x11;        // u16
constexpr size_t kTotalSectors16 = 0x13;     // u16, 0: see kTotalSectors32
constexpr size_t kMedia = 0x15;              // u8
constexpr size_t kSectorsPerFat = 0x16;      // u16
constexpr size_t kSectorsPerTrack = 0x18;    // u16
constexpr size_t kHeads = 0x1A;              // u16
constexpr size_t kHiddenSectors = 0x1C;      // u32
constexpr size_t kTotalSectors32 = 0x20;     // u32
// Extended boot record: only meaningful when kSignature holds kExtendedSignature.
constexpr size_t kDriveNumber = 0x24;
constexpr size_t kSignature = 0x26;
constexpr size_t kSerial = 0x27;          // u32
constexpr size_t kLabel = 0x2B;           // 11 bytes
constexpr size_t kFsType = 0x36;          // 8 bytes, "FAT12   "
constexpr size_t kBootSignature = 0x1FE;  // 55 AA
constexpr uint8_t kExtendedSignature = 0x29;
}  // namespace bpb

// One 32-byte directory entry.
namespace dirent {
constexpr size_t kBytes = 32;
constexpr size_t kName = 0;  // 8 bytes, blank-filled
constexpr size_t kExt = 8;   // 3 bytes, blank-filled
constexpr size_t kAttr = 11;
constexpr size_t kTime = 22;          // u16: 2-second units 0-4, minutes 5-10, hours 11-15
constexpr size_t kDate = 24;          // u16: day 0-4, month 5-8, years since 1980 9-15
constexpr size_t kCluster = 26;       // u16, first cluster
constexpr size_t kSize = 28;          // u32
constexpr uint8_t kEndMarker = 0x00;  // first name byte: this and every later slot unused
constexpr uint8_t kDeleted = 0xE5;    // first name byte: a deleted entry
constexpr uint8_t kE5Stand = 0x05;    // first name byte standing for a real 0xE5
}  // namespace dirent

namespace attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
constexpr uint8_t kLongName = 0x0F;      // read-only + hidden + system + volume
constexpr uint8_t kLongNameMask = 0x3F;  // bits that make up the long-name test
}  // namespace attr

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// DOS date and time words.
constexpr uint16_t dosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t dosTime(int hour, int minute, int second = 0) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace dk::fat
