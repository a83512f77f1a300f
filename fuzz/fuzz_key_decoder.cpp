// Any bytes from the terminal into the key decoder: the keys do not depend on
// how the bytes were split into reads; no byte gives more than one key; an
// extended key has a scan code; after a flush nothing is held; and whatever
// came before, the decoder reads the next plain key and sequence rightly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "key_decoder.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "key decoder fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<dk::PcKey> whole = dk::decodeKeys(bytes);
  check(whole.size() <= size, "more keys than bytes");
  for (const dk::PcKey& k : whole) check(!k.extended() || k.scan != 0, "an extended key without a scan code");

  // Byte by byte, and in two reads split where the first byte says.
  dk::KeyDecoder one;
  std::vector<dk::PcKey> byByte;
  for (uint8_t b : std::basic_string_view<uint8_t>(data, size)) one.feed(b, byByte);
  one.flush(byByte);
  check(byByte == whole, "byte-by-byte reads give other keys");
  check(!one.pending(), "bytes held after a flush");
  if (size > 0) {
    const size_t cut = data[0] % (size + 1);
    dk::KeyDecoder two;
    std::vector<dk::PcKey> split;
    two.feed(bytes.substr(0, cut), split);
    two.feed(bytes.substr(cut), split);
    two.flush(split);
    check(split == whole, "two reads give other keys");
  }

  // After anything, flushed: a letter and Del read as themselves.
  std::vector<dk::PcKey> after;
  one.feed(std::string_view("q\x1b[3~"), after);
  one.flush(after);
  check(after.size() == 2 && after[0] == dk::charKey('q') && after[1].extended() && after[1].scan == 83,
        "the decoder does not recover after the input");
  return 0;
}
