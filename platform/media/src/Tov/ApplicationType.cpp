/*
 * Answers the host kind: a value set by SetApplicationType wins, else the environment variable,
 * else the default.
 */
#include "Tov/ApplicationType.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "nuvcore/config/SettingWarning.h"

namespace Tov {
namespace {

std::atomic<bool> gIsSet{false};
std::atomic<std::int32_t> gSetType{kDefaultApplicationType};

std::int32_t FromEnvironment() {
  // Evaluated once per process, so a later change of the variable has no effect and a bad value is
  // warned about once.
  static const std::int32_t type = [] {
    const char* text = std::getenv("VEYRA_HOST_KIND");
    if (!text || !*text) return kDefaultApplicationType;
    const std::string_view view(text);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole text must be used up: "12x" parses as 12 but stops at the x, so it is refused.
    if (error == std::errc() && end == view.data() + view.size()) return value;
    const std::string problem = error == std::errc::result_out_of_range && end == view.data() + view.size()
                                    ? "is outside -2147483648 to 2147483647"
                                    : "is not a whole number";
    nuvcore::config::WarnAboutSetting(
        "VEYRA_HOST_KIND", view,
        problem + "; host kind " + std::to_string(kDefaultApplicationType) + ", the default, is used");
    return kDefaultApplicationType;
  }();
  return type;
}

}  // namespace

std::int32_t GetApplicationType() {
  if (gIsSet.load()) return gSetType.load();
  return FromEnvironment();
}

void SetApplicationType(std::int32_t type) {
  // The value goes in before the flag, so a reader that sees the flag does not get the default.
  gSetType.store(type);
  gIsSet.store(true);
}

void ResetApplicationType() { gIsSet.store(false); }

}  // namespace Tov
