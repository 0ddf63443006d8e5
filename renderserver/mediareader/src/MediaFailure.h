#pragma once
// Why media cannot be used: thrown by the decoders with the file and a sentence, caught
// where a frame or a span of sound is rendered, which then shows the clip as offline
// and goes on. A failure of one frame (past the end of the media, or where the file is
// cut short) leaves the decoder usable; any other leaves it to be closed.
#include <stdexcept>
#include <string>

namespace veyra::mediareader {

class MediaFailure : public std::runtime_error {
 public:
  enum class Kind { Unusable, Frame };

  MediaFailure(std::string file, const std::string& reason, Kind kind = Kind::Unusable)
      : std::runtime_error(reason), mFile(std::move(file)), mKind(kind) {}
  const std::string& File() const { return mFile; }
  Kind GetKind() const { return mKind; }

 private:
  std::string mFile;
  Kind mKind;
};

}  // namespace veyra::mediareader
