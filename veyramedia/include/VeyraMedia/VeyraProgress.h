#pragma once
// The progress message of the plug-in: what the link is doing for a clip, posted to the
// library's progress station (GetProgressStation) and delivered on the host's UI thread.
// Hosts subscribe to that station and read the message with
// Zyl::MessageCast<VeyraMedia::VeyraProgress>. Its layout is part of the plug-in's
// boundary: never reorder or change the fields.
// A value type; one thread at a time per object, copies (Clone) are independent.
#include <string>
#include <vector>

#include "Zyl/MessageImpl.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

class VeyraProgress : public Zyl::MessageImpl<VeyraProgress> {
 public:
  VeyraProgress(std::string text, std::vector<nuvcore::utility::UTF16String> arguments,
                nuvcore::utility::UTF16String filePath, nuvcore::utility::Guid sourceID, double progress);

  // A localisable text, normally "$$$/key=default text".
  const std::string& GetText() const { return mText; }
  // Values for the text's placeholders (^1 is the first).
  const std::vector<nuvcore::utility::UTF16String>& GetArguments() const { return mArguments; }
  const nuvcore::utility::UTF16String& GetFilePath() const { return mFilePath; }
  const nuvcore::utility::Guid& GetSourceID() const { return mSourceID; }
  // As the sender gives it: 0 to 1 when known; negative when unknown (the XMP read
  // sends -1).
  double GetProgress() const { return mProgress; }

 private:
  std::string mText;
  std::vector<nuvcore::utility::UTF16String> mArguments;
  nuvcore::utility::UTF16String mFilePath;
  nuvcore::utility::Guid mSourceID;
  double mProgress;
};

}  // namespace VeyraMedia
