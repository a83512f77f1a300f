/*
 * Checks the index against a small DAT written by hand, against DATs built as structs, and against
 * DAT text generated from the same numbers as the images looked up. Text goes through the DAT
 * reader first, so a fault there shows up here too. Digests are made from small numbers: equal
 * numbers give equal digests, different ones do not match. Each vector of DATs is a named local
 * declared before its index, because the index only refers to it.
 */
#include "dat/dat_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat/dat_reader.h"
#include "dat/dat_writer.h"

namespace dk {

namespace {

// Digests of a pattern: `n` in every byte's low half, a kind in the high.
Sha1Digest sha1Of(int n) {
  // The number itself goes into the first two bytes, so numbers below 65536 give distinct digests:
  // 300 gives 01 2c and then 1c in all the rest.
  Sha1Digest d{};
  d.fill(static_cast<uint8_t>(0x10 | (n & 15)));
  d[0] = static_cast<uint8_t>(n >> 8);
  d[1] = static_cast<uint8_t>(n);
  return d;
}
// The same layout with 2 as the kind: 5 gives 00 05 and then 25 throughout.
Md5Digest md5Of(int n) {
  Md5Digest d{};
  d.fill(static_cast<uint8_t>(0x20 | (n & 15)));
  d[0] = static_cast<uint8_t>(n >> 8);
  d[1] = static_cast<uint8_t>(n);
  return d;
}

// The digests come in the order of ContentHashes, and an empty one stands for a digest that is not
// known.
ImageForm form(uint64_t size, std::optional<uint32_t> crc, std::optional<Md5Digest> md5,
               std::optional<Sha1Digest> sha1) {
  return ImageForm{size, ContentHashes{crc, md5, sha1}};
}

// A DAT as one writes it by hand: games of one rom each, and a game of two.
const char kHandDat[] = R"(<?xml version="1.0"?>
<datafile>
  <header><name>Hand</name><description>By hand</description></header>
  <game name="Full"><rom name="full.img" size="368640" crc="00000001"
    md5="01000000000000000000000000000000" sha1="0100000000000000000000000000000000000000"/></game>
  <game name="Md5 only"><rom name="md5.img" size="737280" md5="02000000000000000000000000000000"/></game>
  <game name="Crc only"><rom name="crc.img" size="1474560" crc="00000003"/></game>
  <game name="Two forms">
    <rom name="two.td0" size="9000" crc="00000004"/>
    <rom name="two.img" size="368640" sha1="0500000000000000000000000000000000000000"/>
  </game>
</datafile>
)";

// The result is dereferenced unchecked, so the text must be exactly 32 hex digits here and 40 for
// the SHA-1 below.
Md5Digest md5Hex(const char* hex) { return *parseMd5(hex); }
Sha1Digest sha1Hex(const char* hex) { return *parseSha1(hex); }

TEST(DatMatcher, MatchesAHandWrittenDatByTheStrongestDigestKnown) {
  const std::vector<Dat> dats{readDatText(kHandDat, "hand.dat").dat};
  ASSERT_EQ(dats[0].games.size(), 4u);
  const DatIndex index(dats);
  // Four games but five roms, as the last game lists both a stored file and its sector image.
  EXPECT_EQ(index.romCount(), 5u);
  const Sha1Digest full = sha1Hex("0100000000000000000000000000000000000000");
  const Md5Digest fullMd5 = md5Hex("01000000000000000000000000000000");
  struct Case {
    const char* what;
    CataloguedImage image;
    MatchedBy by;
    const char* game;
    MatchedForm form;
  };
  // Every case differs from a rom of the DAT above in one respect. The MD5 case also carries a
  // CRC32 and a SHA-1 that its rom does not list, which must not count against it. The refused
  // cases find a rom by one digest and lose it to a size or a stronger digest that differs. The
  // last cases with two forms show that strength comes before form: two CRC32 matches go to the
  // stored form, but a decoded SHA-1 wins over a stored CRC32.
  const std::vector<Case> cases = {
      {"all three", {form(368640, 1, fullMd5, full), {}}, MatchedBy::Sha1, "Full", MatchedForm::Stored},
      {"sha1 alone", {form(368640, {}, {}, full), {}}, MatchedBy::Sha1, "Full", MatchedForm::Stored},
      {"md5 where the rom has no sha1",
       {form(737280, 9, md5Hex("02000000000000000000000000000000"), sha1Of(9)), {}},
       MatchedBy::Md5,
       "Md5 only",
       MatchedForm::Stored},
      {"crc and size",
       {form(1474560, 3, md5Of(1), sha1Of(1)), {}},
       MatchedBy::Crc32AndSize,
       "Crc only",
       MatchedForm::Stored},
      {"crc of another size",
       {form(1474561, 3, {}, {}), {}},
       MatchedBy::Unknown,
       nullptr,
       MatchedForm::Stored},
      {"md5 of a rom whose sha1 differs",
       {form(368640, {}, fullMd5, sha1Of(2)), {}},
       MatchedBy::Unknown,
       nullptr,
       MatchedForm::Stored},
      {"sha1 of a rom whose size differs",
       {form(368641, {}, {}, full), {}},
       MatchedBy::Unknown,
       nullptr,
       MatchedForm::Stored},
      {"crc of a rom whose md5 differs",
       {form(368640, 1, md5Of(3), {}), {}},
       MatchedBy::Unknown,
       nullptr,
       MatchedForm::Stored},
      {"the decoded sector image",
       {form(4000, 77, {}, {}), form(368640, {}, {},
                                     sha1Hex("05000000000000000000000000000000000000"
                                             "00"))},
       MatchedBy::Sha1,
       "Two forms",
       MatchedForm::Decoded},
      {"the stored image by crc before the decoded one by crc",
       {form(9000, 4, {}, {}), form(368640, 1, {}, {})},
       MatchedBy::Crc32AndSize,
       "Two forms",
       MatchedForm::Stored},
      {"a decoded sha1 before a stored crc",
       {form(9000, 4, {}, {}), form(368640, {}, {}, full)},
       MatchedBy::Sha1,
       "Full",
       MatchedForm::Decoded},
      {"nothing known", {form(368640, {}, {}, {}), {}}, MatchedBy::Unknown, nullptr, MatchedForm::Stored},
  };
  std::vector<CataloguedImage> images;
  for (const Case& c : cases) {
    const ImageMatch m = index.match(c.image);
    EXPECT_EQ(m.by, c.by) << c.what;
    // An unknown match still holds a reference of zeros, which would name the first game, so it is
    // looked up only when known.
    if (c.game != nullptr && m.known()) {
      EXPECT_EQ(index.game(m.rom).name, c.game) << c.what;
      EXPECT_EQ(m.form, c.form) << c.what;
      EXPECT_EQ(index.dat(m.rom).file, "hand.dat");
    }
    // The same images are kept for matchImages, whose counts must agree with the single lookups.
    images.push_back(c.image);
  }
  MatchSummary s;
  const std::vector<ImageMatch> all = matchImages(index, images, s);
  ASSERT_EQ(all.size(), cases.size());
  EXPECT_EQ(s.images, cases.size());
  // Of the twelve cases seven match: four by SHA-1, one by MD5 and two by CRC32 with size. Two of
  // the four SHA-1 matches come from the decoded form.
  EXPECT_EQ(s.known, 7u);
  EXPECT_EQ(s.unknown, 5u);
  EXPECT_EQ(s.bySha1, 4u);
  EXPECT_EQ(s.byMd5, 1u);
  EXPECT_EQ(s.byCrc32AndSize, 2u);
  EXPECT_EQ(s.byDecodedForm, 2u);
}

TEST(DatMatcher, AStrongerDigestWinsOverAnEarlierWeakerOne) {
  std::vector<Dat> dats(2);
  dats[0].file = "first.dat";
  dats[1].file = "second.dat";
  // This rom lists no SHA-1, so nothing in it disagrees with the image: it would be taken if CRC32
  // were tried first or if the order of the DATs came before strength.
  DatGame crcGame{"By crc", "", {DatRom{"a.img", 100, ContentHashes{42, {}, {}}}}};
  DatGame shaGame{"By sha1", "", {DatRom{"b.img", 100, ContentHashes{{}, {}, sha1Of(5)}}}};
  dats[0].games = {crcGame};
  // Two roms share one SHA-1 and size, so their order in the chain alone decides which is found.
  dats[1].games = {shaGame, DatGame{"Copy", "", {DatRom{"c.img", 100, ContentHashes{{}, {}, sha1Of(5)}}}}};
  const DatIndex index(dats);
  const ImageMatch m = index.match({form(100, 42, {}, sha1Of(5)), {}});
  ASSERT_EQ(m.by, MatchedBy::Sha1);
  EXPECT_EQ(index.dat(m.rom).file, "second.dat");
  EXPECT_EQ(index.game(m.rom).name, "By sha1");  // the first of the two with that sha1
  // Without its sha1 the image is the crc's game of the first DAT.
  const ImageMatch c = index.match({form(100, 42, {}, {}), {}});
  ASSERT_EQ(c.by, MatchedBy::Crc32AndSize);
  EXPECT_EQ(index.game(c.rom).name, "By crc");
}

// A round trip through writer and reader: a digest or size changed on the way would lose its match
// or turn it into one by a weaker digest.
TEST(DatMatcher, ADatWrittenThenReadMatchesTheImagesItWasWrittenFrom) {
  std::vector<CataloguedImage> images;
  std::vector<DatGame> games;
  for (int i = 0; i < 20; ++i) {
    const CataloguedImage image{form(368640, static_cast<uint32_t>(i), md5Of(i), sha1Of(i)), {}};
    images.push_back(image);
    games.push_back(DatGame{"Disk " + std::to_string(i), "", {DatRom{"d.img", 368640, image.stored.hashes}}});
  }
  const std::vector<Dat> dats{readDatText(writeLogiqxDat(DatHeader{}, games), "mine.dat").dat};
  const DatIndex index(dats);
  // Added after the DAT was written, so it is listed in no game and must stay unknown.
  images.push_back({form(368640, 99, md5Of(99), sha1Of(99)), {}});
  MatchSummary s;
  const std::vector<ImageMatch> m = matchImages(index, images, s);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(index.game(m[static_cast<size_t>(i)].rom).name, games[static_cast<size_t>(i)].name);
  EXPECT_FALSE(m.back().known());
  EXPECT_EQ(s.known, 20u);
  // All twenty by SHA-1, which shows that the strongest digest survived the trip and no match fell
  // back to another.
  EXPECT_EQ(s.bySha1, 20u);
  EXPECT_EQ(s.unknown, 1u);
}

// The scale of a project's whole DAT: 50,000 games against 900 images, every
// other one listed. Not timed here: bench/dat_match_bench.cpp times it.
TEST(DatMatcher, FiftyThousandGamesAgainstNineHundredImages) {
  // The text is put together by hand, without the writer, so this test rests on the reader and the
  // index alone.
  std::string text = "<datafile>\n";
  for (int i = 0; i < 50000; ++i) {
    DatRom r{"g.img", 368640, ContentHashes{static_cast<uint32_t>(i), md5Of(i), sha1Of(i)}};
    text += "<game name=\"Game " + std::to_string(i) + "\"><rom name=\"g.img\" size=\"368640\" crc=\"" +
            crc32Hex(*r.hashes.crc32) + "\" md5=\"" + toHex(*r.hashes.md5) + "\" sha1=\"" +
            toHex(*r.hashes.sha1) + "\"/></game>\n";
  }
  text += "</datafile>\n";
  const DatReading read = readDatText(text, "big.dat");
  ASSERT_TRUE(read.status.isOk()) << read.status.toString();
  const std::vector<Dat> dats{read.dat};
  const DatIndex index(dats);
  std::vector<CataloguedImage> images;
  // Even images take the numbers 0, 100, 200 up to 44900, all below the 50000 games; odd ones take
  // 60001 to 60899, past the last game yet still below 65536, where digests stay distinct.
  for (int i = 0; i < 900; ++i) {
    const int n = i % 2 == 0 ? i * 50 : 60000 + i;  // the odd ones are in no game
    images.push_back({form(368640, static_cast<uint32_t>(n), md5Of(n), sha1Of(n)), {}});
  }
  MatchSummary s;
  const std::vector<ImageMatch> m = matchImages(index, images, s);
  EXPECT_EQ(s.known, 450u);
  EXPECT_EQ(s.bySha1, 450u);
  EXPECT_EQ(s.unknown, 450u);
  // Image 2 has the number 2 * 50 = 100.
  EXPECT_EQ(index.game(m[2].rom).name, "Game 100");
}

}  // namespace

}  // namespace dk
