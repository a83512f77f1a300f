/*
 * Keeps one lazily opened deep index in step with a scan's catalog writes. The write hooks and
 * treeOf go through ready(), which opens and settles the index once, and pass each result to
 * held(). The first failure sets failed_ and drops the index, after which these calls do nothing,
 * so the catalog write goes on regardless. treesNow works on a short-lived index of its own, but
 * its failures count too.
 */
#include "cli/scan_index.h"

#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "deep_index/catalog_index.h"

namespace dk {

ScanIndex::ScanIndex(CliContext& ctx, const Catalog& catalog, DosFiles& files, std::string shownCatalog)
    : ctx_(ctx), catalog_(catalog), files_(files), shown_(std::move(shownCatalog)) {}

std::vector<bool> ScanIndex::treesNow(std::vector<DisketteKey>& keys,
                                      std::vector<std::optional<uint32_t>>& serials,
                                      std::vector<bool>* hashed) {
  std::vector<bool> have;
  // With unreadable keys every result comes back empty, and nothing is reported here; ready()
  // meets and tells such a failure itself.
  if (Status s = catalogKeys(catalog_, keys); !s.isOk()) keys.clear();
  have.assign(keys.size(), false);
  serials.assign(keys.size(), std::nullopt);
  if (hashed != nullptr) hashed->assign(keys.size(), false);
  // Only an index that is there is asked: none is made for the question.
  std::unique_ptr<DeepIndex> index;
  if (Status s = openIndexFor(catalog_, files_, false, index); !s.isOk()) {
    told(s);
    return have;
  }
  if (index) {
    Status s = index->hasTrees(keys, have);
    if (s.isOk()) s = index->serials(keys, serials);
    if (s.isOk() && hashed != nullptr) s = index->hashedTrees(keys, *hashed);
    if (!s.isOk()) told(s);
  }
  return have;
}

std::optional<IndexedDiskette> ScanIndex::treeOf(const DisketteKey& key) {
  DeepIndex* index = ready();
  std::vector<std::optional<IndexedDiskette>> trees;
  // The order of these tests matters: trees is filled by the call inside held(), so it can be
  // looked at only afterwards.
  if (index == nullptr || !held(index->trees({key}, trees)) || trees.empty()) return std::nullopt;
  return std::move(trees.front());
}

void ScanIndex::told(const Status& s) {
  if (failed_) return;
  failed_ = true;
  // Destroys the object ready() handed out, so a caller must not touch its pointer once held() has
  // returned false.
  index_.reset();
  reportProblem(ctx_, "scan",
                "warning: " + printableHostText(s.toString()) +
                    " - the catalog is written without it (root entries only)");
}

bool ScanIndex::held(const Status& s) {
  if (!s.isOk()) {
    told(s);
    return false;
  }
  if (s.hasWarning()) reportProblem(ctx_, "scan", "warning: " + printableHostText(s.warning()));
  return true;
}

DeepIndex* ScanIndex::ready() {
  if (failed_) return nullptr;
  if (index_) return index_.get();
  std::unique_ptr<DeepIndex> index;
  if (Status s = openIndexFor(catalog_, files_, true, index); !s.isOk()) {
    told(s);
    return nullptr;
  }
  std::vector<DisketteKey> now;
  if (Status s = catalogKeys(catalog_, now); !s.isOk()) {
    told(s);
    return nullptr;
  }
  // index_ is set only after settling succeeds, so a later call never gets a half-prepared index.
  if (!held(index->settle(now))) return nullptr;
  index_ = std::move(index);
  return index_.get();
}

void ScanIndex::beforeAppend(const std::vector<CatalogRecord>& entries,
                             const std::vector<IndexedDiskette>& trees) {
  DeepIndex* index = ready();
  if (index == nullptr) return;
  (void)held(addTreesBeforeAppend(*index, catalog_, entries, trees));  // told when it failed
}

void ScanIndex::beforeRewrite(const std::vector<RewrittenDiskette>& after) {
  if (DeepIndex* index = ready()) (void)held(index->prepareRewrite(after));  // told when it failed
}

void ScanIndex::afterRewrite() {
  // With no index open, beforeRewrite prepared nothing, so none is opened here.
  if (index_) (void)held(index_->finishRewrite());  // told when it failed
}

}  // namespace dk
