#pragma once
// The result of an operation on a catalog: success, or what went wrong and a
// message for people. Catalog operations return one and never draw; the
// commands turn it into their screens and errors.
#include <string>
#include <utility>

#include "platform/record_file.h"

namespace dk {

class Status {
 public:
  enum class Code {
    Ok,
    FileFailure,     // a file operation failed; fileError() says how
    NotFound,        // the catalog does not exist (or its name cannot exist)
    CountsDisagree,  // the header does not describe the records the file holds
    CatalogFull,     // the entries would pass the limit of a catalog; nothing was written
    InUse,           // another program holds the catalog
  };

  Status() = default;  // success
  static Status ok() { return {}; }
  static Status fileFailure(FileError error, std::string message) {
    return {Code::FileFailure, error, std::move(message)};
  }
  static Status notFound(std::string message) {
    return {Code::NotFound, FileError::NotFound, std::move(message)};
  }
  static Status countsDisagree(std::string message) {
    return {Code::CountsDisagree, FileError::None, std::move(message)};
  }
  static Status catalogFull(std::string message) {
    return {Code::CatalogFull, FileError::None, std::move(message)};
  }
  static Status inUse(std::string message) { return {Code::InUse, FileError::None, std::move(message)}; }

  bool isOk() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  // The file error behind FileFailure and NotFound; None for the other codes.
  FileError fileError() const { return fileError_; }
  const std::string& message() const { return message_; }
  // "ok", or the message with the file error's text after it.
  std::string toString() const;

 private:
  Status(Code code, FileError error, std::string message)
      : code_(code), fileError_(error), message_(std::move(message)) {}

  Code code_ = Code::Ok;
  FileError fileError_ = FileError::None;
  std::string message_;
};

}  // namespace dk
