/*
 * Imports one item of a project through the plug-in's media module and answers a clip whose media
 * info and both video interfaces are present, or throws a HostError with a sentence for the user.
 * Open first tests the link setting and the file-server rule, then installs the selector just for
 * the import. What the selector noted during the import is read after it is removed again: its
 * warning, the chosen name and the facts from which a failure sentence is built.
 */
#include "LinkedClip.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "HostError.h"
#include "ProgressPrinter.h"
#include "ProjectSourceSelector.h"
#include "Quor/ISource.h"
#include "Quor/MediaTypes.h"
#include "VeyraMedia/IVeyraMediaInfo.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/LinkClient.h"

namespace veyrahost {
namespace {

// Installs the selector for one import and removes it again, also on failure.
class InstalledSelector {
 public:
  // The session is kept by reference and used again in the destructor, so it must outlive this
  // object.
  InstalledSelector(const HostSession& session, ProjectSourceSelector& selector) : mSession(session) {
    mSession.Exports().SetSelectSource(selector.Function());
  }
  ~InstalledSelector() { mSession.Exports().SetSelectSource({}); }
  // A copy would clear the installed selector when it died, while the first object still counts on
  // it.
  InstalledSelector(const InstalledSelector&) = delete;
  InstalledSelector& operator=(const InstalledSelector&) = delete;

 private:
  const HostSession& mSession;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What lies at a path that holds no project file: ": it is a folder." and the like, or
// "." when nothing does.
std::string WhatIsThere(const std::string& path) {
  // The error_code overload does not throw, so a failed lookup cannot replace the failure being
  // told. It ends in the default, as a missing path or a regular file does. Links are followed: a
  // link to a folder counts as a folder.
  std::error_code error;
  switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::directory: return ": it is a folder.";
    case std::filesystem::file_type::fifo: return ": it is a named pipe (FIFO), not a file.";
    case std::filesystem::file_type::socket: return ": it is a socket, not a file.";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return ": it is a device, not a file.";
    default: return ".";
  }
}

// The first cause that matches wins, so the order matters: the selector's own refusal goes before
// the module's result code, which tells less.
std::string FailureSentence(Zyl::ResultCode code, const std::string& projectPath, const ProjectSourceSelector& selector,
                            const std::optional<std::string>& source) {
  if (!selector.Refusal().empty()) return selector.Refusal();
  if (code == Zyl::kResult_FileNotFound) return "There is no project file at " + Quoted(projectPath) + WhatIsThere(projectPath);
  if (code == Zyl::kResult_Failure) {
    return Quoted(projectPath) +
           " is not a project the plug-in links (.vtp, .vtpx, .splx, .rzd, .qmcat or Final Cut Pro 7 XML .xml).";
  }
  if (code == Zyl::kResult_OpenFailed) {
    // Without a server neither the items nor the project can be judged: name the link's reason.
    if (const std::string link = veyra::LinkClient::LastConnectionError(); !link.empty())
      return "No render server could be reached for " + Quoted(projectPath) + ": " + link + ".";
    // IdentifierMissing must imply that a source was given, because *source is read here without a
    // test.
    if (selector.IdentifierMissing()) return "The project has no item with the identifier " + *source + ".";
    if (selector.ProjectEmpty()) return "The project " + Quoted(projectPath) + " has no items.";
    // Only a source that does not parse as an identifier is told as a name that cannot be looked
    // up. An identifier falls through to the general sentence below, which adds the same read
    // error.
    if (source && !selector.ReadError().empty() && !nuvcore::utility::Guid::Parse(std::string_view(*source)))
      return "The project cannot be read, so no item named " + Quoted(*source) + " can be found: " +
             selector.ReadError();
    std::string sentence = "The render server could not open ";
    sentence += selector.ChosenName().empty() ? "the item" : Quoted(selector.ChosenName());
    sentence += " of " + Quoted(projectPath) + ".";
    if (!selector.ReadError().empty()) sentence += " " + selector.ReadError();
    return sentence;
  }
  return "The plug-in could not link an item of " + Quoted(projectPath) + ".";
}

// The name the media info gives its item; the selector's choice when it gives none.
std::string LinkedName(const Zyl::InterfaceRef<Hulm::IMediaInfo>& info, const ProjectSourceSelector& selector) {
  // An info without this interface leaves the name empty, which leads to the same fallback as an
  // empty name.
  const auto own = info.Query<VeyraMedia::IVeyraMediaInfo>();
  const std::string name = own ? nuvcore::utility::ToStdString(own->GetSourceInfo().sourceName) : std::string();
  return name.empty() ? selector.ChosenName() : name;
}

}  // namespace

// Works on the text of the path, so the file need not exist: "../p/./a.vtp" typed in /home/w gives
// /home/p/a.vtp. A ".." after a symbolic link removes the link's name rather than following it. If
// the absolute path cannot be formed, the typed text is used.
std::string DialogPath(const std::string& typed) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(typed, error);
  return error ? typed : absolute.lexically_normal().string();
}

