#pragma once
// Error codes and place numbers shown by the common error handler as
// "ERROR  <code>  AT LINE  <place>". Both lists live here and only here.

namespace dk {

namespace errcode {
constexpr int kSubscriptOutOfRange = 9;  // more entries than the sort index holds
constexpr int kDeviceTimeout = 24;       // device did not answer
constexpr int kPrinterNotReady = 27;     // printer not ready / out of paper
constexpr int kFileNotOpen = 52;         // a record read or written with no file open
constexpr int kFileNotFound = 53;        // file not found
constexpr int kDeviceIo = 57;            // read or write failed on the device
constexpr int kDiskFull = 61;            // no room left on the drive
constexpr int kBadRecordNumber = 63;     // record number outside the file
constexpr int kBadFileName = 64;         // a name DOS would refuse
constexpr int kWriteProtected = 70;      // the file or drive can only be read
constexpr int kDiskNotReady = 71;        // drive not ready
constexpr int kPathAccess = 75;          // the drive's folder cannot be used
}  // namespace errcode

// Program steps, numbered in the order the program meets them.
namespace place {
constexpr int kStartup = 100;
constexpr int kMainMenu = 200;
constexpr int kHelpScreen = 300;
constexpr int kCatalogOpen = 1000;    // opening a catalog file
constexpr int kCatalogHeader = 1010;  // reading the header record
constexpr int kCatalogRead = 1020;    // reading a catalog record
constexpr int kCatalogWrite = 1030;   // writing a catalog record
constexpr int kDirectoryScan = 2000;  // reading a diskette's directory
constexpr int kLabelWrite = 2100;     // writing a volume label
constexpr int kReadDirectories = 2200;
constexpr int kConversion = 2300;        // the foreign conversion
constexpr int kConversionWrite = 2310;   // writing the converted catalog
constexpr int kSortIndex = 5100;         // sorting the index
constexpr int kListingOutput = 6100;     // the listing output: screen or printer
constexpr int kMarkErase = 7100;         // mark and erase
constexpr int kDescribeEntries = 7200;   // description entry
constexpr int kCopyDescriptions = 7300;  // copy descriptions
constexpr int kConcatenate = 7400;       // concatenating two catalogs
}  // namespace place

}  // namespace dk
