#pragma once
// CopyQM (.CQM) diskette images, read into the sector view a raw image gives.
// The file's bytes are untrusted: a file that does not add up is no diskette.
//
// The file, as stored files depend on it (numbers little-endian): a header
// of 133 bytes whose bytes add up to 0 (mod 256): "CQ" 0x14, then the
// diskette's parameter block as DOS keeps it (bytes per sector at 3, sectors
// per track at 0x10, heads at 0x12), a description, the cylinders stored at
// 0x5A and the diskette's cylinders at 0x5B, a CRC of the data, the volume
// label, a date and time, and the length of a comment at 0x6F (2 bytes);
// then the comment; then the sectors in logical order (cylinder, head,
// sector), run-length coded: a signed 16-bit count n, then n bytes as they
// are when n > 0, or one byte repeated -n times when n < 0.
// The diskette is as large as its cylinders make it; sectors past the end of
// the data (cylinders that were not stored) read as disk errors.
#include <cstdint>
#include <span>

#include "diskette/sector_image.h"

namespace dk::fat {

// Whether the bytes start as a CopyQM file does: the signature and a header
// that adds up.
bool looksLikeCopyQm(std::span<const uint8_t> start);

enum class CopyQmStatus {
  Ok,
  Malformed,  // truncated, a geometry that does not add up, more data than the diskette holds
  TooLarge,   // a diskette larger than MaxUnpackedBytes
};

struct CopyQmRead {
  CopyQmStatus status = CopyQmStatus::Malformed;
  SectorImage image;  // when kOk
};

CopyQmRead parseCopyQm(std::span<const uint8_t> file);

}  // namespace dk::fat
