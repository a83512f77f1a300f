#pragma once
// Catalogs whose diskettes have trees in the deep index, for the tests of
// the commands that must keep the two in step: small images scanned into a
// catalog by the scan subcommand itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli_test_support.h"
#include "fixture_support.h"
#include "image_builder.h"
#include "test_support.h"

namespace dk::testing {

// A 360K diskette labelled `label` whose root holds F0.DAT to F<files-1>.DAT
// and a folder SUB with DEEP.DAT in it, written into <data>/img.
inline std::string treeImage(const std::string& data, const std::string& label, int files) {
  fat::ImageBuilder b(fat::DiskFormat::k360K);
  b.label(label);
  for (int i = 0; i < files; ++i)
    b.file("F" + std::to_string(i) + ".DAT", 100u * static_cast<uint32_t>(i), 0, 0);
  b.dir("SUB", 0, 0).file("SUB/DEEP.DAT", 10, 0, 0);
  std::filesystem::create_directories(data + "/img");
  std::string path = data + "/img/" + label + std::to_string(files) + ".img";
  fat::writeFile(path, fat::mustBuild(b));
  return path;
}

// Those diskettes (label, files) scanned, in order, into DKEEPFIL.<ext> on
// drive B of the data folder `data` (a diskette given twice is catalogued twice).
inline void scanWithTrees(const std::string& data, const std::string& ext,
                          const std::vector<std::pair<std::string, int>>& diskettes) {
  CliRunner cli;
  cli.drives = DriveMap::defaults(data);
  std::filesystem::create_directories(data + "/B");
  std::vector<std::string> args{"B:" + ext, "--again"};
  for (const auto& [label, files] : diskettes) args.push_back(treeImage(data, label, files));
  const CliRun r = cli.run("scan", args);
  ASSERT_EQ(r.status, 0) << r.err;
}

// Marks records `from` to `to` of the catalog at `path` for erasure.
inline void markForErasure(const std::string& path, int from, int to) {
  std::string bytes = slurp(path);
  for (int n = from; n <= to; ++n) bytes[static_cast<size_t>(n - 1) * kRecordLength] = 'D';
  spit(path, bytes);
}

}  // namespace dk::testing
