#pragma once
// The host tool's source selector: the function a host installs with SetSelectSource so
// that the media module can ask which item of a link project a new import links. It
// picks the item named on the command line, by identifier or by name, asking the link
// for the project's items (what a host's item picker would list; LinkProjectItems), so
// it works alike whatever the transport; or else the project's first item, read with
// the render server's reader for its name and for why a damaged project fails. It
// refuses only a name that a listed project lacks; an identifier, or any item of a
// project the server cannot list, is left to the plug-in. A document opened through a
// file server (Rastel .rzd, Final Cut Pro XML) always links its first item, so
// FileServerRefusal refuses any other before the import.
// Single-threaded: the module calls it on the thread that creates the media info, which
// is not a link-client thread.
#include <memory>
#include <optional>
#include <string>

#include "VeyraMedia/Exports.h"
#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace veyrahost {

class ProjectSourceSelector {
 public:
  // `wanted`: an identifier in its text form, or an item's name; the first item when absent.
  explicit ProjectSourceSelector(std::optional<std::string> wanted);

  // The function to install. It shares this object's state, so the object must outlive
  // the installation.
  VeyraMedia::SelectSourceFunction Function();

  // Before the import: why the wanted item of the project at `projectPath` cannot be
  // linked because the file is opened through a file server, which links its first item
  // whatever the selector answers; empty when it can (or the file server cannot open it).
  std::string FileServerRefusal(const std::string& projectPath) const;

  // After a call: a warning when the wanted name is shared by several items (empty
  // otherwise); it names the identifier of the one chosen.
  const std::string& Warning() const { return mState->warning; }
  // After a call: why the selector refused (empty when it did not), the chosen item's
  // name (empty when unknown) and why the server could not list the project (empty when it could).
  const std::string& Refusal() const { return mState->refusal; }
  const std::string& ChosenName() const { return mState->chosenName; }
  const std::string& ReadError() const { return mState->readError; }
  // Whether the project was listed and lacks the identifier that was passed on.
  bool IdentifierMissing() const { return mState->identifierMissing; }
  // Whether the project was listed and has no items at all.
  bool ProjectEmpty() const { return mState->projectEmpty; }

 private:
  struct State {
    std::optional<std::string> wanted;
    std::string refusal;
    std::string chosenName;
    std::string readError;
    std::string warning;
    bool identifierMissing = false;
    bool projectEmpty = false;
  };
  static Zyl::ResultCode SelectFirst(State& state, const std::string& projectPath, nuvcore::utility::Guid& id);
  static Zyl::ResultCode Select(State& state, const nuvcore::utility::UTF16String& path, nuvcore::utility::Guid& id);

  std::shared_ptr<State> mState;
};

}  // namespace veyrahost
