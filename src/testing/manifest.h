#pragma once
// Text manifests that describe a sample diskette (docs/diskettes.md has the
// format): one statement a line, read into an ImageBuilder.
#include <optional>
#include <string>
#include <string_view>

#include "image_builder.h"

namespace dk::fat {

struct ManifestResult {
  std::optional<ImageBuilder> builder;  // set on success
  std::string error;                    // "line N: what is wrong" on failure
};

// Reads a manifest. Names must be DOS 8.3 names in capitals; dates
// YYYY-MM-DD from 1980 to 2107, times HH:MM or HH:MM:SS.
ManifestResult parseManifest(std::string_view text);

}  // namespace dk::fat
