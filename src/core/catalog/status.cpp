#include "catalog/status.h"

namespace dk {

std::string Status::toString() const {
  if (isOk()) return "ok";
  std::string text = message_;
  if (fileError_ != FileError::None) {
    if (!text.empty()) text += ": ";
    text += fileErrorText(fileError_);
  }
  return text;
}

}  // namespace dk
