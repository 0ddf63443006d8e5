// Bytes that are not UTF-8 in project files and call arguments: every call still gets
// its one answer, failures carry valid text, and what a file's text reaches a reply
// with arrives with U+FFFD in place of each ill-formed sequence.
#include <gtest/gtest.h>

#include <condition_variable>
#include <pugixml.hpp>

#include "LinkTestSupport.h"
#include "linkwire/Message.h"
#include "linkwire/Operations.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"

namespace {

using namespace linktest;
using nuvcore::utility::ToUTF16;
using nuvcore::utility::UTF16String;
using veyra::ConnectionStatus;

// Upper bound for the waits below that name it, so a call that is never answered fails its test
// with a message instead of stalling the whole run.
constexpr auto kHangLimit = std::chrono::seconds(20);

// Converts to UTF-16 and back and compares the bytes. An ill-formed byte such as FF becomes U+FFFD
// on the way and returns as EF BF BD, so the texts differ. Text that already holds U+FFFD survives
// the round trip and counts as valid.
bool IsValidUTF8(std::string_view text) {
  return nuvcore::utility::ToStdString(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(
             nuvcore::utility::UTF8to16(text))))) == text;
}

// Collects the link and render server trace lines written while it lives.
class TraceLines {
 public:
  TraceLines() {
    nuvcore::debug::SetTraceLevel("VeyraRenderServer", 0);
    nuvcore::debug::SetTraceLevel("VeyraLink", 0);
    // The sink captures this, so the object must stay where it is until the destructor has removed
    // the sink.
    mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      // Lines may come from server or link threads while the test thread reads, hence the lock.
      // The view's characters are copied into a string, so a kept line does not depend on the
      // tracer's buffer.
      std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
  }
  ~TraceLines() {
    // The sink goes first, while the mutex and the vector it writes to still exist. The levels are
    // then set to a fixed -1, not to whatever they were before.
    nuvcore::debug::RemoveTraceSink(mSink);
    nuvcore::debug::SetTraceLevel("VeyraRenderServer", -1);
    nuvcore::debug::SetTraceLevel("VeyraLink", -1);
  }
  // Returns a copy made under the lock, so a caller can index and loop over it while further lines
  // arrive.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mMutex);
    return mLines;
  }

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  int mSink = 0;
};

class InvalidTextTest : public LinkTest {
 protected:
  using OpenFileProbe = Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>, UTF16String, std::int32_t, UTF16String>;

  // Drops the status and returns only the pointer, so a caller has to check it for null before
  // use.
  boost::shared_ptr<veyra::FileServer> SplicaFileServer() {
    Probe<ConnectionStatus, boost::shared_ptr<veyra::FileServer>> probe;
    veyra::SplicaServer::CreateFileServerLink(CreateServer<veyra::SplicaServer>(), probe.Callback());
    return std::get<1>(probe.Wait());
  }

  TempFolder folder;
};

// Neither byte can occur anywhere in UTF-8, so each is an ill-formed sequence of its own and
// yields its own U+FFFD: two bytes in, two replacement characters out. In this order they are also
// the UTF-16 little-endian byte order mark, which Utf16WithByteOrderMark relies on.
const std::string kBadBytes = "\xFF\xFE";

struct BadProject {
  const char* name;
  std::string text;
};

