#pragma once
// The host tool's source selector: the function a host installs with SetSelectSource so
// that the media module can ask which item of a link project a new import links. It
// picks the item named on the command line, by identifier or by name, or else the
// project's first item, asking the link for the project's items (what a host's item
// picker would list; LinkProjectItems), so it works alike whatever the transport. It
// refuses a name that a listed project lacks, a project without items when none is
// named, and a project the server refused to open, keeping the server's reason
// (ReadError), so that the plug-in does not open a damaged project a second time. An
// identifier, a missing file, and any project the link cannot list (no server) are left
// to the plug-in. A document opened through a file server (Rastel .rzd, Final Cut Pro
// XML) always links its first item, so FileServerRefusal refuses any other before the
// import. The project is listed once per import, for both.
// Single-threaded: the module calls it on the thread that creates the media info, which
// is not a link-client thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LinkProjectItems.h"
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
  const std::string& Warning() const { return mState->outcome.warning; }
  // After a call: why the selector refused (empty when it did not), the chosen item's
  // name (empty when unknown) and why the server could not list the project, in its
  // own words when it gave them (empty when it could).
  const std::string& Refusal() const { return mState->outcome.refusal; }
  const std::string& ChosenName() const { return mState->outcome.chosenName; }
  const std::string& ReadError() const { return mState->outcome.readError; }
  // Whether the project was listed and lacks the identifier that was passed on.
  bool IdentifierMissing() const { return mState->outcome.identifierMissing; }
  // Whether the project was listed and has no items at all.
  bool ProjectEmpty() const { return mState->outcome.projectEmpty; }

 private:
  // What one call of the selector found.
  struct Outcome {
    std::string refusal;
    std::string chosenName;
    std::string readError;
    std::string warning;
    bool identifierMissing = false;
    bool projectEmpty = false;
  };
  struct State {
    std::optional<std::string> wanted;
    Outcome outcome;
    // The last listing and the path it was asked for.
    std::optional<LinkProjectItems> listing;
    std::string listedPath;
  };
  static const LinkProjectItems& Listing(State& state, const std::string& projectPath);
  static Zyl::ResultCode SelectFirst(Outcome& outcome, const std::vector<LinkProjectItems::Item>& items,
                                     nuvcore::utility::Guid& id);
  static Zyl::ResultCode Select(State& state, const nuvcore::utility::UTF16String& path, nuvcore::utility::Guid& id);

  std::shared_ptr<State> mState;
};

}  // namespace veyrahost
