#include "SharedClip.h"

#include <framework/mlt.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <utility>

#include "FramePixels.h"
#include "HostError.h"
#include "Hulm/IMediaFile.h"
#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "nuvcore/utility/Strings.h"

namespace veyramlt {
namespace {

using veyrahost::ClipReader;
using veyrahost::FileState;
using veyrahost::HostError;

constexpr std::size_t kKeptClips = 4;
constexpr std::size_t kPictureBudget = std::size_t(64) << 20;
constexpr std::chrono::milliseconds kCheckInterval{100};

// One file however its path is typed: absolute, without "." and ".." steps (taken as
// written, as the plug-in takes them), with links resolved as far as the path exists.
std::string FileKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  if (error) return path;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : canonical).string();
}

struct OpenedAs {
  std::string file;
  std::optional<std::string> source;
  friend auto operator<=>(const OpenedAs&, const OpenedAs&) = default;
};

// The clips of the process by what they were opened with. Entries of clips that went
// are replaced when the key is opened again.
struct Clips {
  std::mutex mutex;  // guards byKey and the kept clips; held through an import
  std::map<OpenedAs, std::weak_ptr<SharedClip>> byKey;
};

Clips& TheClips() {
  static Clips clips;
  return clips;
}

// What the process keeps besides what producers hold: the clips opened last, most
// recent first (guarded by Clips::mutex), and the pictures given last. First made after
// the first import, so that at exit it goes before the host session that import made
// (statics are destroyed in the reverse order of their making) and no clip outlives the
// plug-in's shutdown; the pictures are declared first, so that they outlive the clips,
// whose destructors forget theirs.
struct Kept {
  PictureCache pictures{kPictureBudget};
  std::deque<std::shared_ptr<SharedClip>> clips;
};

Kept& TheKept() {
  static Kept kept;
  return kept;
}

PictureCache& Pictures() { return TheKept().pictures; }

void KeepLocked(const std::shared_ptr<SharedClip>& clip) {
  static const bool cleanUpRegistered = [] {
    // The factory calls the destructor with this pointer when it closes.
    mlt_factory_register_for_clean_up(&TheClips(), [](void*) { SharedClip::ForgetKept(); });
    return true;
  }();
  static_cast<void>(cleanUpRegistered);
  auto& kept = TheKept().clips;
  std::erase(kept, clip);
  kept.push_front(clip);
  if (kept.size() > kKeptClips) kept.pop_back();
}

std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::shared_ptr<SharedClip> SharedClip::Open(const std::string& path, const std::optional<std::string>& source) {
  Clips& clips = TheClips();
  const OpenedAs key{FileKey(path), source};
  // The file is looked at before the import, so that a change made during it is seen.
  const FileState now = FileState::Of(key.file);
  const std::lock_guard lock(clips.mutex);
  if (const auto found = clips.byKey.find(key); found != clips.byKey.end()) {
    if (auto clip = found->second.lock(); clip && clip->Seen() == now) {
      KeepLocked(clip);
      return clip;
    }
  }
  auto reader = std::make_shared<const ClipReader>(path, source, std::nullopt);
  // Once an import, not once a producer: the clip plays as the server read it, and the
  // user learns what it took otherwise (a misspelt member, a clip item left out).
  for (const std::string& warning : reader->Warnings())
    mlt_log_warning(nullptr, "[producer veyra] %s\n", warning.c_str());
  auto clip = std::make_shared<SharedClip>(Key(), key.file, now, std::move(reader));
  clip->Subscribe();
  clips.byKey[key] = clip;
  KeepLocked(clip);
  return clip;
}

void SharedClip::ForgetKept() {
  std::deque<std::shared_ptr<SharedClip>> leaving;
  {
    const std::lock_guard lock(TheClips().mutex);
    leaving.swap(TheKept().clips);
  }
  Pictures().Clear();
}

SharedClip::SharedClip(Key, std::string path, FileState seen, std::shared_ptr<const ClipReader> reader)
    : mSerial(NextSerial()), mPath(std::move(path)), mView{std::move(reader), 1}, mSeen(seen) {}

SharedClip::~SharedClip() {
  Zyl::StationRegistry::Unsubscribe(mSubscription);
  Pictures().Forget(mSerial);
}

void SharedClip::Subscribe() {
  const Zyl::StationID station = mView.reader->Clip().Info().GetStationID();
  mSubscription = Zyl::StationRegistry::Subscribe(station, [this](const Zyl::Message& message) { OnMessage(message); });
}

SharedClip::View SharedClip::Current() const {
  const std::lock_guard lock(mMutex);
  return mView;
}

FileState SharedClip::Seen() const {
  const std::lock_guard lock(mMutex);
  return mSeen;
}

void SharedClip::CheckFile() {
  const std::int64_t now = SteadyNow();
  std::int64_t next = mNextCheck.load(std::memory_order_relaxed);
  // One caller per interval looks; the others go on at once.
  if (now < next || !mNextCheck.compare_exchange_strong(next, now + std::chrono::nanoseconds(kCheckInterval).count(),
                                                        std::memory_order_relaxed))
    return;
  const FileState state = FileState::Of(mPath);
  std::shared_ptr<const ClipReader> reader;
  {
    const std::lock_guard lock(mMutex);
    if (state == mSeen) return;
    mSeen = state;
    reader = mView.reader;
  }
  const auto file = Zyl::InterfaceRef<Hulm::IMediaInfo>(&reader->Clip().Info()).Query<Hulm::IMediaFile>();
  if (file) file->RefreshFile(reader->Clip().Info().GetFilePath());
}

void SharedClip::OnMessage(const Zyl::Message& message) {
  if (Zyl::MessageCast<Hulm::MediaInfoDeletedMessage>(message)) {
    mlt_log_warning(nullptr,
                    "[producer veyra] %s: the item \"%s\" is no longer in the project (the file was deleted "
                    "or the item removed); its frames are asked for as before\n",
                    mPath.c_str(), Current().reader->Name().c_str());
    return;
  }
  if (!Zyl::MessageCast<Hulm::MediaInfoChangedMessage>(message)) return;
  std::shared_ptr<const ClipReader> reader;
  try {
    reader = std::make_shared<const ClipReader>(Current().reader->Clip());
  } catch (const HostError& error) {
    mlt_log_error(nullptr, "[producer veyra] %s: %s\n", mPath.c_str(), error.Line().c_str());
    return;
  }
  {
    const std::lock_guard lock(mMutex);
    mView = {std::move(reader), mView.generation + 1};
  }
  Pictures().Forget(mSerial);
}

std::shared_ptr<const PoolPicture> SharedClip::Picture(const View& view, std::int64_t frame, std::int32_t width,
                                                       std::int32_t height) {
  const PictureKey key{mSerial, view.generation, frame, width, height};
  if (auto kept = Pictures().Find(key)) return kept;
  const auto rendered = view.reader->Frame(frame, nuvmediatypes::kPixelFormat_BGRA_8u, width, height);
  auto picture = std::make_shared<PoolPicture>(rendered->GetWidth(), rendered->GetHeight());
  veyrahost::FramePixels::ToEightBit(*rendered, veyrahost::EightBitOrder::kRGBA, picture->Pixels(), picture->Stride());
  Pictures().Keep(key, picture);
  return picture;
}

void SharedClip::StartPictures(const View& view, std::int64_t first, std::int64_t count, std::int32_t width,
                               std::int32_t height) {
  view.reader->StartFrames(first, count, nuvmediatypes::kPixelFormat_BGRA_8u, width, height);
}

}  // namespace veyramlt
