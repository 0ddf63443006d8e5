#include "mediainfo/VeyraProgress.h"

#include <utility>

#include "VeyraMedia/Exports.h"
#include "Zyl/StationUtils.h"

namespace VeyraMedia {

VeyraProgress::VeyraProgress(std::string text, std::vector<nuvcore::utility::UTF16String> arguments,
                             nuvcore::utility::UTF16String filePath, nuvcore::utility::Guid sourceID, double progress)
    : mText(std::move(text)),
      mArguments(std::move(arguments)),
      mFilePath(std::move(filePath)),
      mSourceID(sourceID),
      mProgress(progress) {}

void PostProgress(std::string text, std::vector<nuvcore::utility::UTF16String> arguments,
                  nuvcore::utility::UTF16String filePath, nuvcore::utility::Guid sourceID, double progress) {
  const VeyraProgress message(std::move(text), std::move(arguments), std::move(filePath), sourceID, progress);
  Zyl::StationUtils::PostMessageToUIThread(GetProgressStation(), message, true);
}

}  // namespace VeyraMedia
