#include "catalog/catalog_file.h"

#include "frame/console.h"
#include "frame/error_codes.h"
#include "platform/dos_files.h"
#include "prompt/prompt_field.h"

namespace dk {

namespace {

char driveLetter(const std::string& drive) { return drive.empty() ? '?' : drive[0]; }

DosFiles& files(Program& p, int place) {
  if (p.platform.files == nullptr) raiseError(errcode::kDiskNotReady, place);
  return *p.platform.files;
}

RecordFile& openHandle(Program& p, int place) {
  if (!p.catalog.handle || !p.catalog.handle->isOpen()) raiseError(errcode::kFileNotOpen, place);
  return *p.catalog.handle;
}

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
      return errcode::kDeviceIo;
    case FileError::BadRecordNumber:
      return errcode::kBadRecordNumber;
    case FileError::NotAFile:
      return errcode::kPathAccess;
    case FileError::Closed:
      return errcode::kFileNotOpen;
  }
  return errcode::kDeviceIo;
}

std::string catalogDosName(std::string_view catalogExt) { return "DKEEPFIL." + trimRight(catalogExt); }

std::string catalogFileNameFor(std::string_view drive, std::string_view catalogExt) {
  return std::string(drive) + ":DKEEPFIL." + std::string(catalogExt);
}

void selectCatalog(Program& p, CatalogUse use) {
  for (;;) {
    clearScreen(p);
    locate(p, 12, 18);
    writeText(p, "Enter file extension for DKEEPFIL.***");
    p.prompt.promptValue = trimRight(p.catalog.catalogExt);
    p.prompt.promptLength = 3;
    promptField(p);
    if (p.prompt.promptEscaped) goToMainMenu();
    if (p.prompt.promptValue.empty() || p.prompt.promptValue.size() > 3) continue;

    std::string entry = upcaseEntry(p.prompt.promptValue);
    std::string ext = fitLeft(entry, 4);
    if (ext != p.catalog.catalogExt) {
      p.catalog.catalogExt = ext;
      p.sort.sortOrder = SortOrder::NotSorted;  // the index of the last catalog no longer applies
    }
    clearScreen(p);
    p.catalog.catalogFileName = catalogFileNameFor(p.frame.catalogDrive, ext);

    bool validName = isValidDosExtension(entry);
    if (use == CatalogUse::CreateIfMissing && !validName) {
      refuseExtension(p, entry);
      continue;
    }
    if (use == CatalogUse::MustExist) {
      FileError found = FileError::BadName;
      if (validName)
        found =
            files(p, place::kCatalogOpen).testExists(driveLetter(p.frame.catalogDrive), catalogDosName(ext));
      if (found != FileError::None) {
        missingCatalogDialogue(p);
        continue;
      }
    }

    openCatalogFile(p);
    loadHeaderCounts(p);
    writeBlanks(p, 18);
    writeText(p, "Volume Labels");
    writeNumber(p, p.catalog.labelCount);
    writeText(p, " Filenames");
    writeNumber(p, p.catalog.filenameCount);
    writeText(p, " Total");
    writeNumber(p, p.catalog.totalCount);
    newLine(p);
    timedPause(p);
    return;
  }
}

void openCatalogFile(Program& p) {
  p.catalog.catalogFileName = catalogFileNameFor(p.frame.catalogDrive, p.catalog.catalogExt);
  if (p.catalog.handle) p.catalog.handle->close();
  p.catalog.handle.reset();
  std::string ext = trimRight(p.catalog.catalogExt);
  if (!isValidDosExtension(ext)) raiseError(errcode::kBadFileName, place::kCatalogOpen);
  auto opened = files(p, place::kCatalogOpen)
                    .openRecordFile(driveLetter(p.frame.catalogDrive), catalogDosName(ext), true);
  if (opened.error != FileError::None) raiseError(errorCodeFor(opened.error), place::kCatalogOpen);
  p.catalog.handle = opened.file;
}

CatalogRecord readCatalogRecord(Program& p, int n) {
  CatalogRecord record;
  FileError e = openHandle(p, place::kCatalogRead).read(n, record.bytes);
  if (e != FileError::None) raiseError(errorCodeFor(e), place::kCatalogRead);
  return record;
}

void writeCatalogRecord(Program& p, int n, const CatalogRecord& record) {
  FileError e = openHandle(p, place::kCatalogWrite).write(n, record.bytes);
  if (e != FileError::None) raiseError(errorCodeFor(e), place::kCatalogWrite);
}

void syncCatalog(Program& p) {
  FileError e = openHandle(p, place::kCatalogWrite).sync();
  if (e != FileError::None) raiseError(errorCodeFor(e), place::kCatalogWrite);
}

void loadHeaderCounts(Program& p) {
  CatalogRecord header;
  FileError e = openHandle(p, place::kCatalogHeader).read(1, header.bytes);
  if (e != FileError::None) raiseError(errorCodeFor(e), place::kCatalogHeader);
  HeaderCounts counts = readHeaderCounts(header);
  p.catalog.labelCount = counts.labelCount;
  p.catalog.filenameCount = counts.filenameCount;
  p.catalog.totalCount = counts.totalCount;
}

void writeHeaderRecord(Program& p) {
  writeCatalogRecord(p, 1,
                     headerRecord({p.catalog.labelCount, p.catalog.filenameCount, p.catalog.totalCount}));
}

void rewriteCatalog(Program& p, char drive, std::string_view catalogExt,
                    const std::vector<CatalogRecord>& records) {
  std::string ext = trimRight(catalogExt);
  if (!isValidDosExtension(ext)) raiseError(errcode::kBadFileName, place::kCatalogWrite);
  std::string bytes;
  bytes.reserve(records.size() * kRecordLength);
  for (const CatalogRecord& r : records) bytes.append(r.bytes.data(), r.bytes.size());
  FileError e = files(p, place::kCatalogWrite).replaceFile(drive, catalogDosName(ext), bytes);
  if (e != FileError::None) raiseError(errorCodeFor(e), place::kCatalogWrite);
}

}  // namespace dk
