#pragma once
// Makes TeleDisk (.TD0) twins of raw diskette images, for tests and the fuzz
// seeds: the same sectors, in either form (normal, or advanced compression
// through our own LZSS-Huffman coder), with the choices such a file can make
// (a comment block, each data method, an interleaved sector order, sectors
// without data, read with a CRC error or with deleted data).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dk::fat {

struct TeleDiskTwinOptions {
  bool advanced = false;  // "td": everything after the header LZSS-Huffman coded
  std::string comment;    // a comment block when not empty ('\n' between lines)
  uint32_t interleave = 1;
  // The data method of every sector: 0, 1 or 2; -1 takes sector n's method
  // as n % 3, so that one diskette holds all three.
  int method = -1;
  // Flags given to logical sectors (0x02 CRC error, 0x04 deleted data,
  // 0x20 no data stored).
  std::vector<std::pair<uint32_t, uint8_t>> flags;
};

// The TeleDisk twin of `raw` (512-byte sectors, a standard geometry);
// nullopt for a size of no standard diskette.
std::optional<std::vector<uint8_t>> teleDiskTwin(std::span<const uint8_t> raw,
                                                 const TeleDiskTwinOptions& options = {});

// `bytes` LZSS-Huffman coded as TeleDisk's advanced compression stores them
// (see diskette/lzss_huffman.h), padded with 0 bits to a whole byte and
// one byte of 0 bits more.
std::vector<uint8_t> lzssHuffmanEncode(std::span<const uint8_t> bytes);

}  // namespace dk::fat
