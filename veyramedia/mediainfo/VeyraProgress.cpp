/*
 * Builds a progress record that owns its strings: the constructor takes them by value and moves
 * them into the members.
 */
#include "VeyraMedia/VeyraProgress.h"

#include <utility>

namespace VeyraMedia {

VeyraProgress::VeyraProgress(std::string text, std::vector<nuvcore::utility::UTF16String> arguments,
                             nuvcore::utility::UTF16String filePath, nuvcore::utility::Guid sourceID, double progress)
    : mText(std::move(text)),
      mArguments(std::move(arguments)),
      mFilePath(std::move(filePath)),
      mSourceID(sourceID),
      mProgress(progress) {}

}  // namespace VeyraMedia