// Text as UTF-16 little-endian bytes after a byte order mark, as an editor saves "Unicode".
std::string Utf16WithByteOrderMark(const std::string& ascii) {
  std::string bytes = kBadBytes;
  // Low byte first, then a zero: 'A' becomes 41 00. The braces select the initializer list
  // constructor, which keeps the zero as a character; parentheses would ask for c copies of it.
  // This works for ASCII input only, where the high byte is zero.
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// Places the bad bytes at different depths of the parse. The truncated case appends the first two
// bytes of a three-byte sequence after a complete project, so a reader that stops at the end of
// the JSON value would miss it.
std::vector<BadProject> BadProjects() {
  const std::string valid = SplicaProject();
  return {
      {"the whole file", kBadBytes},
      {"in a text", SplicaProject(R"("name": "A)" + kBadBytes + R"(B")")},
      {"in a member name", SplicaProject(R"(")" + kBadBytes + R"(": 1)")},
      {"a sequence cut short at the end", valid + "\xE2\x82"},
      {"a UTF-16 file with its byte order mark", Utf16WithByteOrderMark(valid)},
  };
}

TEST_F(InvalidTextTest, OpeningAProjectWithBadBytesFailsPromptlyWithOneTraceLine) {
  const auto server = ConnectServer<veyra::SplicaServer>();
  ASSERT_TRUE(server);
  for (const auto& c : BadProjects()) {
    SCOPED_TRACE(c.name);
    const auto path = folder.Write("bad.splx", c.text);
    // Made anew for each case and after the server is connected, so the count of one below covers
    // this case's open alone.
    TraceLines trace;
    // Shared rather than on the stack: the assertion on the answer leaves the test when time runs
    // out, and the call could still be answered after that.
    const auto probe = std::make_shared<Probe<ConnectionStatus, boost::shared_ptr<veyra::Project>>>();
    server->OpenProject(KeepingCallback(probe), FileOf(path));
    const auto answer = probe->WaitAtMost(kHangLimit);
    ASSERT_TRUE(answer) << "OpenProject was never answered";
    EXPECT_EQ(std::get<0>(*answer), veyra::kConnectionStatus_BadInput);
    EXPECT_FALSE(std::get<1>(*answer));
    // A second answer or a late trace line could follow the first answer, so the counts are read
    // only once the link has gone quiet.
    veyra::LinkClient::WaitForIdle();
    EXPECT_EQ(probe->Count(), 1);
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not valid JSON"), std::string::npos) << lines[0];
    EXPECT_TRUE(IsValidUTF8(lines[0])) << lines[0];
  }
}

// Bad bytes alone do not look like XML, so that case ends with the JSON reader's reason. In the
// duration the document is read as XML and the number is refused: "1" followed by the bad bytes
// must not pass as 1. The same bytes in a name or path do not stop an open, as the fixture below
// shows.
TEST_F(InvalidTextTest, FinalCutProXMLWithBadBytesFailsWhereTheyMatter) {
  const auto fileServer = SplicaFileServer();
  ASSERT_TRUE(fileServer);
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"the whole file", kBadBytes, "not valid JSON"},
      {"in the duration", "<xmeml><sequence><duration>1" + kBadBytes + "</duration><rate><timebase>25</timebase></rate></sequence></xmeml>",
       "is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.Write("cut.xml", c.text);
    TraceLines trace;
    const auto probe = std::make_shared<OpenFileProbe>();
    fileServer->OpenFile(KeepingCallback(probe), FileOf(path));
    const auto answer = probe->WaitAtMost(kHangLimit);
    ASSERT_TRUE(answer) << "OpenFile was never answered";
    EXPECT_NE(std::get<0>(*answer), 0);
    EXPECT_FALSE(std::get<1>(*answer));
    veyra::LinkClient::WaitForIdle();
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_TRUE(IsValidUTF8(lines[0])) << lines[0];
  }
}

