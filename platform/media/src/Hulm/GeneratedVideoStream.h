#pragma once
// The stream MediaFactory::CreateGeneratedVideoStream makes: it only holds its video
// source. Counted with a plain atomic count: it hands out no weak references.
#include <atomic>
#include <cstdint>

#include "Hulm/IVideoStream.h"

namespace Hulm {

class GeneratedVideoStream final : public IVideoStream {
 public:
  // A stream with a strong count of 1. Any thread.
  static Zyl::InterfaceRef<IVideoStream> Create(Zyl::InterfaceRef<IVideoSource> source);

  std::int32_t AddRef() override;
  std::int32_t Release() override;
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::InterfaceRef<IVideoSource> GetVideoSource() override { return mSource; }

 private:
  explicit GeneratedVideoStream(Zyl::InterfaceRef<IVideoSource> source) : mSource(std::move(source)) {}
  ~GeneratedVideoStream() override = default;

  std::atomic<std::int32_t> mRefCount{0};
  const Zyl::InterfaceRef<IVideoSource> mSource;
};

}  // namespace Hulm
