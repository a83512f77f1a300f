#pragma once
// One program on the fake platform, with its drives in a temporary folder,
// for tests that run the whole program or one command from a key script.
#include <functional>
#include <string>

#include "diskette/diskette_drives.h"
#include "fake_platform.h"
#include "faulty_host_files.h"
#include "frame/program.h"
#include "platform/dos_files.h"

namespace dk {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class RunEnd { Returned, BackToMenu, EndProgram, ScriptExhausted };

struct TestMachine {
  TestMachine();

  FakePlatform fake;
  TempDir dir;
  // The host file system the drives use: the real one, failing what a test's rule picks.
  FaultyHostFiles host;
  // Every drive X is the folder dir/X: DOS files there, or diskette images read as a stack.
  DosFiles files;
  DisketteDrives diskettes;
  Program p;

  // The host folder of drive X (created).
  std::string driveFolder(char letter) const;

  // Runs `body` until it returns, leaves for the menu, ends the program or
  // waits for a key after the script is used up.
  RunEnd run(const std::function<void()>& body);

  // Row 1-25 without trailing blanks.
  std::string row(int r) const;
  // The attribute of one cell.
  uint8_t attrAt(int r, int c) const { return p.console.screen.at(r, c).attr; }
  // Every row joined by "\n", trailing blanks removed.
  std::string screenText() const;
  // Whether some row contains `text`.
  bool screenHas(const std::string& text) const;
  // Whether some ended line contains `text`.
  bool transcriptHas(const std::string& text) const;
};

}  // namespace dk