LinkedClip LinkedClip::Open(HostSession& session, const std::string& projectPath,
                            const std::optional<std::string>& source, bool showProgress) {
  // A link setting the client cannot use would fail the import with no more than "could
  // not open"; say what is wrong with it instead.
  if (const std::string error = veyra::LinkClient::TransportSettingError(); !error.empty())
    throw HostError(Zyl::kResult_Failure, error + ".");
  ProjectSourceSelector selector(source);
  if (const std::string refusal = selector.FileServerRefusal(projectPath); !refusal.empty())
    throw HostError(Zyl::kResult_OpenFailed, refusal);
  LinkedClip clip;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  {
    // This block bounds the import: at its end the selector is removed first, then the progress
    // printer, on success and on an exception alike. The printer is built inside the optional, so
    // it need not be copied or moved.
    const std::optional<ProgressPrinter> progress =
        showProgress ? std::optional<ProgressPrinter>(std::in_place, session) : std::nullopt;
    const InstalledSelector installed(session, selector);
    nuvcore::utility::UTF16String path = nuvcore::utility::ToUTF16(DialogPath(projectPath));
    code = session.FindModule()->CreateMediaInfo(clip.mInfo, path, 0, clip.mPrefs, 0, 0, 0, 0, 0, 0, 0, false, false);
  }
  // Printed before the result is tested, so the warning appears for a failed import too.
  if (!selector.Warning().empty()) std::cerr << "veyra-host: warning: " << selector.Warning() << "\n";
  if (Zyl::Failed(code)) throw HostError(code, FailureSentence(code, projectPath, selector, source));
  if (!clip.mInfo) throw HostError(Zyl::kResult_NoInterface, "The plug-in answered no media info.");
  clip.mName = LinkedName(clip.mInfo, selector);
  // Without this interface the identifier stays empty, and ManifestCheck, which compares it with
  // each line's source, would then refuse lines that name one.
  if (const auto own = clip.mInfo.Query<VeyraMedia::IVeyraMediaInfo>())
    clip.mSourceID = own->GetSourceInfo().sourceID.AsStdString();

  const Zyl::InterfaceRef<Quor::ISource> video = clip.mInfo->GetSource(Quor::kMediaType_Video);
  clip.mVideo = video.Query<Hulm::IVideoSource>();
  clip.mAsync = video.Query<Hulm::IAsyncVideoSource>();
  // Video() and Async() dereference these without a test, so no clip may leave here without both.
  if (!clip.mVideo || !clip.mAsync)
    throw HostError(Zyl::kResult_NoInterface, "The linked clip " + Quoted(clip.mName) + " offers no video.");
  return clip;
}

// The duration is asked of ISource and the rate of the video interface. A source that does not
// offer ISource counts as 0 frames.
std::int64_t LinkedClip::FrameCountOf(Hulm::IVideoSource& video) {
  const Zyl::InterfaceRef<Quor::ISource> source = Zyl::InterfaceRef<Hulm::IVideoSource>(&video).Query<Quor::ISource>();
  return source ? nuvmediatypes::FrameCount(source->GetDuration(), video.GetFrameRate()) : 0;
}

}  // namespace veyrahost
