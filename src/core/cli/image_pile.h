#pragma once
// The files a scan or a verify is given, taken in two passes so that a pile
// of any size holds no more of its names at a time than a bounded measure
// (kPileNameBytesAtOnce): one that only counts them (for the progress bar's
// total and the count of what a stopped scan did not read) and tells of the
// folders that hold none, then one that hands them over in order as they
// are read, each folder listed again when it is reached.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/host_files.h"

namespace dk {

class ImagePile {
 public:
  // Counts the files `given` names as they stand now: a file as given, a
  // folder as the files it holds named like images or archives
  // (isImageFileIn), a drive letter ("A:", any case) as the image, device or
  // stack of images `drives` gives that drive. A folder that holds none, or
  // cannot be read, goes to `problems` as the line that says so ("PATH: no
  // diskette images in this folder", "PATH: cannot be read (Permission
  // denied)"). No name is kept and nothing is opened.
  ImagePile(const std::vector<std::string>& given, const DriveMap& drives, HostFiles& host,
            std::vector<std::string>& problems);

  // How many files the count found.
  size_t counted() const { return counted_; }

  // Hands each file to `each` in turn until it says false: the arguments in
  // order, a folder's files in byte order of their names, each folder
  // listed again when it is reached (so what is handed over is what it
  // holds then, which may be more or fewer than counted, never a file
  // twice). A folder the count told of is passed over; one that cannot be
  // read by the time it is reached goes to `problem` as the line that says
  // so. False when `each` stopped it.
  bool walk(const std::function<bool(const std::string& path)>& each,
            const std::function<void(const std::string& line)>& problem) const;

 private:
  struct Given {
    std::string path;      // as given, a drive letter as its drive's path
    bool told = false;     // a folder the count told of (none in it, or not read): not walked
    size_t nameBytes = 0;  // of the names counted in it (each with a NUL), when a folder
  };
  std::vector<Given> given_;
  HostFiles& host_;
  size_t counted_ = 0;
};

// The measure of a folder's names the walk holds, packed one after another
// (each with a NUL): from one listing at most twice this many bytes of
// them, and this many more while they are cut back to the least half. A
// folder whose names take more is listed again, after the last name handed
// over, for each one to two times this of them. One whose names take more
// than eight times this has an eighth of them as its measure, so that it is
// listed at most nine times (the count's and eight) whatever it holds.
constexpr size_t kPileNameBytesAtOnce = size_t{256} * 1024;

}  // namespace dk
