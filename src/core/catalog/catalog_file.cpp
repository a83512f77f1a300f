#include "catalog/catalog_file.h"

#include <algorithm>

#include "frame/console.h"
#include "frame/error_codes.h"
#include "platform/dos_files.h"

namespace dk {

namespace {

char driveLetter(const std::string& drive) { return drive.empty() ? '?' : drive[0]; }

// CatalogState::openFileStamp: the stamp, when the main catalog is open.
std::optional<FileStamp> openCatalogStamp(const Program& p) {
  if (!p.catalog.handle || !p.catalog.handle->isOpen()) return std::nullopt;
  return catalogFileStamp(p);
}

}  // namespace

FileStamp catalogFileStamp(const Program& p) {
  if (!p.catalog.handle || !p.catalog.handle->isOpen() || p.platform.files == nullptr) return {};
  FileError error = FileError::None;
  const Catalog& c = *p.catalog.handle;
  const std::string path = p.platform.files->hostPathFor(c.drive(), c.dosName(), error, false);
  return error == FileError::None ? fileStampOf(path, p.platform.files->host()) : FileStamp{};
}

DosFiles& dosFiles(Program& p, int place) {
  if (p.platform.files == nullptr) raiseError(errcode::kDiskNotReady, place);
  return *p.platform.files;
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
  if (!status.isOk()) raiseError(errorCodeFor(status), place, status);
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
  writeText(p, printableText(line));  // a host path may hold anything: the screen shows it as plain ASCII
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
  p.catalog.openFileStamp = openCatalogStamp;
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
  (void)catalog.sync();  // putting back is all that can be done here: s, the first failure, is told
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
