/*
 * Compares the shown page's origin with the desk's, answering false while either is missing.
 */
#include "ground/record.h"

#include "ground/address_rules.h"

namespace ruvu {

bool RuvuRecord::hasDeskPage() const {
  if (!web || !base || !web->hasCommittedPage()) return false;
  const auto page = web->url();
  return page && isSameOriginText(*page, *base);
}

}  // namespace ruvu
