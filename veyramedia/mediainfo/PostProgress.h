#pragma once
// Posting progress messages of the link to the host.
#include <string>
#include <vector>

#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// Posts a VeyraProgress made of the five values to the library's progress station; every
// clip shares that station, and each message is delivered, in post order. Any thread;
// returns at once. Nothing is delivered while the station is not registered
// (before Initialize, after the last Shutdown).
void PostProgress(std::string text, std::vector<nuvcore::utility::UTF16String> arguments,
                  nuvcore::utility::UTF16String filePath, nuvcore::utility::Guid sourceID, double progress);

}  // namespace VeyraMedia
