#include "catalog/catalog_file.h"

#include <algorithm>

#include "frame/console.h"
#include "frame/error_codes.h"
#include "platform/dos_files.h"
#include "prompt/prompt_field.h"

namespace dk {

namespace {

char driveLetter(const std::string& drive) { return drive.empty() ? '?' : drive[0]; }

// Shown instead of creating a file whose name DOS would refuse.
void refuseExtension(Program& p, const std::string& entry) {
  locate(p, 12, 18);
  writeText(p, "DKEEPFIL." + entry + " is not a valid file name");
  newLine(p);
  beep(p);
  pressAnyKey(p);
}

// The catalog could not be opened for reading. Returns when the user asks to
// try again (R) or picks another drive (A-F); any other answer goes to the menu.
void missingCatalogDialogue(Program& p) {
  clearScreen(p);
  locate(p, 12, 27);
  writeText(p, "NO " + p.catalog.catalogFileName + " ON DRIVE");
  newLine(p);
  beep(p);
  closeAllFiles(p);
  newLine(p);
  writeBlanks(p, 18);
  writeLine(p, "Put correct diskette in drive and press R key or");
  writeBlanks(p, 30);
  writeText(p, "select another drive");
  p.prompt.promptValue = "D";
  promptChar(p);  // Esc is not tested: the letter the field shows is the answer
  const std::string& answer = p.prompt.promptValue;
  if (answer == "R") return;
  if (answer.size() == 1 && DriveMap::validLetter(answer[0])) {
    p.frame.catalogDrive = answer;
    return;
  }
  goToMainMenu();
}

}  // namespace

DosFiles& dosFiles(Program& p, int place) {
  if (p.platform.files == nullptr) raiseError(errcode::kDiskNotReady, place);
  return *p.platform.files;
}

std::string askCatalogExtension(Program& p) {
  writeText(p, "Enter file extension for DKEEPFIL.***");
  p.prompt.promptValue = trimRight(p.catalog.catalogExt);
  p.prompt.promptLength = 3;
  promptField(p);
  if (p.prompt.promptEscaped) goToMainMenu();
  if (p.prompt.promptValue.empty() || p.prompt.promptValue.size() > 3) return "";
  return upcaseEntry(p.prompt.promptValue);
}

int errorCodeFor(FileError error) {
  switch (error) {
    case FileError::None:
      return 0;
    case FileError::NotFound:
      return errcode::kFileNotFound;
    case FileError::BadName:
      return errcode::kBadFileName;
    case FileError::NotReady:
      return errcode::kDiskNotReady;
    case FileError::WriteProtected:
      return errcode::kWriteProtected;
    case FileError::DiskFull:
      return errcode::kDiskFull;
    case FileError::DeviceIo:
    case FileError::TooLarge:
    case FileError::Unstorable:
      return errcode::kDeviceIo;
    case FileError::BadRecordNumber:
      return errcode::kBadRecordNumber;
    case FileError::NotAFile:
    case FileError::Locked:
      return errcode::kPathAccess;
    case FileError::Closed:
      return errcode::kFileNotOpen;
  }
  return errcode::kDeviceIo;
}

int errorCodeFor(const Status& status) {
  switch (status.code()) {
    case Status::Code::Ok:
      return 0;
    case Status::Code::NotFound:
      return errcode::kFileNotFound;
    case Status::Code::FileFailure:
      return errorCodeFor(status.fileError());
    case Status::Code::InUse:
      return errcode::kPathAccess;
    case Status::Code::CountsDisagree:
    case Status::Code::CatalogFull:
      return errcode::kBadRecordNumber;
    case Status::Code::NotFat:
    case Status::Code::ImageTooLarge:
    case Status::Code::NoLibrary:
    case Status::Code::Damaged:
      return errcode::kDiskNotReady;
  }
  return errcode::kDeviceIo;
}

void raiseOnFailure(const Status& status, int place) {
  if (!status.isOk()) raiseError(errorCodeFor(status), place);
}

Catalog& currentCatalog(Program& p, int place) {
  if (!p.catalog.handle || !p.catalog.handle->isOpen()) raiseError(errcode::kFileNotOpen, place);
  return *p.catalog.handle;
}

void showWarning(Program& p, const Status& status) {
  if (!status.hasWarning()) return;
  newLine(p);
  std::string line = kWarningMark + status.warning();
  if (line.size() > 79) line.resize(79);
  for (char& c : line)  // a host path may hold anything: the screen shows it as plain ASCII
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = '?';
  writeText(p, line);
  newLine(p);
  beep(p);
  pressAnyKey(p);
}

void catalogInUse(Program& p, const Status& status) {
  closeAllFiles(p);
  clearScreen(p);
  locate(p, 12, 1);
  writeText(p, std::string(std::max<int>(0, (80 - static_cast<int>(status.message().size())) / 2), ' '));
  writeText(p, status.message());
  newLine(p);
  beep(p);
  pressAnyKey(p);
  goToMainMenu();
}

std::string catalogFileNameFor(std::string_view drive, std::string_view catalogExt) {
  return std::string(drive) + ":DKEEPFIL." + std::string(catalogExt);
}

void selectCatalog(Program& p, CatalogUse use, CatalogAccess access) {
  for (;;) {
    clearScreen(p);
    locate(p, 12, 18);
    const std::string entry = askCatalogExtension(p);
    if (entry.empty()) continue;

    std::string ext = fitLeft(entry, 4);
    bool validName = isValidDosExtension(entry);
    clearScreen(p);
    if (use == CatalogUse::CreateIfMissing && !validName) {
      // A refused extension never becomes the default: the last accepted one stays.
      refuseExtension(p, entry);
      continue;
    }
    const std::string lastExt = p.catalog.catalogExt;
    p.catalog.catalogExt = ext;
    p.catalog.catalogFileName = catalogFileNameFor(p.frame.catalogDrive, ext);
    if (ext != lastExt)
      p.sort.sortOrder = SortOrder::NotSorted;  // the last catalog's index no longer applies
    if (use == CatalogUse::MustExist) {
      const bool found = validName && dosFiles(p, place::kCatalogOpen)
                                          .testExists(driveLetter(p.frame.catalogDrive), catalogDosName(ext))
                                          .isOk();
      if (!found) {
        if (!validName) p.catalog.catalogExt = lastExt;
        missingCatalogDialogue(p);
        continue;
      }
    }

    openCatalogFile(p, use == CatalogUse::CreateIfMissing ? CatalogAccess::Write : access);
    writeBlanks(p, 18);
    writeText(p, "Volume Labels");
    const HeaderCounts& counts = catalogCounts(p);
    writeNumber(p, counts.labelCount);
    writeText(p, " Filenames");
    writeNumber(p, counts.filenameCount);
    writeText(p, " Total");
    writeNumber(p, counts.totalCount);
    newLine(p);
    timedPause(p);
    return;
  }
}

void openCatalogFile(Program& p, CatalogAccess access) {
  p.catalog.catalogFileName = catalogFileNameFor(p.frame.catalogDrive, p.catalog.catalogExt);
  if (p.catalog.handle) p.catalog.handle->close();
  p.catalog.handle.reset();
  std::unique_ptr<Catalog> opened;
  const CatalogUse use = access == CatalogAccess::Write ? CatalogUse::CreateIfMissing : CatalogUse::MustExist;
  Status s = Catalog::open(dosFiles(p, place::kCatalogOpen), driveLetter(p.frame.catalogDrive),
                           p.catalog.catalogExt, use, access, opened);
  if (s.code() == Status::Code::InUse) catalogInUse(p, s);
  if (s.code() == Status::Code::NotFound && s.fileError() == FileError::NotFound &&
      !isValidDosExtension(trimRight(p.catalog.catalogExt)))
    raiseError(errcode::kBadFileName, place::kCatalogOpen);
  raiseOnFailure(s, place::kCatalogOpen);
  p.catalog.handle = std::move(opened);
}

const HeaderCounts& catalogCounts(Program& p) { return currentCatalog(p, place::kCatalogHeader).counts(); }

CatalogRecord readCatalogRecord(Program& p, int n) {
  CatalogRecord record;
  raiseOnFailure(currentCatalog(p, place::kCatalogRead).read(n, record), place::kCatalogRead);
  return record;
}

void InPlaceChanges::write(int n, const CatalogRecord& record) {
  Catalog& catalog = currentCatalog(p_, place::kCatalogWrite);
  const bool seen = std::any_of(before_.begin(), before_.end(), [n](const auto& b) { return b.first == n; });
  if (!seen) {
    CatalogRecord old;
    raiseOnFailure(catalog.read(n, old), place::kCatalogRead);
    before_.emplace_back(n, old);
  }
  const Status s = catalog.write(n, record);
  if (s.isOk()) return;
  // Put back what was there, the latest change first.
  for (auto it = before_.rbegin(); it != before_.rend(); ++it) (void)catalog.write(it->first, it->second);
  (void)catalog.sync();
  before_.clear();
  raiseOnFailure(s, place::kCatalogWrite);
}

Status InPlaceChanges::sync() {
  Catalog& catalog = currentCatalog(p_, place::kCatalogWrite);
  Status s = catalog.sync();
  if (s.isOk()) return s;
  return Status::okWithWarning(catalog.dosName() +
                               " holds the changes, but the last sync failed: " + s.toString());
}

void writeCatalogRecord(Program& p, int n, const CatalogRecord& record) {
  raiseOnFailure(currentCatalog(p, place::kCatalogWrite).write(n, record), place::kCatalogWrite);
}

void syncCatalog(Program& p) {
  raiseOnFailure(currentCatalog(p, place::kCatalogWrite).sync(), place::kCatalogWrite);
}

void loadHeaderCounts(Program& p) {
  Catalog& catalog = currentCatalog(p, place::kCatalogHeader);
  raiseOnFailure(catalog.reloadCounts(), place::kCatalogHeader);
}

}  // namespace dk
