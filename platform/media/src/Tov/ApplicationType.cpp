/*
 * Gives the process's application type: a value set by code wins, then the environment variable,
 * which is parsed once, then the default.
 */
#include "Tov/ApplicationType.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace Tov {
namespace {

std::atomic<bool> gIsSet{false};
std::atomic<std::int32_t> gSetType{kDefaultApplicationType};

std::int32_t FromEnvironment() {
  static const std::int32_t type = [] {
    const char* text = std::getenv("VEYRA_HOST_KIND");
    if (!text) return kDefaultApplicationType;
    const std::string_view view(text);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole text must be a number, so "12x" or " 12" yields the default.
    if (error != std::errc() || end != view.data() + view.size() || view.empty()) return kDefaultApplicationType;
    return value;
  }();
  return type;
}

}  // namespace

std::int32_t GetApplicationType() {
  if (gIsSet.load()) return gSetType.load();
  return FromEnvironment();
}

void SetApplicationType(std::int32_t type) {
  // Stored before the flag, so a reader that sees the flag also sees this type.
  gSetType.store(type);
  gIsSet.store(true);
}

void ResetApplicationType() { gIsSet.store(false); }

}  // namespace Tov
