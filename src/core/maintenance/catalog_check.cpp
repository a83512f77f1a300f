#include "maintenance/catalog_check.h"

namespace dk {

Status checkCountsAgree(const Catalog& catalog) {
  if (Status s = catalog.checkAppendable(); !s.isOk()) return s;
  const HeaderCounts& c = catalog.counts();
  int labels = 0;
  CatalogRecord r;
  for (int n = 2; n <= c.totalCount + 1; ++n) {
    if (Status s = catalog.read(n, r); !s.isOk()) return s;
    labels += r.isVolumeLabelRecord() ? 1 : 0;
  }
  if (labels != c.labelCount)
    return Status::countsDisagree("Counts in " + catalog.dosName() + " do not agree");
  return Status::ok();
}

}  // namespace dk
