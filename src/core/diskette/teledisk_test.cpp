// The TeleDisk reader and the LZSS-Huffman decoder against our own builder:
// every form and choice reads back as the raw image; a file that does not add
// up is no diskette.
#include "diskette/teledisk.h"

#include <gtest/gtest.h>

#include <random>

#include "diskette/lzss_huffman.h"
#include "diskette/read_only_image.h"
#include "fixture_support.h"
#include "teledisk_builder.h"

namespace dk::fat {
namespace {

std::vector<uint8_t> sampleImage(DiskFormat format) {
  return mustBuild(ImageBuilder(format)
                       .label("TELE")
                       .file("COMMAND.COM", 25307, dosDate(1985, 1, 5), dosTime(15, 5))
                       .file("DATA.DBF", 40000, dosDate(1986, 2, 14), dosTime(10, 30))
                       .dir("GAMES", 0, 0));
}

TeleDiskTwinOptions twin(bool advanced, int method = -1, std::string comment = "", uint32_t interleave = 1,
                         std::vector<std::pair<uint32_t, uint8_t>> flags = {}) {
  TeleDiskTwinOptions o;
  o.advanced = advanced;
  o.method = method;
  o.comment = std::move(comment);
  o.interleave = interleave;
  o.flags = std::move(flags);
  return o;
}

// The whole sector view, or what failed.
std::vector<uint8_t> readAllOf(Medium& m) {
  std::vector<uint8_t> out(m.size());
  EXPECT_TRUE(m.read(0, out).isOk());
  return out;
}

TEST(LzssHuffman, DecodesWhatTheCoderMakes) {
  std::mt19937 random(1985);
  std::vector<uint8_t> noise(50000), text, zeros(200000, 0), mixed;
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const std::string line = "The quick brown fox jumps over the lazy dog. ";
  for (int i = 0; i < 3000; ++i) text.insert(text.end(), line.begin(), line.end() - (i % 7));
  // Far repeats (a copy from 4096 back), short ones, and enough symbols that
  // the tree is rebuilt many times.
  for (int i = 0; i < 40; ++i) {
    mixed.insert(mixed.end(), noise.begin(), noise.begin() + 4096);
    mixed.insert(mixed.end(), text.begin(), text.begin() + 300 + i);
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"nothing", {}}, {"one byte", {7}}, {"noise", noise},
               {"text", text},  {"zeros", zeros},  {"mixed", mixed}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> coded = lzssHuffmanEncode(c.bytes);
    std::vector<uint8_t> back;
    EXPECT_EQ(lzh::decode(coded, c.bytes.size() + 64, back), lzh::Decoded::Done) << c.what;
    // The padding bits of the last byte may decode as one more symbol.
    ASSERT_GE(back.size(), c.bytes.size()) << c.what;
    back.resize(c.bytes.size());
    EXPECT_TRUE(back == c.bytes) << c.what;
  }
  const std::vector<uint8_t> coded = lzssHuffmanEncode(zeros);
  EXPECT_LT(coded.size(), zeros.size() / 20);
}

TEST(LzssHuffman, StopsAtTheLimit) {
  const std::vector<uint8_t> coded = lzssHuffmanEncode(std::vector<uint8_t>(100000, 0xF6));
  std::vector<uint8_t> out;
  EXPECT_EQ(lzh::decode(coded, 4096, out), lzh::Decoded::TooLarge);
  EXPECT_LE(out.size(), 4096u);
}

TEST(TeleDisk, EveryFormAndChoiceReadsAsTheRawImage) {
  const struct {
    const char* what;
    DiskFormat format;
    TeleDiskTwinOptions options;
  } cases[] = {
      {"160K, methods mixed", DiskFormat::k160K, twin(false)},
      {"180K, advanced", DiskFormat::k180K, twin(true)},
      {"320K, raw sectors", DiskFormat::k320K, twin(false, 0)},
      {"360K, advanced, comment, interleave 3", DiskFormat::k360K,
       twin(true, -1, "Sample diskette\nfor the archive", 3)},
      {"720K, repeated patterns", DiskFormat::k720K, twin(false, 1)},
      {"1.2M, runs, comment", DiskFormat::k1200K, twin(false, 2, "x")},
      {"1.44M, advanced", DiskFormat::k1440K, twin(true)},
      {"1.44M, deleted data", DiskFormat::k1440K, twin(false, -1, "", 1, {{0, 0x04}, {19, 0x04}})},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> raw = sampleImage(c.format);
    const std::vector<uint8_t> td0 = *teleDiskTwin(raw, c.options);
    ASSERT_TRUE(looksLikeTeleDisk(td0)) << c.what;
    const TeleDiskRead r = parseTeleDisk(td0);
    ASSERT_EQ(r.status, TeleDiskStatus::Ok) << c.what;
    EXPECT_EQ(r.comment, c.options.comment) << c.what;
    EXPECT_TRUE(readAllOf(*r.medium) == raw) << c.what;
    // Reads that start and end inside a sector, and one sector at a time.
    for (const auto& [at, n] : {std::pair<size_t, size_t>{300, 700}, {511, 2}, {1024, 512}, {100, 4000}}) {
      std::vector<uint8_t> part(n);
      ASSERT_TRUE(r.medium->read(at, part).isOk()) << c.what << " at " << at;
      EXPECT_TRUE(std::equal(part.begin(), part.end(), raw.begin() + static_cast<std::ptrdiff_t>(at)))
          << c.what << " at " << at;
    }
    if (c.options.advanced) {
      EXPECT_LT(td0.size(), raw.size() / 4) << c.what;
    }
  }
}

TEST(TeleDisk, MissingAndBadSectorsReadAsDiskErrors) {
  const std::vector<uint8_t> raw = sampleImage(DiskFormat::k360K);
  TeleDiskTwinOptions o;
  o.flags = {{5, 0x20}, {6, 0x02}, {7, 0x10}};
  const TeleDiskRead r = parseTeleDisk(*teleDiskTwin(raw, o));
  ASSERT_EQ(r.status, TeleDiskStatus::Ok);
  Medium& m = *r.medium;
  std::vector<uint8_t> sector(512);
  for (uint64_t s : {5u, 6u, 7u}) EXPECT_FALSE(m.read(s * 512, sector).isOk()) << "sector " << s;
  std::vector<uint8_t> two(1024);
  EXPECT_FALSE(m.read(uint64_t{4} * 512 + 100, two).isOk()) << "a read that touches a missing sector";
  ASSERT_TRUE(m.read(uint64_t{8} * 512, sector).isOk());
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), raw.begin() + std::ptrdiff_t{8} * 512));
  EXPECT_EQ(m.size(), raw.size());
}

