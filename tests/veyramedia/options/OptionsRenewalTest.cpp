// The renewal of a compositing clip's preferences by CreateMediaInfo, end to end
// against the in-process render server: a stored options text that can be read, or
// none, is rewritten in AsString's form; one that cannot be read is kept exactly as it
// was behind the renewed identifier, with one level-0 trace line.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Hulm/IMediaInfo.h"
#include "MediaInfoLinkFixture.h"
#include "VeyraMedia/PreferencesExports.h"
#include "linkwire/VitrelRenderOptions.h"
#include "module/VeyraMediaModule.h"
#include "nuvcore/debug/Trace.h"

namespace {

using InfoTest::kFirstID;
using nuvcore::utility::UTF16String;

// The fixed start of the trace message; the reason the text could not be read follows it.
constexpr std::string_view kKeptLine = "Unreadable render options in the preferences kept unchanged: ";

// Fixture that opens compositions through the module while a trace sink collects every line, so
// tests can check both the rewritten blob and what was reported about it.
class OptionsRenewal : public InfoTest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    nuvcore::debug::SetTraceToStandardError(false);
    nuvcore::debug::SetTraceLevel("VeyraMedia", 0);
    // The sink captures this fixture, so it must be removed before the fixture is destroyed. The
    // lock keeps a line that arrives from another thread from changing mLines while it is being
    // read.
    mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
    mModule = VeyraMedia::VeyraMediaModule::Acquire();
  }
  void TearDown() override {
    // The module is released while the sink is still in place, so lines traced during its
    // destruction still find a live fixture.
    mModule.Reset();
    nuvcore::debug::RemoveTraceSink(mSink);
    nuvcore::debug::SetTraceLevel("VeyraMedia", -1);
    LinkTest::TearDown();
  }

  // Opens the first source of a compositing project with the blob, as a host opening a
  // project does, and answers the rewritten blob.
  Quor::BinaryData Open(Quor::BinaryData prefs) {
    UTF16String path = WriteProject("comp.vtp", "Vitrel");
    Zyl::InterfaceRef<Hulm::IMediaInfo> out;
    // hasPrefs is true, so no selector is needed. EXPECT is used because ASSERT returns without a
    // value and cannot stand in a function that returns a blob.
    EXPECT_EQ(mModule->CreateMediaInfo(out, path, 0, prefs, 0, 0, 0, 0, 0, 0, 0, true, false), Zyl::kResult_Success);
    EXPECT_TRUE(out);
    return prefs;
  }

  // Lines whose message starts with `message`.
  std::vector<std::string> LinesWith(std::string_view message) const {
    std::lock_guard lock(mMutex);
    std::vector<std::string> found;
    // A trace line carries its level in angle brackets before the message, as in "<0> ". Searching
    // for "> " plus the message ties the match to the message's start.
    for (const auto& line : mLines)
      if (line.find("> " + std::string(message)) != std::string::npos) found.push_back(line);
    return found;
  }

  // The identifier text as a host project from another writer may hold it: upper case.
  static UTF16String UpperCaseIdentifier() {
    UTF16String text = kFirstID.AsString();
    // Only the hexadecimal letters change; digits and hyphens stay, so the text still names the
    // same identifier.
    for (auto& unit : text)
      if (unit >= u'a' && unit <= u'f') unit = static_cast<char16_t>(unit - u'a' + u'A');
    return text;
  }

  // The blob's bytes and one more.
  static Quor::BinaryData WithOddByte(const Quor::BinaryData& prefs) {
    // Makes the size odd, for instance 73 bytes from 72, which leaves half a UTF-16 unit behind
    // the identifier.
    std::vector<std::uint8_t> bytes(prefs.GetData(), prefs.GetData() + prefs.GetSize());
    bytes.push_back(0x7b);
    return Quor::BinaryData(bytes.data(), bytes.size());
  }

  static UTF16String Wrapped(std::u16string_view members) {
    // Puts the members into the wrapped form with the right application name, so that a failure to
    // read comes from the members themselves. They are passed without a leading comma.
    return u"{\"SerializerWrappedObject\":{\"applicationID\":\"Vitrel\"," + UTF16String(members) + u"}}";
  }

  Zyl::InterfaceRef<Ketl::IMediaModule> mModule;

 private:
  // Mutable so that the const LinesWith can lock it.
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  int mSink = 0;
};

