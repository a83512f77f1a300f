#pragma once
// State of the read-directories command that lives for the whole run.
#include <functional>
#include <string>

namespace dk {

struct Program;
struct ScanArrays;  // input/directory_scan.h

struct InputState {
  std::string currentLabel;  // label of the diskette last catalogued, 11 chars; empty at start
  bool labelBypass = false;  // once set, stays set until the program ends
  std::string readDrive;     // "A" or "B": the drive the diskettes are read from; never the catalog drive
  int nextRecord = 0;        // record number at which the next entry record is written

  // Tests may put a scripted diskette in the drive: when set, these run in
  // place of the directory scan and the volume label writer.
  std::function<void(Program&, ScanArrays&)> scanStandIn;
  std::function<bool(Program&, char, const std::string&)> labelWriterStandIn;
};

}  // namespace dk
