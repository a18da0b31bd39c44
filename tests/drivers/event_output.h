#pragma once

// The drivers' output: one JSON object per line on standard output, each stamped with the
// seconds since the driver started ("t"), so a test can order what it saw.

#include <glib.h>

#include <iostream>
#include <nlohmann/json.hpp>

namespace ruvu::drivers {

class EventOutput {
 public:
  EventOutput() : start_(g_get_monotonic_time()) {}

  void print(nlohmann::json event) const {
    event["t"] = static_cast<double>(g_get_monotonic_time() - start_) / 1e6;
    std::cout << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  }

 private:
  gint64 start_;
};

}  // namespace ruvu::drivers
