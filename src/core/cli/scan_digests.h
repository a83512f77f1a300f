#pragma once
// What scan --update keeps of a diskette's digests when it reads the
// diskette again without --hash: the tree read replaces the one the deep
// index held, and each file that is still the same (the same path, size,
// date and time) keeps the digests it had, so that a changed diskette does
// not lose the contents of the files it did not change. The tree stays not
// `hashed` (it was not read whole), and the image's digests go: the image
// changed.
#include <cstddef>

#include "deep_index/deep_index.h"

namespace dk {

// Copies into `fresh` the digests of each of `old`'s files that is the same
// in it; how many.
size_t keepDigests(IndexedDiskette& fresh, const IndexedDiskette& old);

}  // namespace dk
