#pragma once
// The local path that a file URL of a project names, as Final Cut Pro XML gives a clip
// item's media in <pathurl>. Pure; any thread.
#include <string>
#include <string_view>

namespace veyra::renderserver {

// "file://localhost/Media/My%20Clip.mov" and "file:///Media/My%20Clip.mov" give
// "/Media/My Clip.mov"; a URL of another host gives "//host/share/...", and a drive
// letter stays the path's start ("file:///C:/Media/a.mov" gives "C:/Media/a.mov").
// Percent escapes become their bytes; a '%' not followed by two hexadecimal digits
// stays as it is. Text that is no file URL is a path already and is answered unchanged.
// The bytes answered are those of the URL: UTF-8 when its escapes were.
std::string PathFromFileUrl(std::string_view url);

}  // namespace veyra::renderserver
