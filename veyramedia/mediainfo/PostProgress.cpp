/*
 * Moves the caller's strings and argument list into a single constant message on the calling
 * thread; Zyl then delivers that message on the UI thread.
 */
#include "mediainfo/PostProgress.h"

#include <utility>

#include "VeyraMedia/Exports.h"
#include "VeyraMedia/VeyraProgress.h"
#include "Zyl/StationUtils.h"

namespace VeyraMedia {

void PostProgress(std::string text, std::vector<nuvcore::utility::UTF16String> arguments,
                  nuvcore::utility::UTF16String filePath, nuvcore::utility::Guid sourceID, double progress) {
  const VeyraProgress message(std::move(text), std::move(arguments), std::move(filePath), sourceID, progress);
  Zyl::StationUtils::PostMessageToUIThread(GetProgressStation(), message, true);
}

}  // namespace VeyraMedia
