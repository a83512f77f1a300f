#include "maintenance/entry_search.h"

#include <algorithm>

namespace dk {

EntrySearch searchEntries(const RecordAtPosition& recordAt, int totalCount, std::string_view key,
                          Field keyField) {
  EntrySearch result;
  int lowBound = 1;
  int highBound = totalCount + 2;
  int lastProbe = 0;
  for (;;) {
    const int probe = (lowBound + highBound) / 2;
    if (probe == lastProbe) return result;
    lastProbe = probe;
    result.lastRead = recordAt(probe);
    const int order = key.compare(result.lastRead.view(keyField));
    if (order == 0) break;
    if (order < 0)
      highBound = probe;
    else
      lowBound = probe;
  }
  // Back to the first of the equal keys.
  int position = std::max(lastProbe - 1, lowBound);
  result.lastRead = recordAt(position);
  while (result.lastRead.view(keyField) == key && position > 1) {
    --position;
    result.lastRead = recordAt(position);
  }
  result.found = true;
  result.position = position + 1;
  return result;
}

}  // namespace dk
