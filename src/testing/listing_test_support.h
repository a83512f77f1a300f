#pragma once
// For the listing tests: a host whose index positions hold given records, and
// a sink that keeps what it was given.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "listing/listing.h"

namespace dk {

struct OutputFailed : std::runtime_error {
  OutputFailed() : std::runtime_error("the listing output failed") {}
};

struct TestHost : ListingHost {
  std::vector<CatalogRecord> positions{CatalogRecord{}};  // [0] unused, [1] the header
  std::vector<std::string> screen;                        // screen lines
  int pollsBeforeAbandon = -1;                            // -1: never abandon
  int polls = 0;

  void add(const CatalogRecord& r) { positions.push_back(r); }
  // The counts of the entries added so far, as a consistent header has them.
  HeaderCounts counts() const {
    HeaderCounts c{};
    for (size_t i = 2; i < positions.size(); ++i)
      (positions[i].isVolumeLabelRecord() ? c.labelCount : c.filenameCount)++;
    c.totalCount = static_cast<int16_t>(c.labelCount + c.filenameCount);
    return c;
  }

  // The record at `position`, numbered with its position.
  ListedRecord recordAt(int position) override {
    if (position < 1 || position >= static_cast<int>(positions.size())) {
      ADD_FAILURE() << "read at position " << position;
      return {};
    }
    return {positions[static_cast<size_t>(position)], position};
  }
  bool keepGoing() override { return pollsBeforeAbandon < 0 || ++polls <= pollsBeforeAbandon; }
  void screenLine(std::string_view text) override { screen.emplace_back(text); }
  void showStatus() override {}
  [[noreturn]] void outputFailed(const Status&) override { throw OutputFailed(); }
};

// Keeps every line; a page break is kept as a line "\f".
struct CaptureSink : ListingSink {
  explicit CaptureSink(LineForm f = LineForm::Paper) : lineForm(f) {}
  LineForm lineForm;
  std::vector<ListingLine> lines;

  LineForm form() const override { return lineForm; }
  bool begin() override { return true; }
  bool write(const ListingLine& line) override {
    lines.push_back(line);
    return true;
  }
  bool pageBreak() override {
    ListingLine formFeed;
    formFeed.text = "\f";
    lines.push_back(formFeed);
    return true;
  }
  bool finish() override { return true; }
  void close() override {}

  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const ListingLine& l : lines) all.push_back(l.text);
    return all;
  }
  // Lines below the heading on each page, page by page: a page break starts the next.
  std::vector<int> linesPerPage() const {
    std::vector<int> pages{0};
    for (const ListingLine& l : lines) {
      if (l.text == "\f")
        pages.push_back(0);
      else if (l.kind != LineKind::PageHeading)
        ++pages.back();
    }
    return pages;
  }
};

}  // namespace dk
