#pragma once
// A project's items as its application's render server lists them, asked through the
// link (whatever transport VEYRA_LINK chooses), never by reading the file here. The
// server is chosen per file kind as the plug-in chooses it: a Vitrel, Splica or Glimra
// project is opened on its server and answers its items XML; Final Cut Pro 7 XML and a
// Rastel document (.rzd) are opened through a file server, which tells only the file's
// first item. A step that fails is told in the server's words when it gives them
// (LinkClient::CallFailureReason); one that failed because the link broke (the server
// died) is no refusal, and the whole list is asked once more of the next server. Blocks the calling thread until the link has answered every step (the
// link answers each call once, also on failure); not on a link-client thread.
#include <optional>
#include <string>
#include <vector>

#include "nuvcore/utility/Guid.h"

namespace veyrahost {

class LinkProjectItems {
 public:
  struct Item {
    nuvcore::utility::Guid id;
    std::string name;
  };

  // Asks the link about the project at `path`.
  static LinkProjectItems List(const std::string& path);

  // Whether the server listed the items; when not, Error says why.
  bool Listed() const { return mItems.has_value(); }
  // The items in file order (for a file server's file, only its first).
  const std::vector<Item>& Items() const { return *mItems; }
  const std::string& Error() const { return mError; }
  // Whether the server, asked to open the project or file, refused it and said why (a
  // damaged file, a project of another application): Error is then the server's reason,
  // and opening it again would only be refused again.
  bool Refused() const { return mRefused; }
  // Whether no render server could be reached to ask (LinkClient::LastConnectionError
  // names why): the plug-in, asked to open the project, would only try again and wait
  // as long once more.
  bool Unreachable() const { return mUnreachable; }
  // Whether a file at `path` is opened through a file server (a pure function of the path).
  static bool OpensThroughFileServer(const std::string& path);

 private:
  std::optional<std::vector<Item>> mItems;
  std::string mError;
  bool mRefused = false;
  bool mUnreachable = false;
};

}  // namespace veyrahost
