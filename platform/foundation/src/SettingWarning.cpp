#include "nuvcore/config/SettingWarning.h"

#include <cstdio>
#include <string>

namespace nuvcore::config {

void WarnAboutSetting(std::string_view name, std::string_view value, std::string_view what) {
  const std::string line = "warning: " + std::string(name) + "=\"" + std::string(value) + "\" " + std::string(what) + "\n";
  // One write, so that lines of several threads or processes do not interleave.
  std::fputs(line.c_str(), stderr);
}

}  // namespace nuvcore::config
