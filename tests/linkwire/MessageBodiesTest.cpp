// Each message body's one decoding and one encoding against the recorded messages of
// the protocol (wire-messages.txt, socket-messages.txt): every recorded message decodes
// with the body its declaration names and encodes back to exactly the text recorded,
// and every declared message is in the recording. Decodings refuse what a peer must
// not send.
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "linkwire/ConnectionStatus.h"
#include "linkwire/Message.h"
#include "linkwire/Operations.h"
#include "nuvcore/serialization/Readers.h"

namespace {

namespace ns = nuvcore::serialization;
namespace wire = veyra::wire;

using Recode = std::function<ns::Variant(const ns::Variant&)>;

// Decodes a body into its declared type and encodes it again. A member that FromVariant doesn't
// read or ToVariant doesn't write is lost on the way, which is how the text comparison notices it.
template <class Body>
ns::Variant Again(const ns::Variant& body) {
  return Body::FromVariant(body).ToVariant();
}

// A reply: its status members with the call's own members, when a success carries them.
template <class Call>
ns::Variant ReplyAgain(const ns::Variant& body) {
  // The status members and the call's own members lie side by side in one object, so the same body
  // is decoded twice, once for each set.
  const wire::ReplyStatus status = wire::ReplyStatus::FromVariant(body);
  // A failed or empty reply has no members of the call. Decoding them regardless would throw for a
  // type with a required member, as a created object without its handle does.
  const bool carriesReply = status.status == veyra::kConnectionStatus_Success && !status.empty;
  return status.ToVariant(carriesReply ? Call::Reply::FromVariant(body).ToVariant() : nullptr);
}

// Both ways of recoding one declared message, so that a recorded line can be handled from its
// operation name and direction alone.
struct Codec {
  Recode request;  // client to server
  Recode reply;    // server to client: the answer (calls, the link hello) or the notice
};

template <class Call>
std::pair<const std::string, Codec> CallCodec() {
  // The declaration's own name becomes the map key, and recorded operations are looked up by it.
  return {std::string(Call::kName), {&Again<typename Call::Request>, &ReplyAgain<Call>}};
}
// A notice has one body type whichever way it travels, so both directions get the same function.
template <class Notice>
std::pair<const std::string, Codec> NoticeCodec() {
  return {std::string(Notice::kName), {&Again<typename Notice::Body>, &Again<typename Notice::Body>}};
}

// Both recording tests work from this table, built on first use. A recorded message without an
// entry fails the round trip, and an entry without a recorded message fails the completeness test,
// so a new message needs its entry here and its lines in a recording.
const std::map<std::string, Codec>& Codecs() {
  static const std::map<std::string, Codec> codecs = {
      CallCodec<wire::Hello>(),
      CallCodec<wire::Connect>(),
      CallCodec<wire::GetFileServer>(),
      CallCodec<wire::OpenProject>(),
      CallCodec<wire::OpenUbiqaAsset>(),
      CallCodec<wire::OpenFile>(),
      CallCodec<wire::GetSource>(),
      CallCodec<wire::IsSourceLinked>(),
      CallCodec<wire::GetItemsAsXML>(),
      CallCodec<wire::GetVideoRenderer>(),
      CallCodec<wire::GetAudioRenderer>(),
      CallCodec<wire::RenderXMP>(),
      CallCodec<wire::DoesSourceContainLink>(),
      CallCodec<wire::SendRequest>(),
      CallCodec<wire::RenderVideo>(),
      CallCodec<wire::RenderAudio>(),
      NoticeCodec<wire::CancelVideoRender>(),
      NoticeCodec<wire::Release>(),
      NoticeCodec<wire::ReturnBlock>(),
      NoticeCodec<wire::ReleaseIdleBlocks>(),
      NoticeCodec<wire::Progress>(),
      NoticeCodec<wire::RetireBlock>(),
      {std::string(wire::LinkHello::kName), {&Again<wire::LinkHello::Request>, &Again<wire::LinkHello::Answer>}},
      NoticeCodec<wire::OpenChannel>(),
      NoticeCodec<wire::CloseChannel>(),
  };
  return codecs;
}

// One recorded message: where it came from, its direction and its text.
struct Recorded {
  std::string where;
  bool toServer = false;
  std::string text;
  std::string call;  // for a reply: the operation of the call it answers
};

// Lines starting with "> " go to the server and those with "< " to the client; "## " begins
// another connection, and other lines are skipped. A file that can't be opened fails the test but
// still returns an empty list.
std::vector<Recorded> ReadRecording(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<Recorded> messages;
  std::map<std::uint64_t, std::string> calls;  // of the connection read now, by call number
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Call numbers have meaning within one connection only. Without this, a reply could be matched
    // to a call of the same number from the connection before.
    if (line.starts_with("## ")) calls.clear();
    if (!line.starts_with("> ") && !line.starts_with("< ")) continue;
    // The number counts skipped lines too, so the place is the real line in the file. Dropping the
    // two marker characters leaves exactly the message text that the encoding must reproduce.
    Recorded message{std::string(path) + ":" + std::to_string(number), line[0] == '>', line.substr(2), {}};
    const ns::Variant envelope = ns::JSONParse(std::string_view(message.text));
    const auto id = ns::GetIntegerInObject<std::uint64_t>(envelope, u8"id");
    const std::string op = nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(envelope, u8"op")));
    if (message.toServer && id != 0) calls[id] = op;
    // A reply's envelope doesn't name its operation, so it is found by call number. For an unknown
    // number the lookup gives an empty name, which has no codec, and the round trip fails there.
    if (!message.toServer && op == wire::kReplyName) message.call = calls[id];
    messages.push_back(std::move(message));
  }
  return messages;
}

