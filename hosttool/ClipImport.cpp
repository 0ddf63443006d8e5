/*
 * Creates a clip's media info through the plug-in's module and turns a failure into a sentence a
 * user can act on. The selector passes the wanted item to the module by way of a callback that is
 * installed just for the one CreateMediaInfo call. During that call the selector also records what
 * it met, such as a refusal, a missing identifier or an empty project. FailureSentence reads that
 * record afterwards, so the selector has to outlive both the callback and the call.
 */
#include "ClipImport.h"

#include "HostError.h"
#include "ProgressPrinter.h"
#include "ProjectSourceSelector.h"
#include "nuvcore/utility/Strings.h"

namespace veyrahost {
namespace {

// Installs the selector for one import and removes it again, also on failure.
class InstalledSelector {
 public:
  InstalledSelector(const HostSession& session, ProjectSourceSelector& selector) : mSession(session) {
    mSession.Exports().SetSelectSource(selector.Function());
  }
  // Sets an empty function; a selector that was installed earlier is not restored.
  ~InstalledSelector() { mSession.Exports().SetSelectSource({}); }
  // A copy would clear the selector when it is destroyed, possibly while the import is still
  // running.
  InstalledSelector(const InstalledSelector&) = delete;
  InstalledSelector& operator=(const InstalledSelector&) = delete;

 private:
  const HostSession& mSession;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FailureSentence(Zyl::ResultCode code, const std::string& projectPath, const ProjectSourceSelector& selector,
                            const std::optional<std::string>& source) {
  // The selector's own refusal comes first because it is more specific than the result code the
  // module returns.
  if (!selector.Refusal().empty()) return selector.Refusal();
  if (code == Zyl::kResult_FileNotFound) return "There is no project file at " + Quoted(projectPath) + ".";
  if (code == Zyl::kResult_Failure) {
    return Quoted(projectPath) +
           " is not a project the plug-in links (.vtp, .vtpx, .splx, .rzd, .qmcat or Final Cut Pro 7 XML .xml).";
  }
  if (code == Zyl::kResult_OpenFailed) {
    // The source is dereferenced unchecked, so IdentifierMissing may be true only when an
    // identifier was asked for.
    if (selector.IdentifierMissing()) return "The project has no item with the identifier " + *source + ".";
    if (selector.ProjectEmpty()) return "The project " + Quoted(projectPath) + " has no items.";
    std::string sentence = "The render server could not open ";
    // The chosen name is empty when the selector has none to give, and the sentence then speaks of
    // "the item".
    sentence += selector.ChosenName().empty() ? "the item" : Quoted(selector.ChosenName());
    sentence += " of " + Quoted(projectPath) + ".";
    if (!selector.ReadError().empty()) sentence += " " + selector.ReadError();
    return sentence;
  }
  return "The plug-in could not link an item of " + Quoted(projectPath) + ".";
}

}  // namespace

ImportedClip ImportLinkedClip(HostSession& session, const std::string& projectPath,
                              const std::optional<std::string>& source) {
  ProjectSourceSelector selector(source);
  ImportedClip clip;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  {
    // The block ends before the result is examined, so the callback is removed first and the
    // progress printer destroyed next, before any error is thrown.
    const ProgressPrinter progress(session);
    const InstalledSelector installed(session, selector);
    nuvcore::utility::UTF16String path = nuvcore::utility::ToUTF16(projectPath);
    code = session.FindModule()->CreateMediaInfo(clip.info, path, 0, clip.prefs, 0, 0, 0, 0, 0, 0, 0, false, false);
  }
  if (Zyl::Failed(code)) throw HostError(code, FailureSentence(code, projectPath, selector, source));
  // A success code alone is not enough: callers dereference the info, so an empty one is refused
  // here.
  if (!clip.info) throw HostError(Zyl::kResult_NoInterface, "The plug-in answered no media info.");
  return clip;
}

}  // namespace veyrahost
