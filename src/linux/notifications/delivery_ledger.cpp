/*
 * Records delivered notifications in three maps that change together: entries by server id,
 * identifiers to ids, and delivery order to id. A post asks replacementFor first, and delivered
 * then records the server's answer. Closing, withdrawing and trimming go through erase, which
 * updates all three.
 */
#include "linux/notifications/delivery_ledger.h"

#include <utility>

namespace ruvu::desktop {

DeliveryLedger::DeliveryLedger(std::size_t capacity) : capacity_(capacity) {}

std::uint32_t DeliveryLedger::replacementFor(const std::string& identifier) const {
  auto known = serverIds_.find(identifier);
  return known == serverIds_.end() ? 0 : known->second;
}

void DeliveryLedger::delivered(std::uint32_t id, std::uint32_t replaced,
                               const std::string& identifier, platform::UserInfo userInfo) {
  // If the server was asked to replace 5 and answers 9, entry 5 goes here; the identifier's
  // mapping is simply overwritten below.
  if (replaced != 0 && replaced != id) {
    if (auto old = entries_.find(replaced); old != entries_.end()) {
      byAge_.erase(old->second.order);
      entries_.erase(old);
    }
  }
  // A reused id gets a new order, so its old age row must go, or trim could drop the refreshed
  // entry as the oldest.
  if (auto same = entries_.find(id); same != entries_.end()) byAge_.erase(same->second.order);
  const std::uint64_t order = nextOrder_++;
  entries_.insert_or_assign(id, Entry{identifier, std::move(userInfo), std::nullopt, order});
  byAge_.emplace(order, id);
  serverIds_.insert_or_assign(identifier, id);
  trim();
}

void DeliveryLedger::tokenArrived(std::uint32_t id, std::string token) {
  auto entry = entries_.find(id);
  if (entry != entries_.end()) entry->second.activationToken = std::move(token);
}

std::optional<DeliveryLedger::Click> DeliveryLedger::clicked(std::uint32_t id) {
  auto entry = entries_.find(id);
  if (entry == entries_.end()) return std::nullopt;
  // The entry stays, so a second click still gets the user info, without the token.
  return Click{entry->second.userInfo, std::exchange(entry->second.activationToken, std::nullopt)};
}

void DeliveryLedger::closed(std::uint32_t id) {
  auto entry = entries_.find(id);
  if (entry != entries_.end()) erase(entry);
}

std::uint32_t DeliveryLedger::withdraw(const std::string& identifier) {
  const std::uint32_t id = replacementFor(identifier);
  if (id != 0) closed(id);
  return id;
}

void DeliveryLedger::forgetAll() {
  entries_.clear();
  serverIds_.clear();
  byAge_.clear();
}

// Forgets one notification, and its identifier's server id when that still points at it
// (a later post of the identifier may already show under another id).
void DeliveryLedger::erase(std::map<std::uint32_t, Entry>::iterator entry) {
  auto known = serverIds_.find(entry->second.identifier);
  if (known != serverIds_.end() && known->second == entry->first) serverIds_.erase(known);
  byAge_.erase(entry->second.order);
  entries_.erase(entry);
}

// With capacity 2 and ids 7, 8 and 9 delivered in turn, 7 has the lowest order and goes.
void DeliveryLedger::trim() {
  while (entries_.size() > capacity_) erase(entries_.find(byAge_.begin()->second));
}

}  // namespace ruvu::desktop
