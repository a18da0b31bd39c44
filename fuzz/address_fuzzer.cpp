// The address rules on arbitrary text: a typed service address, and an address reported
// by the engine tested against it (the input split at its first line break).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/address_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const auto typed = input.substr(0, split);
  const auto reported = split == std::string_view::npos ? input : input.substr(split + 1);

  const auto strict = ruvu::strictAddressText(reported);
  // The repair is stable: repairing its own result changes nothing.
  if (ruvu::strictAddressText(strict) != strict) __builtin_trap();
  static_cast<void>(ruvu::parsedEngineAddress(reported));

  const auto base = ruvu::validatedURL(typed);
  // White space around a typed address changes nothing.
  const auto padded = ruvu::validatedURL(" \t" + std::string(typed) + "\n ");
  if (padded.has_value() != base.has_value()) __builtin_trap();
  if (!base) return 0;
  if (padded->buffer() != base->buffer()) __builtin_trap();
  // An accepted address is on its own origin, and reads back as itself.
  if (!ruvu::isSameOrigin(*base, *base)) __builtin_trap();
  if (!ruvu::validatedURL(base->buffer())) __builtin_trap();
  static_cast<void>(ruvu::hostText(*base));
  static_cast<void>(ruvu::isSameOriginText(reported, *base));
  return 0;
}
