#pragma once
// The Final Cut Pro XML export the demo makes for itself: media files that
// veyra-sample-media writes for it (pictures that show their frame numbers, a tone) and the
// XML of a sequence that edits them, as an editor hands one over, with the media beside
// the XML under the names the pathurls give on the editor's disk.
#include <filesystem>

namespace veyrahost {

// Writes the media and the export into `folder` (made when missing) and answers the
// export's path. Throws HostError when a file cannot be written.
std::filesystem::path WriteDemoExport(const std::filesystem::path& folder);

}  // namespace veyrahost
