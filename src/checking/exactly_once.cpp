/*
 * Spots repeated event ids with a set for lookup and a queue for age, changed together to hold the
 * same ids.
 */
#include "checking/exactly_once.h"

namespace ruvu {

bool NotifiedEvents::remember(const std::string& owner, std::int64_t id) {
  if (owner != owner_) {
    owner_ = owner;
    ids_.clear();
    order_.clear();
  }
  if (!ids_.insert(id).second) return false;
  order_.push_back(id);
  if (order_.size() > capacity_) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

}  // namespace ruvu