// Each file is read by its own call, so call numbers of one never reach the other.
std::vector<Recorded> Recording() {
  std::vector<Recorded> all = ReadRecording(VEYRA_WIRE_MESSAGES_FILE);
  for (auto& message : ReadRecording(VEYRA_SOCKET_MESSAGES_FILE)) all.push_back(std::move(message));
  return all;
}

TEST(MessageBodiesTest, EveryRecordedMessageDecodesAndEncodesBackToItsText) {
  const auto recording = Recording();
  // An unreadable or nearly empty recording would otherwise let the loop below pass with little or
  // nothing checked.
  ASSERT_GT(recording.size(), 60u);
  for (const Recorded& recorded : recording) {
    SCOPED_TRACE(recorded.where);
    const ns::Variant envelope = ns::JSONParse(std::string_view(recorded.text));
    const auto fds = ns::GetIntegerInObject<std::size_t>(envelope, u8"fds");
    // The recording has only text, so the descriptors are made up from the announced count: "fds"
    // of 2 gives {-1, -1}. They go back into EncodeMessage below with the body.
    const wire::Message message = wire::DecodeMessage(recorded.text, std::vector<int>(fds, -1));
    const std::string& name = message.op == wire::kReplyName ? recorded.call : message.op;
    const auto codec = Codecs().find(name);
    ASSERT_NE(codec, Codecs().end()) << "a message of no declaration: " << message.op << " (" << name << ")";
    // Direction, not name, picks the function: the link hello has the same name both ways but a
    // different body in each.
    const bool reply = !recorded.toServer;
    ns::Variant again;
    ASSERT_NO_THROW(again = (reply ? codec->second.reply : codec->second.request)(message.body));
    // Compares the whole text, so a changed member order or number format fails just as a missing
    // member does.
    EXPECT_EQ(wire::EncodeMessage({message.callID, message.op, again, message.descriptors}), recorded.text);
  }
}

TEST(MessageBodiesTest, TheRecordingHoldsEveryDeclaredMessage) {
  std::set<std::string> requests, answers;
  for (const Recorded& recorded : Recording()) {
    const ns::Variant envelope = ns::JSONParse(std::string_view(recorded.text));
    std::string op = nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(envelope, u8"op")));
    // Replies count for the call they answer; otherwise they would all fall under one name.
    if (op == wire::kReplyName) op = recorded.call;
    (recorded.toServer ? requests : answers).insert(op);
  }
  for (const auto& [name, codec] : Codecs()) {
    SCOPED_TRACE(name);
    // The two names here travel only to the client, and the five below only to the server.
    // Everything else must be recorded both ways, including CloseChannel, which either end may
    // send.
    const bool toServer = name != wire::Progress::kName && name != wire::RetireBlock::kName;
    const bool answered = name != wire::CancelVideoRender::kName && name != wire::Release::kName && name != wire::ReturnBlock::kName &&
                          name != wire::ReleaseIdleBlocks::kName && name != wire::OpenChannel::kName;
    if (toServer) {
      EXPECT_TRUE(requests.contains(name)) << "no recorded request";
    }
    if (answered) {
      EXPECT_TRUE(answers.contains(name)) << "no recorded answer";
    }
  }
}