// A Final Cut Pro sequence whose name and clip path carry bytes that are not UTF-8.
class BadBytesInFinalCutProTextTest : public InvalidTextTest {
 protected:
  // The sequence is 48 frames at 24 frames/s, so 2 seconds, and its one clip item fills it; the
  // tests below ask for the range 0 to 2 for that reason. A failed assertion here keeps the test
  // body from running, so the tests can use source without checking it.
  void SetUp() override {
    InvalidTextTest::SetUp();
    path = folder.Write("cut.xml", "<xmeml version=\"5\"><sequence><name>Cut " + kBadBytes +
                                       "</name><duration>48</duration><rate><timebase>24</timebase></rate><media><video><track>"
                                       "<clipitem><start>0</start><end>48</end><file><pathurl>file:///media/" +
                                       kBadBytes + ".mov</pathurl></file></clipitem></track></video></media></sequence></xmeml>");
    const auto fileServer = SplicaFileServer();
    ASSERT_TRUE(fileServer);
    const auto probe = std::make_shared<OpenFileProbe>();
    fileServer->OpenFile(KeepingCallback(probe), FileOf(path));
    const auto answer = probe->WaitAtMost(kHangLimit);
    ASSERT_TRUE(answer) << "OpenFile was never answered";
    ASSERT_EQ(std::get<0>(*answer), 0);
    source = std::get<1>(*answer);
    name = std::get<2>(*answer);
  }

  std::string path;
  boost::shared_ptr<veyra::Source> source;
  UTF16String name;
};

TEST_F(BadBytesInFinalCutProTextTest, TheSequenceOpensWithReplacementCharacters) {
  // The open's reply and the source's own name are checked separately, since the text reaches the
  // caller by both ways.
  EXPECT_EQ(name, u"Cut \uFFFD\uFFFD");
  EXPECT_EQ(source->GetName(), u"Cut \uFFFD\uFFFD");
}

