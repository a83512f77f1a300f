#include "archive_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "image_disk_builder.h"

namespace dk::fat {

namespace {

la_ssize_t append(struct archive*, void* data, const void* bytes, size_t n) {
  auto& out = *static_cast<std::vector<uint8_t>*>(data);
  const auto* b = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), b, b + n);
  return static_cast<la_ssize_t>(n);
}

void check(int r, struct archive* a) {
  if (r < ARCHIVE_WARN) throw std::runtime_error(std::string("archive writer: ") + archive_error_string(a));
}

}  // namespace

std::vector<uint8_t> packArchive(ArchiveKind kind,
                                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                                 bool stored) {
  std::vector<uint8_t> out;
  struct archive* a = archive_write_new();
  switch (kind) {
    case ArchiveKind::Zip:
      check(archive_write_set_format_zip(a), a);
      if (stored) check(archive_write_set_options(a, "zip:compression=store"), a);
      break;
    case ArchiveKind::SevenZip:
      check(archive_write_set_format_7zip(a), a);
      break;
    case ArchiveKind::Tar:
      check(archive_write_set_format_pax_restricted(a), a);
      break;
    case ArchiveKind::TarGz:
      check(archive_write_set_format_pax_restricted(a), a);
      check(archive_write_add_filter_gzip(a), a);
      break;
    case ArchiveKind::Gzip:
      check(archive_write_set_format_raw(a), a);
      check(archive_write_add_filter_gzip(a), a);
      break;
    case ArchiveKind::Bzip2:
      check(archive_write_set_format_raw(a), a);
      check(archive_write_add_filter_bzip2(a), a);
      break;
    case ArchiveKind::Xz:
      check(archive_write_set_format_raw(a), a);
      check(archive_write_add_filter_xz(a), a);
      break;
  }
  archive_write_set_bytes_in_last_block(a, 1);
  check(archive_write_open(a, &out, nullptr, append, nullptr), a);
  for (const auto& [name, bytes] : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_mtime(e, 500000000, 0);
    check(archive_write_header(a, e), a);
    if (!bytes.empty())
      check(static_cast<int>(archive_write_data(a, bytes.data(), bytes.size()) < 0 ? -30 : 0), a);
    archive_entry_free(e);
    if (kind == ArchiveKind::Gzip || kind == ArchiveKind::Bzip2 || kind == ArchiveKind::Xz) break;
  }
  check(archive_write_close(a), a);
  archive_write_free(a);
  return out;
}

std::vector<uint8_t> packTar(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                             const std::vector<SpecialMember>& specials) {
  std::vector<uint8_t> out = packArchive(ArchiveKind::Tar, members);
  // The two end blocks of zeros go; the specials follow the members.
  out.resize(out.size() - std::min<size_t>(out.size(), 1024));
  while (!out.empty() && out.size() % 512 != 0) out.pop_back();
  std::vector<uint8_t> more;
  struct archive* a = archive_write_new();
  check(archive_write_set_format_pax_restricted(a), a);
  archive_write_set_bytes_in_last_block(a, 1);
  check(archive_write_open(a, &more, nullptr, append, nullptr), a);
  for (const SpecialMember& s : specials) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, s.name.c_str());
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 500000000, 0);
    switch (s.kind) {
      case SpecialMember::Kind::SymbolicLink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, "/dev/zero");
        break;
      case SpecialMember::Kind::HardLink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, members.empty() ? "X.IMG" : members.front().first.c_str());
        break;
      case SpecialMember::Kind::Fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
      case SpecialMember::Kind::CharacterDevice:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, 0x0105);
        break;
      case SpecialMember::Kind::Folder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
    }
    archive_entry_set_size(e, 0);
    check(archive_write_header(a, e), a);
    archive_entry_free(e);
  }
  check(archive_write_close(a), a);
  archive_write_free(a);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

std::vector<uint8_t> copyQmTwin(std::span<const uint8_t> whole, uint32_t storedCylinders) {
  const auto geometry = standardGeometry(whole.size());
  if (!geometry) return {};
  const auto [spt, heads] = *geometry;
  const size_t cylinderBytes = size_t{spt} * heads * 512;
  const size_t cylinders = whole.size() / cylinderBytes;
  const size_t stored = storedCylinders == 0 ? cylinders : std::min<size_t>(storedCylinders, cylinders);
  const std::span<const uint8_t> raw = whole.first(stored * cylinderBytes);
  std::vector<uint8_t> out(133, 0);
  out[0] = 'C', out[1] = 'Q', out[2] = 0x14;
  out[3] = 0x00, out[4] = 0x02;  // 512 bytes a sector
  out[0x10] = static_cast<uint8_t>(spt);
  out[0x12] = static_cast<uint8_t>(heads);
  out[0x5A] = static_cast<uint8_t>(stored);
  out[0x5B] = static_cast<uint8_t>(cylinders);
  out[0x84] = static_cast<uint8_t>(256 - std::accumulate(out.begin(), out.end(), 0u) % 256);
  // Runs of one byte (four or more) repeated, the rest as they are.
  auto put16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  size_t literalStart = 0;
  auto flush = [&](size_t end) {
    while (literalStart < end) {
      const size_t n = std::min<size_t>(end - literalStart, 30000);
      put16(static_cast<int>(n));
      out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(literalStart),
                 raw.begin() + static_cast<std::ptrdiff_t>(literalStart + n));
      literalStart += n;
    }
  };
  for (size_t i = 0; i < raw.size();) {
    size_t n = 1;
    while (i + n < raw.size() && raw[i + n] == raw[i] && n < 30000) ++n;
    if (n >= 4) {
      flush(i);
      put16(-static_cast<int>(n));
      out.push_back(raw[i]);
      literalStart = i + n;
    }
    i += n;
  }
  flush(raw.size());
  return out;
}

}  // namespace dk::fat
