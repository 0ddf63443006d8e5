#include "LinkProjectItems.h"

#include <pugixml.hpp>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <exception>

#include "Ketl/ImportableFileTypeUtils.h"
#include "LinkAnswer.h"
#include "Zyl/PathUtils.h"
#include "linkwire/ConnectionStatus.h"
#include "nuvcore/filesupport/File.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/GlimraServer.h"
#include "veyra/LinkClient.h"
#include "veyra/RastelServer.h"
#include "veyra/SplicaServer.h"
#include "veyra/VitrelServer.h"

namespace veyrahost {

namespace {

using nuvcore::filesupport::File;
using nuvcore::utility::UTF16String;
using Items = std::optional<std::vector<LinkProjectItems::Item>>;

struct Failure {
  std::string reason;
  bool said = false;     // the server gave the reason of the last failed step
  bool refused = false;  // the server said why it cannot open the project or file
  bool linkLost = false;  // the last failed step failed because the link to the server broke
};

// The servers a host can tell apart by the file's path, in the plug-in's order: a
// Vitrel or Splica project is opened as a project even when its content is XML.
enum class Kind { kNone, kVitrel, kSplica, kFinalCutPro, kRastel, kGlimra };

bool HasExtension(std::u16string_view path, std::u16string_view extension) {
  using nuvcore::utility::FoldCase;
  // Both sides are folded, so the case of the typed extension does not matter; the extension is
  // passed with its dot.
  return FoldCase(Zyl::PathUtils::GetExtensionPart(path)) == FoldCase(extension);
}

Kind KindOf(const std::string& projectPath) {
  using Ketl::ImportableFileTypeUtils;
  const UTF16String path = nuvcore::utility::ToUTF16(projectPath);
  // The first match wins, so the order of these tests is part of the result.
  if (ImportableFileTypeUtils::IsVitrelProject(path)) return Kind::kVitrel;
  if (ImportableFileTypeUtils::IsSplicaProject(path)) return Kind::kSplica;
  if (ImportableFileTypeUtils::IsFCPProject(path)) return Kind::kFinalCutPro;
  if (HasExtension(path, u".rzd")) return Kind::kRastel;
  if (HasExtension(path, u".qmcat")) return Kind::kGlimra;
  return Kind::kNone;
}

// Why a step failed, in the server's words when it gave them.
void Unanswered(const std::string& step, veyra::ConnectionStatus status, const std::string& reason, Failure& failure) {
  failure.said = !reason.empty();
  failure.linkLost = status == veyra::kConnectionStatus_ServerLost;
  failure.reason = failure.said ? reason
                                : "the render server could not " + step + " (link status " + std::to_string(status) + ").";
}

// Starts one link call answering (status, object) and waits for it; empty with
// `failure` set when it failed or was dropped.
template <class X, class Start>
boost::shared_ptr<X> AskFor(Start&& start, const std::string& step, Failure& failure) {
  // The callback shares ownership of the answer's state, so it may still be destroyed after this
  // function has returned.
  LinkAnswer<veyra::ConnectionStatus, boost::shared_ptr<X>> answer;
  start(answer.Callback());
  auto got = answer.Wait();
  if (!got) {
    failure.reason = "the link dropped the call to " + step + ".";
    return {};
  }
  auto& [status, object] = *got;
  // Success without an object is a failure too, so callers need to test the returned pointer and
  // nothing else.
  if (status != veyra::kConnectionStatus_Success || !object) {
    Unanswered(step, status, answer.Reason(), failure);
    return {};
  }
  return object;
}

// The list is taken whole or not at all: one item with an unreadable identifier discards those
// already parsed. A missing name attribute gives an empty name.
Items ParseItemsXml(const nuvcore::utility::UTF8String& xml, Failure& failure) {
  pugi::xml_document document;
  // A buffer that does not parse and a document with another root element both end as a null node,
  // so one test covers the two. A root without Item children is valid and gives an empty list.
  const pugi::xml_node root =
      document.load_buffer(xml.data(), xml.size()) ? document.child("VeyraProjectItems") : pugi::xml_node();
  if (!root) {
    failure.reason = "the render server's list of items is not readable.";
    return std::nullopt;
  }
  std::vector<LinkProjectItems::Item> items;
  for (const pugi::xml_node item : root.children("Item")) {
    const auto id = nuvcore::utility::Guid::Parse(std::string_view(item.attribute("guid").as_string()));
    if (!id) {
      failure.reason = "the render server listed an item without an identifier.";
      return std::nullopt;
    }
    items.push_back({*id, item.attribute("name").as_string()});
  }
  return items;
}

Items ProjectItems(const boost::shared_ptr<veyra::GenericServer>& server, const File& file, Failure& failure) {
  if (!server) return std::nullopt;
  // Each step's object is held until the next has answered: a destroyed object answers
  // its calls in flight with a failure.
  const auto session = AskFor<veyra::Server>(
      [&](auto callback) { server->Connect(callback, veyra::kServerConnectionType_AsCreated); }, "connect", failure);
  if (!session) return std::nullopt;
  const auto project =
      AskFor<veyra::Project>([&](auto callback) { session->OpenProject(callback, file); }, "open the project", failure);
  if (!project) {
    failure.refused = failure.said && !failure.linkLost;
    return std::nullopt;
  }
  LinkAnswer<veyra::ConnectionStatus, nuvcore::utility::UTF8String> listed;
  project->GetItemsAsXML(listed.Callback(), {});
  auto got = listed.Wait();
  if (!got) {
    failure.reason = "the link dropped the call to list the project's items.";
    return std::nullopt;
  }
  auto& [status, xml] = *got;
  if (status != veyra::kConnectionStatus_Success) {
    Unanswered("list the project's items", status, listed.Reason(), failure);
    return std::nullopt;
  }
  return ParseItemsXml(xml, failure);
}

// A file server tells only the file's first item, its name and how many there are.
Items FirstItem(const boost::shared_ptr<veyra::FileServer>& fileServer, const File& file, Failure& failure) {
  if (!fileServer) return std::nullopt;
  LinkAnswer<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>, UTF16String, std::int32_t, UTF16String> opened;
  fileServer->OpenFile(opened.Callback(), file);
  auto got = opened.Wait();
  if (!got) {
    failure.reason = "the link dropped the call to open the file.";
    return std::nullopt;
  }
  auto& [status, source, name, count, application] = *got;
  if (status != veyra::kConnectionStatus_Success || !source) {
    Unanswered("open the file", status, opened.Reason(), failure);
    failure.refused = failure.said && !failure.linkLost;
    return std::nullopt;
  }
  if (count <= 0) return std::vector<LinkProjectItems::Item>();
  return std::vector<LinkProjectItems::Item>{{source->GetID(), nuvcore::utility::ToStdString(std::u16string_view(name))}};
}

Items ListOnServer(Kind kind, const File& file, Failure& failure) {
  using veyra::kServerConnectionType_Local;
  switch (kind) {
    case Kind::kVitrel:
      // The server returned by AskFor is a temporary that lives until the whole return expression
      // has finished, so it outlasts the calls ProjectItems makes on it.
      return ProjectItems(AskFor<veyra::VitrelServer>(
                              [](auto callback) { veyra::VitrelServer::CreateVeyraServer(callback, kServerConnectionType_Local); },
                              "start", failure),
                          file, failure);
    case Kind::kSplica:
      return ProjectItems(AskFor<veyra::SplicaServer>(
                              [](auto callback) { veyra::SplicaServer::CreateVeyraServer(callback, kServerConnectionType_Local); },
                              "start", failure),
                          file, failure);
    case Kind::kGlimra:
      return ProjectItems(
          AskFor<veyra::GlimraServer>([](auto callback) { veyra::GlimraServer::CreateVeyraServer(callback); }, "start", failure),
          file, failure);
    case Kind::kFinalCutPro: {
      // Final Cut Pro XML goes to the Splica server as well, but through a file server link. The
      // server is kept in a local so that it lives until FirstItem has its answer.
      const auto server = AskFor<veyra::SplicaServer>(
          [](auto callback) { veyra::SplicaServer::CreateVeyraServer(callback, kServerConnectionType_Local); }, "start",
          failure);
      if (!server) return std::nullopt;
      return FirstItem(AskFor<veyra::FileServer>(
                           [&](auto callback) { veyra::SplicaServer::CreateFileServerLink(server, callback); },
                           "offer a file server", failure),
                       file, failure);
    }
    case Kind::kRastel: {
      const auto server = AskFor<veyra::RastelServer>(
          [](auto callback) { veyra::RastelServer::CreateVeyraServer(callback); }, "start", failure);
      // The next call is made on the server itself, so a failed start has to end here; its reason
      // is already set.
      if (!server) return std::nullopt;
      return FirstItem(AskFor<veyra::FileServer>([&](auto callback) { server->GetFileServer(callback); },
                                                 "offer a file server", failure),
                       file, failure);
    }
    case Kind::kNone:
      break;
  }
  // Reached for kNone alone, as the other cases return.
  failure.reason = "no render server opens this kind of file.";
  return std::nullopt;
}

}  // namespace

bool LinkProjectItems::OpensThroughFileServer(const std::string& path) {
  const Kind kind = KindOf(path);
  // These must stay the kinds that ListOnServer hands to FirstItem; a new file server kind belongs
  // in both places.
  return kind == Kind::kFinalCutPro || kind == Kind::kRastel;
}

LinkProjectItems LinkProjectItems::List(const std::string& path) {
  LinkProjectItems listed;
  if (veyra::LinkClient::IsLinkClientThread()) {
    listed.mError = "the items cannot be asked for on a link-client thread.";
    return listed;
  }
  Failure failure;
  // A server that died while it answered refused nothing: the list is asked once more, of
  // the server the link reaches next (a new one when spawned), as the plug-in asks again
  // what was in flight at a death.
  for (int attempt = 0; attempt < 2 && !listed.mItems && (attempt == 0 || failure.linkLost); ++attempt) {
    failure = {};
    try {
      listed.mItems = ListOnServer(KindOf(path), File(nuvcore::utility::ToUTF16(path)), failure);
    } catch (const std::exception& error) {
      listed.mItems.reset();
      failure = {std::string("the link failed: ") + error.what(), false, false, false};
    }
  }
  if (!listed.mItems) {
    listed.mError = failure.reason;
    listed.mRefused = failure.refused;
    listed.mUnreachable = !veyra::LinkClient::LastConnectionError().empty();
  }
  return listed;
}

}  // namespace veyrahost
