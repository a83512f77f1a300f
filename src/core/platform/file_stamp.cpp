#include "platform/file_stamp.h"

namespace dk {

FileStamp fileStampOf(const std::string& hostPath, HostFiles& host) {
  HostFileInfo info;
  if (hostPath.empty() || host.stat(hostPath, info) != 0) return {};
  FileStamp s;
  s.present = true;
  s.device = info.device;
  s.inode = info.inode;
  s.size = static_cast<int64_t>(info.size);
  s.modifiedNs = info.modifiedNs;
  return s;
}

}  // namespace dk
