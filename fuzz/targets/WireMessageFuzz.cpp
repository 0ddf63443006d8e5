// The wire message decoder and the value and description readers on any text
// (linkwire/Message.h, Values.h, SourceDescription.h). Decoding raises only
// std::invalid_argument; a decoded message encodes and decodes to the same text; every
// reader raises only boost::bad_any_cast or std::invalid_argument on every member of
// the body, and what it reads is written and read back equal.
#include <boost/any.hpp>
#include <stdexcept>

#include "FuzzTarget.h"
#include "linkwire/Message.h"
#include "linkwire/SourceDescription.h"
#include "linkwire/Values.h"
#include "nuvcore/serialization/Readers.h"

namespace {

namespace ns = nuvcore::serialization;
namespace wire = veyra::wire;

// Reads the node with `read`; when that succeeds, writes and reads the value again.
template <class Read, class Write>
void ReadsBack(const char* what, const ns::Variant& node, Read read, Write write) {
  decltype(read(node)) value{};
  if (veyra::fuzz::Refused<boost::bad_any_cast, std::invalid_argument>(what, [&] { value = read(node); })) return;
  decltype(read(node)) again{};
  const bool refused = veyra::fuzz::Refused<boost::bad_any_cast, std::invalid_argument>(what, [&] { again = read(write(value)); });
  veyra::fuzz::Expect(!refused, std::string(what) + ": a written value is refused");
  veyra::fuzz::Expect(again == value, std::string(what) + ": a written value reads back different");
}

void ReadEveryWay(const ns::Variant& node) {
  ReadsBack("RationalFromVariant", node, wire::RationalFromVariant, wire::RationalToVariant);
  ReadsBack("GuidFromVariant", node, wire::GuidFromVariant, wire::GuidToVariant);
  ReadsBack("PixelFormatFromVariant", node, wire::PixelFormatFromVariant, wire::PixelFormatToVariant);
  ReadsBack("LayoutFromVariant", node, wire::LayoutFromVariant, wire::LayoutToVariant);
  ReadsBack("VideoOptionsFromVariant", node, wire::VideoOptionsFromVariant, wire::VideoOptionsToVariant);
  ReadsBack("AudioOptionsFromVariant", node, wire::AudioOptionsFromVariant, wire::AudioOptionsToVariant);
  ReadsBack("AssetRequestFromVariant", node, wire::AssetRequestFromVariant, wire::AssetRequestToVariant);
  wire::SourceDescription description;
  if (veyra::fuzz::Refused<boost::bad_any_cast, std::invalid_argument>(
          "SourceDescription::FromVariant", [&] { description = wire::SourceDescription::FromVariant(node); }))
    return;
  const bool refused = veyra::fuzz::Refused<boost::bad_any_cast, std::invalid_argument>(
      "SourceDescription::FromVariant", [&] { (void)wire::SourceDescription::FromVariant(description.ToVariant()); });
  veyra::fuzz::Expect(!refused, "a written source description is refused");
}

}  // namespace

VEYRA_FUZZ_TARGET(WireMessage) {
  const std::string_view text = veyra::fuzz::AsText(input);
  for (const std::vector<int>& descriptors : {std::vector<int>{}, std::vector<int>{3}}) {
    wire::Message message;
    if (veyra::fuzz::Refused<std::invalid_argument>("DecodeMessage", [&] { message = wire::DecodeMessage(text, descriptors); })) continue;
    std::string encoded;
    veyra::fuzz::Refused("EncodeMessage of a decoded message", [&] { encoded = wire::EncodeMessage(message); });
    wire::Message again;
    veyra::fuzz::Refused("DecodeMessage of an encoded message", [&] { again = wire::DecodeMessage(encoded, descriptors); });
    veyra::fuzz::Expect(again.callID == message.callID && again.op == message.op && again.descriptors == message.descriptors,
                        "a message encodes and decodes to another message");
    veyra::fuzz::Expect(wire::EncodeMessage(again) == encoded, "a message encodes and decodes to another text");
    ReadEveryWay(message.body);
    if (ns::Holds<ns::VariantObject>(message.body))
      for (const auto& [key, member] : ns::GetObject(message.body)) ReadEveryWay(member);
  }
}
