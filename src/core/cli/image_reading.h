#pragma once
// Diskette images as the batch commands read them: the images a list of
// files and folders names, and one image read into the catalog entries the
// read-directories command would write for it.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/diskette_match.h"
#include "platform/drive_map.h"
#include "platform/host_files.h"

namespace dk {

// The images named: files as given, folders as the images they hold, in
// name order, archives (also in a folder) as the images they hold, in member
// name order, a drive letter ("A:", any case) as the image, device or stack
// of images `drives` gives that drive. A folder or archive that holds none,
// and a folder that cannot be read, goes to `problems` as the line that says
// so ("PATH: no diskette images in this folder", "PATH: cannot be read
// (Permission denied)"). A folder's file named like an image is not looked into here:
// when it holds an archive, readImageForCatalog says so (Outcome::Archive).
// An image inside an archive is named PATH, a NUL byte, MEMBER (no path
// holds a NUL byte); shownImage says it as PATH:MEMBER.
std::vector<std::string> expandImages(const std::vector<std::string>& given, const DriveMap& drives,
                                      std::vector<std::string>& problems, HostFiles& host = realHostFiles());

// "PATH:MEMBER" for an image inside an archive, else the image as it is.
std::string shownImage(const std::string& image);

struct ImageRead {
  enum class Outcome {
    Read,      // `diskette` holds its entries
    Failed,    // missing, unreadable or not a FAT diskette: `problem` says which
    Bypassed,  // no files on it
    Archive,   // an archive of images where an image was listed: `members` are its images
  };
  Outcome outcome = Outcome::Failed;
  std::string problem;         // "no such file", "read error", ...
  std::string ownLabel;        // the diskette's own label (11 bytes), "" when it has none
  std::string label;           // the label its entries carry (11 bytes): its own, from the name, or blanks
  bool labelFromName = false;  // `label` was taken from the image's file name
  DisketteEntries diskette;    // file records, then the volume-label record
  uint64_t byteTotal = 0;
  std::vector<std::string> members;  // Archive: its images, as expandImages names them
};

// Reads `image` as the read-directories command reads a diskette. A diskette
// without a label of its own gets blanks, or with `labelFromName` the image's
// file name (the member's inside an archive; an image packed alone loses both
// extensions) without its extension, kept as a typed label is (capitals and
// digits, at most 11).
// The image is read through `host`; one that cannot be read says why in the
// system's words ("cannot be read (Permission denied)").
ImageRead readImageForCatalog(const std::string& image, bool labelFromName,
                              HostFiles& host = realHostFiles());

// "IMAGE: WORK, 4 files, 95312 bytes" and " (label from the file name)" where that is so.
std::string describeRead(const std::string& image, const ImageRead& read);

}  // namespace dk
