#include "diskette/packed_image.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "diskette/archive_library.h"
#include "diskette/sector_image.h"

namespace dk::fat {

namespace {

// What a walk through a compressed or solid archive may unpack to reach its
// members: a bomb that would take minutes to walk is not read.
constexpr int64_t kMaxWalkedBytes = int64_t{1} << 30;
constexpr size_t kMaxMembers = 65536;
constexpr size_t kReadChunk = size_t{64} * 1024;

std::string lowerExtension(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

bool oneOf(const std::string& ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// libarchive's functions. Requires: the library was loaded (PackedReader::open
// returns no reader otherwise), so only code holding an archive calls this.
const ArchiveLibrary& la() {
  std::string unused;
  return *archiveLibrary(unused);
}

// The archive's bytes, read through the medium for libarchive; the first
// failure of the medium is kept, to be told in place of libarchive's words.
struct Source {
  Medium* medium = nullptr;
  std::unique_ptr<Medium> owned;
  uint64_t at = 0;
  Status failure;
  std::array<uint8_t, kReadChunk> buffer{};
};

la_ssize_t readSource(struct archive* a, void* data, const void** out) {
  Source& s = *static_cast<Source*>(data);
  const uint64_t size = s.medium->size();
  const uint64_t n = std::min<uint64_t>(s.buffer.size(), size - std::min(s.at, size));
  if (n > 0) {
    if (Status r = s.medium->read(s.at, std::span<uint8_t>(s.buffer.data(), n)); !r.isOk()) {
      if (s.failure.isOk()) s.failure = r;
      la().set_error(a, EIO, "read error");
      return -1;
    }
  }
  s.at += n;
  *out = s.buffer.data();
  return static_cast<la_ssize_t>(n);
}

la_int64_t seekSource(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& s = *static_cast<Source*>(data);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(s.at)
                                            : static_cast<int64_t>(s.medium->size());
  const int64_t to = base + offset;
  if (to < 0) return ARCHIVE_FATAL;
  s.at = static_cast<uint64_t>(to);
  return to;
}

la_int64_t skipSource(struct archive*, void* data, la_int64_t request) {
  Source& s = *static_cast<Source*>(data);
  const uint64_t size = s.medium->size();
  const uint64_t left = size - std::min(s.at, size);
  const uint64_t n = std::min<uint64_t>(left, request < 0 ? 0 : static_cast<uint64_t>(request));
  s.at += n;
  return static_cast<la_int64_t>(n);
}

struct ArchiveFree {
  void operator()(struct archive* a) const { la().read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;

bool isFile(struct archive_entry* e) { return la().entry_filetype(e) == AE_IFREG; }

std::string nameOf(struct archive_entry* e) {
  const char* name = la().entry_pathname(e);
  return name ? name : "";
}

// What a member named as an image is instead, for the line saying it was
// skipped; "" for a regular file (read) or a folder (passed over quietly).
std::string notAFileKind(struct archive_entry* e) {
  if (la().entry_hardlink(e) != nullptr) return "a hard link";
  switch (la().entry_filetype(e)) {
    case AE_IFREG:
    case AE_IFDIR:
      return "";
    case AE_IFLNK:
      return "a symbolic link";
    case AE_IFCHR:
      return "a character device";
    case AE_IFBLK:
      return "a block device";
    case AE_IFIFO:
      return "a FIFO";
    case AE_IFSOCK:
      return "a socket";
    default:
      return "not a regular file";
  }
}

Status tooLargeMember() {
  return Status::refused(Status::Code::ImageTooLarge, "unpacks to more than 16 MB - not read");
}

// A medium another holds, lent to a reader.
class BorrowedMedium : public Medium {
 public:
  explicit BorrowedMedium(Medium& inner) : inner_(inner) {}
  uint64_t size() const override { return inner_.size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override { return inner_.read(offset, out); }

 private:
  Medium& inner_;
};

}  // namespace

struct PackedReader::State {
  Source source;
  ArchivePtr archive;
  struct archive_entry* first = nullptr;  // the first header, read by open
  int firstResult = ARCHIVE_OK;
  bool firstTaken = false;
  bool done = false;
  bool single = false;
  size_t members = 0;
  int64_t walked = 0;
  const std::string* only = nullptr;  // when set, only the image of this name is unpacked
  std::array<uint8_t, kReadChunk> chunk{};

  // Why the archive cannot be read further: the medium's failure, or
  // libarchive's reason.
  Status failure() const {
    if (!source.failure.isOk()) return source.failure;
    const char* why = la().error_string(archive.get());
    return Status::refused(Status::Code::Damaged,
                           why != nullptr && *why != '\0' ? why : "libarchive gives no reason");
  }

  int nextHeader(struct archive_entry*& entry) {
    if (!firstTaken) {
      firstTaken = true;
      entry = first;
      return firstResult;
    }
    return la().next_header(archive.get(), &entry);
  }

  // Whether walking past members costs unpacking them.
  bool walkUnpacks() const {
    return la().filter_count(archive.get()) > 1 || la().format(archive.get()) == ARCHIVE_FORMAT_7ZIP;
  }

  // Counts a member walked over; false (and `end`) when the archive passes
  // what is walked.
  bool walk(struct archive_entry* entry, Status& end) {
    if (++members > kMaxMembers) {
      end = Status::refused(Status::Code::ImageTooLarge, "holds more than " + std::to_string(kMaxMembers) +
                                                             " members - the rest not read");
      return false;
    }
    walked += std::max<int64_t>(0, la().entry_size(entry));
    if (walkUnpacks() && walked > kMaxWalkedBytes) {
      end = Status::refused(Status::Code::ImageTooLarge, "unpacks to more than 1 GB - the rest not read");
      return false;
    }
    return true;
  }

  // Passes over the current member's data. Where that costs unpacking it
  // anyway (a solid or compressed archive) it is unpacked here and dropped:
  // libarchive's own skip inside a solid .7z block can leave the next member
  // unreadable ("Truncated 7-Zip file body"). A damage found here is found
  // again by the next header. The rest of a file packed alone is never
  // unpacked: nothing follows it.
  void passOver() {
    if (!walkUnpacks() || single) return;  // next_header seeks past it
    while (la().read_data(archive.get(), chunk.data(), chunk.size()) > 0) {
    }
  }

  // Unpacks the current member's data into `m`.
  void readData(struct archive_entry* entry, PackedMember& m) {
    m.bytes.clear();
    if (la().entry_size_is_set(entry)) {
      const int64_t size = la().entry_size(entry);
      if (size > static_cast<int64_t>(kMaxUnpackedBytes)) {
        m.status = tooLargeMember();
        passOver();  // at most what walk() lets through
        return;
      }
      m.bytes.reserve(static_cast<size_t>(std::max<int64_t>(size, 0)));
    }
    for (;;) {
      const la_ssize_t n = la().read_data(archive.get(), chunk.data(), chunk.size());
      if (n < 0) {
        m.bytes = {};
        m.status = failure();
        return;
      }
      if (n == 0) break;
      if (m.bytes.size() + static_cast<size_t>(n) > kMaxUnpackedBytes) {
        m.bytes = {};
        m.status = tooLargeMember();
        passOver();
        return;
      }
      m.bytes.insert(m.bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    m.status = Status::ok();
  }
};

PackedReader::PackedReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PackedReader::~PackedReader() = default;

std::unique_ptr<PackedReader> PackedReader::open(std::unique_ptr<Medium> file, Status& status) {
  std::string problem;
  if (archiveLibrary(problem) == nullptr) {
    status = Status::refused(Status::Code::NoLibrary, problem);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->source.owned = std::move(file);
  state->source.medium = state->source.owned.get();
  state->archive.reset(la().read_new());
  struct archive* a = state->archive.get();
  if (a == nullptr) {
    status = Status::refused(Status::Code::Damaged, "libarchive cannot start a reader");
    return nullptr;
  }
  la().support_filter_gzip(a);
  la().support_filter_bzip2(a);
  la().support_filter_xz(a);
  la().support_format_zip(a);
  la().support_format_7zip(a);
  la().support_format_tar(a);
  la().support_format_gnutar(a);
  la().support_format_raw(a);
  la().set_read_callback(a, readSource);
  la().set_seek_callback(a, seekSource);
  la().set_skip_callback(a, skipSource);
  la().set_callback_data(a, &state->source);
  if (la().open1(a) != ARCHIVE_OK) {
    status = state->failure();
    return nullptr;
  }
  state->firstResult = la().next_header(a, &state->first);
  if (state->firstResult >= ARCHIVE_WARN && la().format(a) == ARCHIVE_FORMAT_RAW) {
    // Raw data under no filter: the file only looked packed.
    if (la().filter_count(a) <= 1) {
      status = Status::refused(Status::Code::Damaged, "not an archive that can be read");
      return nullptr;
    }
    state->single = true;
  }
  status = Status::ok();
  return std::unique_ptr<PackedReader>(new PackedReader(std::move(state)));
}

bool PackedReader::single() const { return state_->single; }

bool PackedReader::next(PackedMember& member) {
  State& s = *state_;
  while (!s.done) {
    struct archive_entry* entry = nullptr;
    const int r = s.nextHeader(entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      end_ = s.failure();
      break;
    }
    member = PackedMember{};
    if (s.single) {
      // Its one image; its name in the archive is not its own.
      s.done = true;
      s.readData(entry, member);
      return true;
    }
    if (!s.walk(entry, end_)) break;
    member.name = nameOf(entry);
    if (!hasImageExtension(member.name) || (s.only != nullptr && member.name != *s.only)) {
      s.passOver();
      continue;
    }
    if (!isFile(entry) || la().entry_hardlink(entry) != nullptr) {
      const std::string kind = notAFileKind(entry);
      if (kind.empty()) continue;  // a folder
      member.status = Status::fileFailure(FileError::NotAFile, kind + ", not a diskette image - skipped");
      return true;
    }
    s.readData(entry, member);
    return true;
  }
  s.done = true;
  return false;
}

size_t PackedReader::countRest() {
  State& s = *state_;
  size_t rest = 0;
  while (!s.done) {
    struct archive_entry* entry = nullptr;
    const int r = s.nextHeader(entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN || s.single) break;
    if (!s.walk(entry, end_)) break;
    if (isFile(entry) && la().entry_hardlink(entry) == nullptr && hasImageExtension(nameOf(entry))) ++rest;
    s.passOver();
  }
  s.done = true;
  return rest;
}

bool hasImageExtension(std::string_view name) {
  return oneOf(lowerExtension(name), {"img", "ima", "dsk", "vfd", "flp", "imd", "td0", "cqm"});
}

bool hasPackedExtension(std::string_view name) {
  return oneOf(lowerExtension(name), {"zip", "7z", "tar", "gz", "tgz", "bz2", "xz"});
}

bool looksPacked(std::span<const uint8_t> b) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  return starts("\x1F\x8B"sv) || starts("BZh"sv) ||
         starts(
             "\xFD"
             "7zXZ\0"sv) ||
         starts("PK\x03\x04"sv) || starts("PK\x05\x06"sv) || starts("7z\xBC\xAF\x27\x1C"sv) ||
         starts("ustar"sv, 257);
}

std::string archiveLibraryProblem() {
  std::string problem;
  (void)archiveLibrary(problem);
  return problem;
}

PackedMember unpackImage(Medium& file, const std::string& name) {
  Status status;
  std::unique_ptr<PackedReader> reader = PackedReader::open(std::make_unique<BorrowedMedium>(file), status);
  PackedMember m;
  m.name = name;
  if (!reader) {
    m.status = status;
    return m;
  }
  if (reader->single() != name.empty()) {
    m.status = Status::fileFailure(FileError::NotFound, "no such diskette image in the archive");
    return m;
  }
  reader->state_->only = &name;
  if (reader->next(m)) return m;
  m.status = reader->end().isOk()
                 ? Status::fileFailure(FileError::NotFound, "no such diskette image in the archive")
                 : reader->end();
  return m;
}

}  // namespace dk::fat
