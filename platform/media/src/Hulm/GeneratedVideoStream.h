#pragma once
// The stream MediaFactory::CreateGeneratedVideoStream makes: it only holds its video
// source. It hands out no weak references.
#include "Hulm/IVideoStream.h"
#include "Zyl/CountedComponent.h"

namespace Hulm {

class GeneratedVideoStream final : public Zyl::CountedComponent<GeneratedVideoStream, IVideoStream> {
 public:
  // A stream with a strong count of 1. Any thread.
  static Zyl::InterfaceRef<IVideoStream> Create(Zyl::InterfaceRef<IVideoSource> source);

  Zyl::InterfaceRef<IVideoSource> GetVideoSource() override { return mSource; }

 private:
  explicit GeneratedVideoStream(Zyl::InterfaceRef<IVideoSource> source) : mSource(std::move(source)) {}
  ~GeneratedVideoStream() override = default;

  const Zyl::InterfaceRef<IVideoSource> mSource;
};

}  // namespace Hulm