TEST_F(BadBytesInFinalCutProTextTest, XMPCarriesTheNameAsValidText) {
  const auto probe = std::make_shared<Probe<ConnectionStatus, std::string>>();
  source->RenderXMP(nuvmediatypes::RatioTime(0), nuvmediatypes::RatioTime(2), KeepingCallback(probe));
  const auto answer = probe->WaitAtMost(kHangLimit);
  ASSERT_TRUE(answer) << "RenderXMP was never answered";
  ASSERT_EQ(std::get<0>(*answer), 0);
  pugi::xml_document document;
  // Parsing shows the XMP is well-formed XML, but the parser does not vouch for the encoding; the
  // byte comparison below does that, EF BF BD being U+FFFD in UTF-8. Without an rdf:li node the
  // text is empty and the comparison fails rather than crashes.
  ASSERT_TRUE(document.load_string(std::get<1>(*answer).c_str())) << std::get<1>(*answer);
  EXPECT_STREQ(document.select_node("//rdf:li").node().text().as_string(), "Cut \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(BadBytesInFinalCutProTextTest, SmartRenderSegmentsCarryTheClipPathAsValidText) {
  namespace ns = nuvcore::serialization;
  const ns::Variant ticks = ns::MakeObject();
  ns::AddToObject(ticks, u8"ticks", ns::MakeInt(0));
  const ns::Variant end = ns::MakeObject();
  // Times travel as ticks, so the end is 2 seconds times the ticks per second: the whole sequence.
  ns::AddToObject(end, u8"ticks", ns::MakeInt(2 * nuvmediatypes::kTicksPerSecond));
  const ns::Variant format = ns::MakeObject();
  ns::AddToObject(format, u8"fourcc", ns::MakeUInt(nuvmediatypes::kPixelFormat_BGRA_8u.fourcc));
  ns::AddToObject(format, u8"properties", ns::MakeUInt(nuvmediatypes::kPixelFormat_BGRA_8u.properties));
  const ns::Variant args = ns::MakeArray();
  ns::AppendToArray(args, ns::MakeText(std::string_view(path)));
  ns::AppendToArray(args, ns::MakeText(source->GetID().AsStdString()));
  // The arguments are positional: project path, source ID, start, end, pixel format, flag.
  // Changing the order changes the request.
  for (const auto& value : {ticks, end, format, ns::MakeBool(false)}) ns::AppendToArray(args, value);
  const auto replied = std::make_shared<Probe<ns::Variant, std::int64_t>>();
  const auto failed = std::make_shared<Probe<std::int32_t, UTF16String, std::int64_t>>();
  source->SendRequest(ns::BuildCall(u8"com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange", args), KeepingCallback(replied),
                      KeepingCallback(failed));
  const auto answer = replied->WaitAtMost(kHangLimit);
  ASSERT_TRUE(answer) << "the request was not answered with a reply";
  const auto& segments = ns::GetArray(*ns::FindInObject(std::get<0>(*answer), u8"value"));
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(ns::GetTextInObject(ns::GetKeyedEntry(segments[0]).object, u8"ClipPath"), u"/media/\uFFFD\uFFFD.mov");
  veyra::LinkClient::WaitForIdle();
  // Read after the link is idle, so a failure callback that came in addition to the reply would be
  // seen.
  EXPECT_EQ(failed->Count(), 0);
}

TEST_F(InvalidTextTest, ACallWhoseArgumentsCannotBeCarriedFailsAsBadInput) {
  const auto server = ConnectServer<veyra::VitrelServer>();
  ASSERT_TRUE(server);
  const auto request =
      veyra::UbiqaAssetRequestInfo::Make(nuvcore::utility::Guid::CreateUnique(), folder.PathOf(kBadBytes + ".vtpx"));
  // The request object itself accepts the bad path, so the refusal has to come from making the
  // call, and it must arrive through the callback as the call's single answer.
  ASSERT_TRUE(request.IsFilled());
  const auto probe = std::make_shared<Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>>>();
  server->OpenUbiqaAsset(KeepingCallback(probe), request);
  const auto answer = probe->WaitAtMost(kHangLimit);
  ASSERT_TRUE(answer) << "OpenUbiqaAsset was never answered";
  EXPECT_EQ(std::get<0>(*answer), veyra::kConnectionStatus_BadInput);
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(probe->Count(), 1);
}

TEST_F(InvalidTextTest, ANamedRequestWhoseTextIsNotUTF8FailsAsBadInput) {
  namespace ns = nuvcore::serialization;
  const auto path = folder.Write("edit.splx", SplicaProject());
  const auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  const ns::Variant args = ns::MakeArray();
  // The project was opened by its valid path and only this argument carries the bad bytes, so the
  // failure is about the argument's text and not about the file.
  ns::AppendToArray(args, ns::MakeText(std::string_view(path + kBadBytes)));
  ns::AppendToArray(args, ns::MakeText(kSequenceID));
  const auto replied = std::make_shared<Probe<ns::Variant, std::int64_t>>();
  const auto failed = std::make_shared<Probe<std::int32_t, UTF16String, std::int64_t>>();
  opened.source->SendRequest(ns::BuildCall(u8"com.orvane.veyra.Splica.GetStillRanges", args), KeepingCallback(replied),
                             KeepingCallback(failed));
  // Waits on the failure callback, the one expected here. A reply instead would let the wait run
  // out, and the count at the end would catch one that came as well.
  const auto answer = failed->WaitAtMost(kHangLimit);
  ASSERT_TRUE(answer) << "the request was not answered with an error";
  EXPECT_EQ(std::get<0>(*answer), veyra::kConnectionStatus_BadInput);
  EXPECT_NE(std::get<1>(*answer).find(u"cannot be encoded"), UTF16String::npos);
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(replied->Count(), 0);
  EXPECT_EQ(failed->Count(), 1);
}

// The engine's side of the transport seam, driven directly: a client end whose
// transport refuses to carry some replies, as when a reply cannot be encoded.
class RefusingClient : public veyra::wire::MessageSink {
 public:
  // A positive count refuses that many replies and then lets the rest through, zero refuses none,
  // and a negative count never runs down.
  explicit RefusingClient(int refusals) : mRefusals(refusals) {}
  void Deliver(veyra::wire::Message message) override {
    std::lock_guard lock(mMutex);
    // Only replies are refused. The throw leaves mDelivered untouched and wakes nobody, so a
    // refusal shows in Refused() but is not an outcome to a waiting test.
    if (message.op == veyra::wire::kReplyName && mRefusals != 0) {
      if (mRefusals > 0) --mRefusals;
      ++mRefused;
      throw veyra::wire::EncodeError("link message Reply: cannot be encoded");
    }
    mDelivered.push_back(std::move(message));
    mChanged.notify_all();
  }
  void Fail(const std::string& reason) override {
    std::lock_guard lock(mMutex);
    mFailures.push_back(reason);
    mChanged.notify_all();
  }
  // Waits until a reply is delivered or the connection fails; false after the limit.
  bool WaitForAnOutcome() {
    std::unique_lock lock(mMutex);
    // The predicate is tested before sleeping, so an outcome that arrived before this call is not
    // missed.
    return mChanged.wait_for(lock, kHangLimit, [&] { return !mDelivered.empty() || !mFailures.empty(); });
  }
  std::vector<veyra::wire::Message> Delivered() {
    std::lock_guard lock(mMutex);
    return mDelivered;
  }
  std::size_t Failures() {
    std::lock_guard lock(mMutex);
    return mFailures.size();
  }
  int Refused() {
    std::lock_guard lock(mMutex);
    return mRefused;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mRefusals;  // replies still to refuse; negative refuses every reply
  int mRefused = 0;
  std::vector<veyra::wire::Message> mDelivered;
  std::vector<std::string> mFailures;
};

// The opening call of a connection, built by hand because these tests have no real client. The
// call ID is the caller's choice and comes back in the answer, which is how the test matches the
// two.
veyra::wire::Message Hello(std::uint64_t callID) {
  namespace ns = nuvcore::serialization;
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"application", ns::MakeText("Splica"));
  ns::AddToObject(body, u8"connectionType", ns::MakeInt(0));
  ns::AddToObject(body, u8"version", ns::MakeInt(veyra::wire::kProtocolVersion));
  return {callID, std::string(veyra::wire::Hello::kName), body, {}};
}

// A fresh engine per test, stopped before it goes so that no engine thread ends it.
class EngineReplyTest : public ::testing::Test {
 protected:
  void TearDown() override { engine->Shutdown(); }
  const std::shared_ptr<veyra::wire::ServerEngine> engine = veyra::renderserver::CreateEngine();
};

// With one refusal allowed, the engine's first reply to call 7 throws and its second, a failure
// for the same call, gets through. That gives one refused, one delivered with a nonzero status,
// and a connection that stays up.
TEST_F(EngineReplyTest, AReplyThatCannotBeCarriedIsAnsweredWithAFailure) {
  const auto client = std::make_shared<RefusingClient>(1);
  const auto toEngine = engine->Open(client);
  toEngine->Deliver(Hello(7));
  ASSERT_TRUE(client->WaitForAnOutcome()) << "the call was never answered";
  const auto delivered = client->Delivered();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].callID, 7u);
  EXPECT_NE(nuvcore::serialization::GetIntegerInObject<std::int32_t>(delivered[0].body, u8"status"), 0);
  EXPECT_FALSE(nuvcore::serialization::FindInObject(delivered[0].body, u8"handle")) << "the failure holds no object";
  EXPECT_EQ(client->Refused(), 1);
  EXPECT_EQ(client->Failures(), 0u);
}

// Here the failure sent in place of the reply is refused too, so the engine has no way left to
// answer and must report through Fail, exactly once, instead of leaving the caller waiting.
TEST_F(EngineReplyTest, WhenNoReplyCanBeCarriedTheConnectionFails) {
  const auto client = std::make_shared<RefusingClient>(-1);
  const auto toEngine = engine->Open(client);
  toEngine->Deliver(Hello(7));
  ASSERT_TRUE(client->WaitForAnOutcome()) << "the call was neither answered nor its connection failed";
  EXPECT_TRUE(client->Delivered().empty());
  EXPECT_EQ(client->Failures(), 1u);
}

}  // namespace