struct StoredText {
  const char* name;
  UTF16String text;
};

TEST_F(OptionsRenewal, AnUnreadableTextIsKeptBehindTheRenewedIdentifier) {
  const StoredText kUnreadable[] = {
      {"not JSON", u"{not json"},
      {"not an object", u"[1, 2]"},
      {"a member of the wrong kind", Wrapped(u"\"version\":\"4\"")},
      {"a capsule name that is not a text",
       Wrapped(u"\"version\":4,\"capsuleparamvalues\":{\"capParamValues\":[[1,{}]]}")},
      {"a float value given as a text",
       Wrapped(u"\"version\":4,\"capsuleparamvalues\":{\"capParamValues\":[[\"n\",{\"capValueType\":1,"
               u"\"capValueValue\":\"0.5\"}]]}")},
      {"text outside ASCII", u"\u65e5\u672c\u8a9e \U0001F600"},
      {"an unpaired surrogate", UTF16String(u"{\"a\":") + char16_t(0xD800) + u"}"},
  };
  for (const auto& c : kUnreadable) {
    SCOPED_TRACE(c.name);
    // Lines pile up over the cases of this loop, so each case checks that exactly one was added.
    const std::size_t linesBefore = LinesWith(kKeptLine).size();
    const Quor::BinaryData renewed =
        Open(VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(UpperCaseIdentifier(), c.text));

    EXPECT_EQ(VeyraMedia::PrefsToSourceIDAsString(renewed), kFirstID.AsString()) << "the identifier is renewed";
    EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(renewed), c.text) << "the text is kept as it was";
    // The blob is the 72-byte identifier and two bytes for each UTF-16 unit. "{not json" has 9
    // units, which gives 72 + 18 = 90 bytes. A byte lost or added, or a replaced surrogate, would
    // show here or in the text comparison.
    EXPECT_EQ(renewed.GetSize(), 72 + 2 * c.text.size());
    const auto lines = LinesWith(kKeptLine);
    ASSERT_EQ(lines.size(), linesBefore + 1);
    EXPECT_NE(lines.back().find("<VeyraMedia> <0> "), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(std::string(kKeptLine) + "bad cast\r\n"), std::string::npos) << lines.back();
  }
}

TEST_F(OptionsRenewal, AReadableOrAbsentTextIsRewrittenInTheWrittenForm) {
  veyra::VitrelRenderOptions edited;
  edited.renderGuideLayers = true;
  edited.artisanQuality = 2;
  struct Case {
    const char* name;
    Quor::BinaryData prefs;
    UTF16String expected;
  };
  // The odd byte is not enough for a text and counts as none. The loose document lacks the wrapper
  // and has version 3, yet its values are taken over. Another application's document is readable
  // but contributes nothing, so defaults replace it.
  const Case kReadable[] = {
      {"no text", VeyraMedia::SourceIDToPrefs(kFirstID), veyra::VitrelRenderOptions().AsString()},
      {"an odd last byte and no text", WithOddByte(VeyraMedia::SourceIDToPrefs(kFirstID)),
       veyra::VitrelRenderOptions().AsString()},
      {"a loose document",
       VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(
           UpperCaseIdentifier(),
           u" { \"version\" : 3, \"artisanQuality\": 2, \"applicationID\": \"Vitrel\", \"renderguidelayers\": true } "),
       edited.AsString()},
      {"another application's document",
       VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(),
                                                                  u"{\"applicationID\":\"Other\",\"version\":4}"),
       veyra::VitrelRenderOptions().AsString()},
  };
  for (const auto& c : kReadable) {
    SCOPED_TRACE(c.name);
    const Quor::BinaryData renewed = Open(c.prefs);
    EXPECT_EQ(VeyraMedia::PrefsToSourceIDAsString(renewed), kFirstID.AsString());
    EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(renewed), c.expected);
  }
  // None of these cases may be reported as kept, not even the other application's document,
  // because each text was rewritten.
  EXPECT_TRUE(LinesWith(kKeptLine).empty());
}

}  // namespace
