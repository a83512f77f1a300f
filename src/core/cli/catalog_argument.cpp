#include "cli/catalog_argument.h"

#include "text/text.h"

namespace dk {

namespace {

constexpr std::string_view kCatalogStem = "DKEEPFIL.";

// "DKEEPFIL.XYZ" in any case: the extension; "" when `name` is no catalog's name.
std::string catalogExtensionOf(std::string_view name) {
  if (name.size() <= kCatalogStem.size() || upcaseEntry(name.substr(0, kCatalogStem.size())) != kCatalogStem)
    return "";
  return upcaseEntry(name.substr(kCatalogStem.size()));
}

}  // namespace

bool parseCatalogName(std::string_view arg, CatalogName& out, std::string& problem) {
  out = CatalogName{};
  const char letter = arg.size() >= 2 ? asciiUpper(arg[0]) : '\0';
  const bool driveForm = arg.size() >= 3 && arg[1] == ':' && DriveMap::validLetter(letter) &&
                         arg.find('/') == std::string_view::npos;
  if (driveForm) {
    std::string_view rest = arg.substr(2);
    std::string ext = catalogExtensionOf(rest);
    if (ext.empty()) ext = upcaseEntry(rest);
    if (!isValidDosExtension(ext)) {
      problem = "catalog " + std::string(arg) +
                ": the extension must be 1 to 3 characters that DOS takes in a file name";
      return false;
    }
    out.drive = letter;
    out.ext = ext;
    out.shown = std::string(1, letter) + ":" + std::string(kCatalogStem) + ext;
    return true;
  }
  const size_t slash = arg.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? arg : arg.substr(slash + 1);
  const std::string ext = catalogExtensionOf(file);
  if (ext.empty() || !isValidDosExtension(ext)) {
    problem = "catalog " + std::string(arg) +
              ": expected X:EXT (a drive A-F and an extension) or a path to a " + std::string(kCatalogStem) +
              "EXT file";
    return false;
  }
  out.drive = 'A';
  out.ext = ext;
  out.folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(arg.substr(0, slash));
  out.shown = std::string(arg);
  return true;
}

Status openNamedCatalog(const CatalogName& name, const DriveMap& drives, CatalogUse use, CatalogAccess access,
                        OpenedCatalog& out, const OpenFiles& openFiles) {
  DriveMap map = drives;
  if (!name.folder.empty()) {
    map = DriveMap{};
    map.dataDir = drives.dataDir;
    map.paths[name.drive - 'A'] = name.folder;
  }
  out.files = openFiles ? openFiles(map) : std::make_unique<DosFiles>(map);
  out.shown = name.shown;
  return Catalog::open(*out.files, name.drive, name.ext, use, access, out.catalog);
}

std::string describeFailure(const Status& status, const std::string& shown) {
  switch (status.code()) {
    case Status::Code::Ok:
      return shown + ": ok";
    case Status::Code::NotFound:
      return shown + ": no such catalog";
    case Status::Code::InUse: {
      const std::string& m = status.message();
      const size_t at = m.find(" is in use by ");
      return shown + (at == std::string::npos ? ": in use by another program" : ":" + m.substr(at + 3));
    }
    case Status::Code::CountsDisagree:
      return shown + ": the header counts do not agree with the records - catalog not extended";
    case Status::Code::CatalogFull:
      return shown + ": the catalog would pass " + std::to_string(kMaxTotalCount) + " entries";
    case Status::Code::NotFat:
    case Status::Code::ImageTooLarge:
    case Status::Code::NoLibrary:
    case Status::Code::Damaged:
      return shown + ": " + status.message();
    case Status::Code::FileFailure:
      break;
  }
  return shown + ": " + fileErrorText(status.fileError());
}

}  // namespace dk
