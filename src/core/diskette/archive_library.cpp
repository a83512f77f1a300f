/*
 * Opens libarchive with dlopen and fills a table of function pointers by name, so that its absence
 * becomes a text to report. The first request does the loading; its outcome, good or bad, is kept
 * and serves every later request.
 */
#include "diskette/archive_library.h"

#include <dlfcn.h>

#include <mutex>

namespace dk::fat {

namespace {

constexpr const char* kLibraryName = "libarchive.so.13";

// The cast takes its type from the table's field, and dlsym checks only the name, so the field's
// signature must match the library's function. Only the first name not found is kept in missing,
// though the later lookups still run.
template <typename Function>
bool bind(void* handle, const char* name, Function& out, std::string& missing) {
  out = reinterpret_cast<Function>(dlsym(handle, name));
  if (out == nullptr && missing.empty()) missing = name;
  return out != nullptr;
}

struct Loaded {
  ArchiveLibrary library;
  bool ok = false;
  std::string problem;
};

Loaded load() {
  Loaded l;
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the library's symbols out of those used to resolve libraries loaded later.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading the message clears it, so dlerror is called once and its result tested for null.
    const char* why = dlerror();
    l.problem = std::string("libarchive cannot be loaded: ") + (why ? why : kLibraryName);
    return l;
  }
  ArchiveLibrary& a = l.library;
  std::string missing;
  bind(handle, "archive_read_new", a.read_new, missing);
  bind(handle, "archive_read_free", a.read_free, missing);
  bind(handle, "archive_read_support_filter_gzip", a.support_filter_gzip, missing);
  bind(handle, "archive_read_support_filter_bzip2", a.support_filter_bzip2, missing);
  bind(handle, "archive_read_support_filter_xz", a.support_filter_xz, missing);
  bind(handle, "archive_read_support_format_zip", a.support_format_zip, missing);
  bind(handle, "archive_read_support_format_7zip", a.support_format_7zip, missing);
  bind(handle, "archive_read_support_format_tar", a.support_format_tar, missing);
  bind(handle, "archive_read_support_format_gnutar", a.support_format_gnutar, missing);
  bind(handle, "archive_read_support_format_raw", a.support_format_raw, missing);
  bind(handle, "archive_read_set_read_callback", a.set_read_callback, missing);
  bind(handle, "archive_read_set_seek_callback", a.set_seek_callback, missing);
  bind(handle, "archive_read_set_skip_callback", a.set_skip_callback, missing);
  bind(handle, "archive_read_set_callback_data", a.set_callback_data, missing);
  bind(handle, "archive_read_open1", a.open1, missing);
  bind(handle, "archive_read_next_header", a.next_header, missing);
  bind(handle, "archive_read_data", a.read_data, missing);
  bind(handle, "archive_format", a.format, missing);
  bind(handle, "archive_filter_count", a.filter_count, missing);
  bind(handle, "archive_set_error", a.set_error, missing);
  bind(handle, "archive_error_string", a.error_string, missing);
  bind(handle, "archive_entry_filetype", a.entry_filetype, missing);
  bind(handle, "archive_entry_pathname", a.entry_pathname, missing);
  bind(handle, "archive_entry_hardlink", a.entry_hardlink, missing);
  bind(handle, "archive_entry_size", a.entry_size, missing);
  bind(handle, "archive_entry_size_is_set", a.entry_size_is_set, missing);
  // One absent function refuses the whole table: ok stays false, and no caller gets a partly
  // filled one.
  if (!missing.empty()) {
    l.problem = std::string(kLibraryName) + " has no " + missing;
    return l;  // the handle stays open: nothing else will load it
  }
  l.ok = true;
  return l;
}

}  // namespace

const ArchiveLibrary* archiveLibrary(std::string& problem) {
  static std::once_flag once;
  static Loaded loaded;  // written once, read only afterwards
  std::call_once(once, [] { loaded = load(); });
  // A failed load is not tried again, as call_once has already run; problem is written only on
  // this path.
  if (!loaded.ok) {
    problem = loaded.problem;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace dk::fat
