#pragma once
// The server-side objects that a connection's handles name. Plain records; the
// renderers guard their changing state with their own mutex.
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <variant>

#include "RenderCancels.h"
#include "SequenceMedia.h"
#include "nuvmediatypes/VideoTypes.h"
#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

struct ServerObject {
  std::string application;
  std::int32_t connectionType = 0;
};

struct SessionObject {
  std::string application;
  std::uint64_t handle = 0;
};

struct FileServerObject {
  std::string application;  // "Rastel" (documents) or "Splica" (Final Cut Pro XML)
};

struct ProjectObject {
  std::string application;
  std::string path;
};

// A source keeps the project as it was read when the source was found, and for a Final
// Cut Pro XML sequence the media its clip items show.
struct SourceObject {
  std::shared_ptr<const ProjectModel> project;
  const SourceModel* source = nullptr;
  std::shared_ptr<const SequenceMedia> media;  // null: the source is painted
};

struct VideoRendererObject {
  std::shared_ptr<const SourceObject> source;
  nuvmediatypes::PixelFormat format;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t fieldType = 0;
  std::optional<std::uint32_t> clipID;  // the one clip of the sequence it renders, else the whole source
  bool guideLayers = false;             // a Vitrel composition whose options ask for its guide layers
  // The edit it plays (the whole sequence, or its one clip) and the reader that plays
  // it; null: the frames are painted.
  std::shared_ptr<const mediareader::MediaEdit> edit;
  std::shared_ptr<mediareader::MediaReader> reader;
  RenderCancels cancels;
};

struct AudioRendererObject {
  std::shared_ptr<const SourceObject> source;
  std::size_t channels = 0;
  double samplesPerSecond = 0;
  nuvmediatypes::RatioTime sampleRate{48000};  // samplesPerSecond exactly
  // The edit whose sound it mixes and its reader; null: tones.
  std::shared_ptr<const mediareader::MediaEdit> edit;
  std::shared_ptr<mediareader::MediaReader> reader;
  std::int64_t totalFrames = 0;
  std::uint32_t framesPerBlock = 0;
  std::mutex mutex;
  std::int64_t nextFrame = 0;  // first frame of the next block, reserved in arrival order
};

using EngineObject = std::variant<std::shared_ptr<ServerObject>, std::shared_ptr<SessionObject>, std::shared_ptr<FileServerObject>,
                                  std::shared_ptr<ProjectObject>, std::shared_ptr<const SourceObject>,
                                  std::shared_ptr<VideoRendererObject>, std::shared_ptr<AudioRendererObject>>;

}  // namespace veyra::renderserver