TEST(TeleDisk, AFileThatDoesNotAddUpIsNoDiskette) {
  const std::vector<uint8_t> good = *teleDiskTwin(sampleImage(DiskFormat::k360K), twin(false, 0));
  auto changed = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  // Offsets: header 0-11, track header 12-15, first sector header 16-21, its data block from 22.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool looksLike;
  } cases[] = {
      {"truncated in the track list", std::vector<uint8_t>(good.begin(), good.end() - 300), true},
      {"no end of the track list", std::vector<uint8_t>(good.begin(), good.end() - 1), true},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), true},
      {"a wrong header CRC", changed([](auto& b) { b[10] ^= 1; }), false},
      {"another signature", changed([](auto& b) { b[1] = 'X'; }), false},
      {"a size code past 6", changed([](auto& b) { b[19] = 7; }), true},
      {"a sector of another size", changed([](auto& b) { b[19] = 1; }), true},
      {"an unknown data method", changed([](auto& b) { b[24] = 3; }), true},
      {"a data block shorter than the sector", changed([](auto& b) {
         b[22] = 0x10;
         b[23] = 0;
       }),
       true},
      {"a head past 1", changed([](auto& b) { b[17] = 2; }), true},
      {"a comment flagged but absent", changed([](auto& b) {
         b[7] = 0x80;
         const uint16_t crc = teleDiskCrc(std::span<const uint8_t>(b).first(10));
         b[10] = static_cast<uint8_t>(crc), b[11] = static_cast<uint8_t>(crc >> 8);
         b.resize(30);
       }),
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksLikeTeleDisk(c.bytes), c.looksLike) << c.what;
    EXPECT_EQ(parseTeleDisk(c.bytes).status, TeleDiskStatus::Malformed) << c.what;
    EXPECT_NE(openImageBytes(c.bytes).status.isOk() && c.looksLike, true) << c.what;
  }
}

TEST(TeleDisk, AnAdvancedFileThatUnpacksPastTheLimitIsTooLarge) {
  std::vector<uint8_t> file = *teleDiskTwin(sampleImage(DiskFormat::k160K), twin(true));
  file.resize(12);
  const std::vector<uint8_t> bomb = lzssHuffmanEncode(std::vector<uint8_t>(kMaxUnpackedBytes + 1000, 0));
  file.insert(file.end(), bomb.begin(), bomb.end());
  EXPECT_EQ(parseTeleDisk(file).status, TeleDiskStatus::TooLarge);
  EXPECT_EQ(openImageBytes(file).status.code(), Status::Code::ImageTooLarge);
}

