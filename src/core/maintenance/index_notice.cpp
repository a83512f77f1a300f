#include "maintenance/index_notice.h"

#include <string>

#include "catalog/catalog_file.h"
#include "platform/platform.h"

namespace dk {

void showIndexOutcome(Program& p, const IndexRewrite& index) {
  const Status& s = index.outcome();
  if (s.isOk()) {
    showWarning(p, s);
    return;
  }
  showIndexFailure(p, index.shownName(), "written", s);
}

void showIndexFailure(Program& p, const std::string& indexName, const char* done, const Status& s) {
  if (p.platform.presenter != nullptr) p.platform.presenter->setTitle("DIRKEEP - " + s.toString());
  showWarning(p, Status::okWithWarning(indexName + " not " + done + " (" + fileErrorText(s.fileError()) +
                                       "): root entries only"));
}

}  // namespace dk
