#pragma once
// Diskette images as the batch commands read them: the diskettes of one file
// (an image, or each image of an archive) read into the catalog entries the
// read-directories command would write for them. The files a list of files
// and folders names are walked in image_pile.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/diskette_match.h"
#include "deep_index/deep_index.h"
#include "platform/drive_map.h"
#include "platform/host_files.h"

namespace dk {

// An image inside an archive is named PATH, a NUL byte, MEMBER (no path
// holds a NUL byte); shownImage says it as PATH:MEMBER, else the image as it is.
std::string shownImage(const std::string& image);

struct ImageRead {
  enum class Outcome {
    Read,      // `diskette` holds its entries
    Failed,    // missing, unreadable, damaged or not a FAT diskette: `problem` says which
    Bypassed,  // no files on it
  };
  Outcome outcome = Outcome::Failed;
  std::string problem;         // "no such file", "read error", ...
  std::string ownLabel;        // the diskette's own label (11 bytes), "" when it has none
  std::string label;           // the label its entries carry (11 bytes): its own, from the name, or blanks
  bool labelFromName = false;  // `label` was taken from the image's file name
  DisketteEntries diskette;    // file records, then the volume-label record
  uint64_t byteTotal = 0;
  IndexedDiskette tree;  // its whole tree as the deep index keeps it (when Read)
};

// What a reader of images does after a diskette: go on, or stop, the
// diskette given counted as catalogued (After) or not (Before).
enum class NextImage { Go, StopBefore, StopAfter };

struct ImagesRead {
  bool stopped = false;   // a NextImage::Stop ended the reading
  size_t notReached = 0;  // diskettes of the file not catalogued because of it
};

struct ImageReadOptions {
  bool labelFromName = false;  // a diskette without a label takes its image's name
  bool hash = false;           // every file's contents and the image hashed into the tree
};

// Reads the diskettes the file `path` holds as the read-directories command
// reads a diskette, each handed to `each` in turn: the image itself, or each
// image of an archive in the order the archive holds them (the file opened
// once and read from its start to its end). An image inside an archive is
// named PATH NUL MEMBER. A file that cannot be read, an archive that holds
// no images or is damaged part-way, and a member that is no image (a link, a
// damaged or oversized member, no FAT volume) are each handed over as
// Failed, named by the archive or the member, with the reason.
// A diskette without a label of its own gets blanks, or with `labelFromName`
// the image's file name (the member's inside an archive; an image packed
// alone loses both extensions) without its extension, kept as a typed label
// is (capitals and digits, at most 11). Every call goes through `host`; a
// file that cannot be read says why in the system's words ("cannot be read
// (Permission denied)").
// With `hash`, each diskette's tree holds its files' digests and the image's
// (see addContents): the read then costs a pass over every file and the image.
ImagesRead readImagesIn(const std::string& path, const ImageReadOptions& options, HostFiles& host,
                        const std::function<NextImage(const std::string& image, ImageRead& read)>& each);
ImagesRead readImagesIn(const std::string& path, bool labelFromName, HostFiles& host,
                        const std::function<NextImage(const std::string& image, ImageRead& read)>& each);

// "IMAGE: WORK, 4 files, 95312 bytes" and " (label from the file name)" where that is so.
std::string describeRead(const std::string& image, const ImageRead& read);

}  // namespace dk