// Members a decoding cannot go without, and values that are not what they name.
struct Refusal {
  const char* what;
  Recode decode;
  const char* body;
  const char* message;  // what the error says; empty for a member of the wrong kind
};

// A missing or malformed member must raise std::invalid_argument with a telling text, while a
// member of the wrong type surfaces as boost::bad_any_cast. Each case accepts only its own kind.
TEST(MessageBodiesTest, DecodingsRefuseWhatAPeerMustNotSend) {
  const Refusal refusals[] = {
      {"a hello without its application", &Again<wire::HelloRequest>, R"({"connectionType": 0, "version": 2})", "no \"application\""},
      {"a source without its identifier", &Again<wire::IdentifierRequest>, R"({"handle": 3})", "no \"id\""},
      {"an identifier that is none", &Again<wire::IdentifierRequest>, R"({"handle": 3, "id": "nope"})", "malformed identifier"},
      {"a render without its time", &Again<wire::RenderVideoRequest>,
       R"({"handle": 5, "requestID": "1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9"})", "no \"time\""},
      {"a time of denominator 0", &Again<wire::RenderXMPRequest>, R"({"handle": 4, "start": {"n": 1, "d": 0}, "length": {"n": 1}})",
       "is not a time"},
      {"a handle that is text", &Again<wire::HandleRequest>, R"({"handle": "4"})", ""},
      {"a created object without its handle", &Again<wire::CreatedReply>, R"({"status": 0})", "no \"handle\""},
      {"a source without its description", &Again<wire::SourceReply>, R"({"handle": 3})", "no \"description\""},
      {"a resume point that is text", &Again<wire::RenderAudioRequest>, R"({"handle": 6, "from": "24000"})", ""},
      {"a cancel without its identifier", &Again<wire::CancelVideoRenderNotice>, R"({"handle": 5})", "no \"requestID\""},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const ns::Variant body = ns::JSONParse(std::string_view(refusal.body));
    try {
      refusal.decode(body);
      ADD_FAILURE() << "decoded";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
      // An empty text is found in any string, so the search above would pass for a wrong-kind
      // case. This check makes such a case fail if it arrives as an invalid_argument.
      EXPECT_STRNE(refusal.message, "");
    } catch (const boost::bad_any_cast&) {
      EXPECT_STREQ(refusal.message, "") << "refused as a member of the wrong kind";
    }
  }
}

// What a body leaves out reads as its default, so that a peer may leave out what it
// does not use.
TEST(MessageBodiesTest, AbsentMembersReadAsTheirDefaults) {
  const auto connect = wire::ConnectRequest::FromVariant(ns::JSONParse(std::string_view(R"({"handle": 1})")));
  // The absent value differs from 0, which a hello may send as its connection type.
  EXPECT_EQ(connect.connectionType, -1);
  const auto reply = wire::ReplyStatus::FromVariant(ns::MakeObject());
  EXPECT_EQ(reply.status, veyra::kConnectionStatus_Failed) << "a reply without a status is no success";
  const auto block = wire::BlockReference::FromVariant(ns::JSONParse(std::string_view(R"({"id": 0, "size": 0})")));
  EXPECT_EQ(block.fd, -1);
  EXPECT_FALSE(wire::RenderAudioReply::FromVariant(ns::JSONParse(std::string_view(R"({"status": -1})"))).firstFrame);
  EXPECT_EQ(wire::ProgressNotice::FromVariant(ns::MakeObject()).fraction, -1.0);
  // The body does say "empty": true, but status -4 is no success, so decoding drops the flag.
  const auto empty = wire::ReplyStatus::FromVariant(ns::JSONParse(std::string_view(R"({"status": -4, "empty": true})")));
  EXPECT_FALSE(empty.empty) << "only a success is an empty result";
}

}  // namespace
