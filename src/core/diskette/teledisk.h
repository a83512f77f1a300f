#pragma once
// TeleDisk (.TD0) diskette images, read into the sector view a raw image
// gives. The file's bytes are untrusted: every count and length is checked,
// and a file that does not add up is no diskette.
//
// The file, as stored files depend on it (numbers little-endian):
//   header (12 bytes): signature "TD" (normal) or "td" (advanced compression:
//     everything after the header is one LZSS-Huffman stream, see
//     lzss_huffman.h), volume sequence, check sequence, version, data rate,
//     drive type, stepping (bit 7: a comment block follows), DOS allocation
//     flag, sides, and a CRC of the first 10 bytes (polynomial 0xA097, preset 0);
//   comment block (when flagged): CRC, length of the text, year - 1900, month
//     0-11, day, hour, minute, second, then the text (lines ended by NUL);
//   per track: sector count (255 ends the image), cylinder, head (bit 7:
//     single density), a CRC byte; then per sector a header of cylinder,
//     head and sector number as the sector's ID field holds them, a size code
//     (128 << code bytes, 0-6), flags (0x02 read with a CRC error, 0x04
//     deleted data, 0x10 and 0x20 no data stored, 0x40 data without an ID
//     field) and a CRC byte; then, unless flags 0x10 or 0x20, a data block:
//     its length (counting the method byte), the method and the data:
//       0  the sector's bytes as they are;
//       1  pairs of a 16-bit count and a 2-byte pattern repeated that often;
//       2  runs: a byte 0 then a length n and n bytes as they are, or a byte
//          k > 0 then a count r and 2k bytes repeated r times.
// Sector (cylinder, head, id) of the ID fields is placed as on an ImageDisk
// diskette (see SectorPlacer). A sector without data or read with a CRC
// error reads as a disk error, as the drive reported it; a sector with
// deleted data reads as its data; one without an ID field is passed over.
// Every data block is checked when the file is read; the diskette keeps the
// file (the unpacked stream of an advanced one) and expands a sector each
// time it is read, so that reading its directory costs no whole view.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diskette/sector_image.h"

namespace dk::fat {

// Whether the bytes start as a TeleDisk file does: the signature and a
// header whose CRC is right.
bool looksLikeTeleDisk(std::span<const uint8_t> start);

enum class TeleDiskStatus {
  Ok,
  Malformed,  // truncated, a count or length that does not add up, no sector, mixed sizes
  TooLarge,   // unpacks past MaxUnpackedBytes
};

struct TeleDiskRead {
  TeleDiskStatus status = TeleDiskStatus::Malformed;
  std::unique_ptr<Medium> medium;  // the diskette's sector view, when Ok (it refuses writes)
  std::string comment;             // the comment block's text, lines joined by '\n'
};

TeleDiskRead parseTeleDisk(std::vector<uint8_t> file);

// The CRC TeleDisk keeps of its headers: polynomial 0xA097, preset `crc`.
uint16_t teleDiskCrc(std::span<const uint8_t> bytes, uint16_t crc = 0);

}  // namespace dk::fat
