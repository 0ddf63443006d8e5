#pragma once
// A setting from the environment that cannot be used as it stands is said once, on
// standard error, whatever the trace settings, naming the variable, its value and what
// is done instead: a setting that silently does nothing is a trap. Any thread.
#include <string_view>

namespace nuvcore::config {

// Writes "warning: NAME="VALUE" WHAT", WHAT saying what is wrong and what is done
// instead, for example
// warning: VEYRA_HOST_KIND=" 8" is not a whole number; host kind 5, the default, is used
void WarnAboutSetting(std::string_view name, std::string_view value, std::string_view what);

}  // namespace nuvcore::config