// FNV-1a over what a diskette read gives: its status, its size, the comment,
// then each sector in turn, whether it reads, and its bytes when it does.
uint64_t fingerprint(TeleDiskStatus status, Medium& medium, const std::string& comment,
                     uint32_t sectorBytes) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  };
  const uint64_t head[2] = {static_cast<uint64_t>(status), medium.size()};
  mix({reinterpret_cast<const uint8_t*>(head), sizeof head});
  mix({reinterpret_cast<const uint8_t*>(comment.data()), comment.size()});
  std::vector<uint8_t> sector(sectorBytes);
  for (uint64_t at = 0; at + sectorBytes <= medium.size(); at += sectorBytes) {
    const uint8_t readable = medium.read(at, sector).isOk() ? 1 : 0;
    mix({&readable, 1});
    if (readable) mix(sector);
  }
  return h;
}

// A copy of track 0 of a 160K file of raw sectors (method 0) put before the
// track itself, its sectors given `flags`, its data changed: every sector is
// named twice, and which copy stands decides the bytes.
std::vector<uint8_t> trackNamedTwice(uint8_t flags, bool dataInCopy = true) {
  std::vector<uint8_t> file = *teleDiskTwin(sampleImage(DiskFormat::k160K), twin(false, 0));
  constexpr size_t kTrack = 4 + 8 * (6 + 3 + 512);
  std::vector<uint8_t> copy(file.begin() + 12, file.begin() + 12 + kTrack),
      made(copy.begin(), copy.begin() + 4);
  for (size_t s = 0, at = 4; s < 8; ++s, at += 6 + 3 + 512) {
    std::vector<uint8_t> h(copy.begin() + static_cast<std::ptrdiff_t>(at),
                           copy.begin() + static_cast<std::ptrdiff_t>(at + 6));
    h[4] = flags;
    made.insert(made.end(), h.begin(), h.end());
    if (!dataInCopy) continue;
    made.insert(made.end(), copy.begin() + static_cast<std::ptrdiff_t>(at + 6),
                copy.begin() + static_cast<std::ptrdiff_t>(at + 9));
    made.insert(made.end(), 512, static_cast<uint8_t>(0xA0 + s));
  }
  file.insert(file.begin() + 12, made.begin(), made.end());
  return file;
}

// What each form reads as, byte for byte, as the reader gave it before it
// was made to lay the sectors out in one pass.
TEST(TeleDisk, EveryFormReadsAsItAlwaysDid) {
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    uint64_t fingerprint;
  } cases[] = {
      {"160K, methods mixed", *teleDiskTwin(sampleImage(DiskFormat::k160K), twin(false)),
       0x2d6a530654aa5febull},
      {"180K, advanced", *teleDiskTwin(sampleImage(DiskFormat::k180K), twin(true)), 0x8c35587bc88da481ull},
      {"360K, advanced, comment, interleave 3",
       *teleDiskTwin(sampleImage(DiskFormat::k360K), twin(true, -1, "Sample diskette\nfor the archive", 3)),
       0xab9aa4fb70ef5d56ull},
      {"720K, repeated patterns", *teleDiskTwin(sampleImage(DiskFormat::k720K), twin(false, 1)),
       0xc0afd32a0c092109ull},
      {"1.2M, runs, comment", *teleDiskTwin(sampleImage(DiskFormat::k1200K), twin(false, 2, "x")),
       0xc728fe0f64616f5eull},
      {"1.44M, deleted, missing, bad and absent sectors",
       *teleDiskTwin(sampleImage(DiskFormat::k1440K),
                     twin(false, -1, "", 1, {{0, 0x04}, {5, 0x20}, {6, 0x02}, {7, 0x10}, {19, 0x04}})),
       0x97e4eedc9a0869b5ull},
      {"a track named twice, the first copy read with a CRC error", trackNamedTwice(0x02),
       0x2d6a530654aa5febull},
      {"a track named twice, the first copy good", trackNamedTwice(0x00), 0x50ece70f4934de16ull},
      {"a track named twice, the first copy without data", trackNamedTwice(0x20, false),
       0x2d6a530654aa5febull},
      {"a track named twice, the first copy without an ID field", trackNamedTwice(0x40),
       0x2d6a530654aa5febull},
  };
  for (const auto& c : cases) {
    const TeleDiskRead r = parseTeleDisk(c.file);
    ASSERT_EQ(r.status, TeleDiskStatus::Ok) << c.what;
    const uint64_t got = fingerprint(r.status, *r.medium, r.comment, 512);
    EXPECT_EQ(got, c.fingerprint) << c.what << ": 0x" << std::hex << got;
  }
}

TEST(TeleDisk, TheMediumRefusesEveryWrite) {
  ReadOnlyImage image = openImageBytes(*teleDiskTwin(sampleImage(DiskFormat::k720K)));
  ASSERT_TRUE(image.status.isOk());
  const std::vector<uint8_t> bytes(32, 'X');
  EXPECT_EQ(image.medium->canWrite(0, 32).fileError(), FileError::WriteProtected);
  EXPECT_EQ(image.medium->write(0, bytes).fileError(), FileError::WriteProtected);
}

}  // namespace
}  // namespace dk::fat
