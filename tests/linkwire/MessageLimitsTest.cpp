// What reading a message may cost: a text within the limits is read at a bounded
// multiple of its size, whatever its shape; one beyond them is refused by the reader
// before its tree grows further, and by the writer before it is sent (the receiver
// would end the connection for it).
#include <gtest/gtest.h>

#include <string>

#include "ProcessResources.h"
#include "linkwire/Message.h"
#include "nuvcore/serialization/Readers.h"

namespace {

namespace ns = nuvcore::serialization;
namespace wire = veyra::wire;

// A message whose body holds `value`.
std::string MessageWith(const std::string& value) { return R"({"id":1,"op":"Reply","fds":0,"body":{"value":)" + value + "}}"; }

std::string Repeated(const std::string& item, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
  return text + "]";
}

// The costliest shapes a reader meets, each as many times as its text's bytes allow:
// about 20 to 45 times the text, plus the allowance of a small message.
TEST(MessageLimitsTest, ATextWithinTheLimitsIsReadAtABoundedMultipleOfItsSize) {
  const struct {
    const char* name;
    std::string item;
    std::size_t count;
  } cases[] = {
      {"small numbers", "100", 50000},
      {"short texts", "\"ab\"", 50000},
      {"objects of one member", "{\"ab\":0}", 40000},
      {"objects of an empty array", "{\"\":[]}", 40000},
      {"still ranges", "[{\"ticks\":0},{\"ticks\":100}]", 20000},
      {"a small message of pairs", "[0,0]", 1300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = MessageWith(Repeated(c.item, c.count));
    const std::size_t before = processresources::HeapBytesInUse();
    const wire::Message message = wire::DecodeMessage(text, {});
    const std::size_t after = processresources::HeapBytesInUse();
    EXPECT_EQ(ns::GetArrayInObject(message.body, u8"value").size(), c.count);
    EXPECT_LT(after - std::min(after, before), 48 * text.size() + (std::size_t(640) << 10)) << text.size() << " bytes of text";
  }
}

TEST(MessageLimitsTest, ATextBeyondTheLimitsIsRefusedWithTheLimit) {
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"more values than its bytes allow", MessageWith(Repeated("1", 20000)), "JSON of more than"},
      {"empty arrays, three bytes each", MessageWith(Repeated("[]", 20000)), "values"},
      {"an array longer than any list", MessageWith(Repeated("1000000", wire::kMaxMessageEntries + 1)), "array of more than 262144 entries"},
      {"values nested too deep", MessageWith(std::string(wire::kMaxMessageDepth, '[') + std::string(wire::kMaxMessageDepth, ']')),
       "nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      wire::DecodeMessage(c.text, {});
      ADD_FAILURE() << "read " << c.text.size() << " bytes";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  // The values a text may hold follow from its bytes.
  const std::string dense = MessageWith(Repeated("1", 20000));
  EXPECT_EQ(wire::MessageJSONLimits(dense.size()).maxValues, dense.size() / 4 + 4096);
  EXPECT_EQ(wire::MessageJSONLimits(std::size_t(80) << 20).maxValues, wire::kMaxMessageValues);
  // The deepest a message may nest still reads: the body's value is two levels in.
  const int fits = wire::kMaxMessageDepth - 2;
  EXPECT_NO_THROW(wire::DecodeMessage(MessageWith(std::string(fits, '[') + std::string(fits, ']')), {}));
}

// The writer refuses what its reader would, so that a reply too costly to read is
// answered with a failure instead of ending the connection.
TEST(MessageLimitsTest, TheWriterRefusesWhatTheReaderWould) {
  const ns::Variant deep = ns::MakeArray();
  ns::Variant inner = deep;
  for (int i = 0; i < wire::kMaxMessageDepth; ++i) {
    const ns::Variant next = ns::MakeArray();
    ns::AppendToArray(inner, next);
    inner = next;
  }
  const ns::Variant dense = ns::MakeArray();
  for (int i = 0; i < 20000; ++i) ns::AppendToArray(dense, ns::MakeUInt(1));
  for (const auto& [name, value] : {std::pair{"nested too deep", deep}, std::pair{"too many values for its size", dense}}) {
    SCOPED_TRACE(name);
    const ns::Variant body = ns::MakeObject();
    ns::AddToObject(body, u8"value", value);
    EXPECT_THROW(wire::EncodeMessage(wire::Message{1, "Reply", body, {}}), wire::EncodeError);
  }
  // A long list of ordinary entries is written and read back.
  const ns::Variant ranges = ns::MakeArray();
  for (int i = 0; i < 30000; ++i) {
    const ns::Variant range = ns::MakeObject();
    ns::AddToObject(range, u8"ticks", ns::MakeUInt(std::uint64_t(i) * 29400000));
    ns::AppendToArray(ranges, range);
  }
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"value", ranges);
  const std::string text = wire::EncodeMessage(wire::Message{1, "Reply", body, {}});
  EXPECT_EQ(ns::GetArrayInObject(wire::DecodeMessage(text, {}).body, u8"value").size(), 30000u);
}

}  // namespace
