#pragma once
// RenderSettings: how a linked clip is to be rendered. A composition of the compositing
// application keeps its render options in the clip's preferences blob: the host's edit
// shows them in the render settings dialog and stores what the user confirmed, and a
// duplicate of the clip gets them renewed. An editor sequence says whether it wants to
// be rendered at maximum quality; every other clip does. Reads the clip's address and
// link source from the media info's MediaInfoLink. Thread-safe; the edit blocks while
// the dialog is open, the render quality while the editor answers.
#include "Quor/BinaryData.h"
#include "Zyl/Results.h"
#include "mediainfo/MediaInfoLink.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

class RenderSettings {
 public:
  // Reads `link`, which outlives this object.
  explicit RenderSettings(MediaInfoLink& link) : mLink(link) {}
  RenderSettings(const RenderSettings&) = delete;
  RenderSettings& operator=(const RenderSettings&) = delete;

  // Shows the render options in ioPrefs and, when the user confirms, stores the dialog's
  // options in ioPrefs. Answers 0 (also when there is nothing to edit: no options, or a
  // clip of another application), 1 when the user cancelled, the dialog's failure, or
  // 0xa00f0001 when the stored options cannot be read (nothing shown, ioPrefs kept).
  Zyl::ResultCode Edit(Quor::BinaryData& ioPrefs);
  // For a duplicate of a composition opened from its file: its render options
  // `optionsText` (from the clip's preferences) renewed into ioPrefs under the clip's
  // source identifier. Leaves ioPrefs alone for other clips and without options.
  void RenewForDuplicate(const nuvcore::utility::UTF16String& optionsText, Quor::BinaryData& ioPrefs);
  // Whether the clip wants to be rendered at maximum quality: asked of an editor
  // sequence (true also after an error answer or a reply that is no flag), true for
  // every other clip.
  bool MaximumRenderQuality();

 private:
  MediaInfoLink& mLink;
};

}  // namespace VeyraMedia
