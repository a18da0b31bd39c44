#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/notification_center.h"

namespace ruvu::desktop {

// What the notification center remembers of the notifications the server accepted: which
// server id shows which identifier (so that a later post of the identifier replaces it), the
// user info a click hands on, and the activation token the server sent before a click.
//
// Server ids are the server's own; an id of 0 means "none". Only the newest `capacity`
// notifications are remembered: a server that never reports closing would otherwise make
// this grow without end, so beyond it the oldest delivered one is forgotten first.
class DeliveryLedger {
 public:
  static constexpr std::size_t kDefaultCapacity = 10000;

  struct Click {
    platform::UserInfo userInfo;
    std::optional<std::string> activationToken;
  };

  explicit DeliveryLedger(std::size_t capacity = kDefaultCapacity);

  // The server id a new post of `identifier` replaces, or 0 when there is none to replace.
  std::uint32_t replacementFor(const std::string& identifier) const;

  // The server showed the notification of `identifier` under `id`, having been asked to
  // replace `replaced` (0 for none). A server that renumbers on replace answers with a new
  // id; the replaced one is then forgotten.
  void delivered(std::uint32_t id, std::uint32_t replaced, const std::string& identifier,
                 platform::UserInfo userInfo);

  // The server sent the activation token for the coming click on `id`.
  void tokenArrived(std::uint32_t id, std::string token);

  // A click on `id`: its user info and the activation token (handed on once), or nothing
  // for an id this center does not know.
  std::optional<Click> clicked(std::uint32_t id);

  // The server closed `id`; it is forgotten.
  void closed(std::uint32_t id);

  // The program takes away the notification of `identifier`: it is forgotten, and its
  // server id returned (0 when none is known), for the server to be asked to close it.
  std::uint32_t withdraw(const std::string& identifier);

  // Another server (or none) owns the name now: every id known so far was the old one's.
  void forgetAll();

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string identifier;
    platform::UserInfo userInfo;
    std::optional<std::string> activationToken;
    std::uint64_t order = 0;  // when it was delivered, for dropping the oldest first
  };

  void erase(std::map<std::uint32_t, Entry>::iterator entry);
  void trim();

  std::size_t capacity_;
  std::uint64_t nextOrder_ = 0;
  std::map<std::uint32_t, Entry> entries_;          // by server id
  std::map<std::string, std::uint32_t> serverIds_;  // identifier → its server id
  std::map<std::uint64_t, std::uint32_t> byAge_;    // delivery order → server id
};

}  // namespace ruvu::desktop
