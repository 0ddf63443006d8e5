/*
 * Turns messages from the plug-in's progress station into lines on standard error. The constructor
 * subscribes a callback that captures nothing and passes each progress message to the static
 * FormatLine; the destructor ends the subscription.
 */
#include "ProgressPrinter.h"

#include <cmath>
#include <cstdio>

#include "VeyraMedia/VeyraProgress.h"
#include "Zyl/MessageImpl.h"
#include "Zyl/StationUtils.h"
#include "nuvcore/config/Localizer.h"

namespace veyrahost {

ProgressPrinter::ProgressPrinter(const HostSession& session) {
  mSubscription = Zyl::StationRegistry::Subscribe(session.Exports().GetProgressStation(), [](const Zyl::Message& m) {
    const auto* progress = Zyl::MessageCast<VeyraMedia::VeyraProgress>(m);
    // Messages of another type on the station are ignored.
    if (!progress) return;
    const std::string line = FormatLine(progress->GetText(), progress->GetArguments(), progress->GetProgress());
    std::fprintf(stderr, "%s\n", line.c_str());
  });
}

ProgressPrinter::~ProgressPrinter() {
  // Flushing must come before unsubscribing, or messages still queued would find no subscriber.
  Zyl::StationUtils::FlushUIThread();
  Zyl::StationRegistry::Unsubscribe(mSubscription);
}

std::string ProgressPrinter::FormatLine(const std::string& text,
                                        const std::vector<nuvcore::utility::UTF16String>& arguments, double progress) {
  const nuvcore::utility::UTF16String localised = nuvcore::config::Localizer::Get().Localize(text);
  nuvcore::utility::UTF16String filled;
  for (std::size_t i = 0; i < localised.size(); ++i) {
    const char16_t next = i + 1 < localised.size() ? localised[i + 1] : u'\0';
    // One digit is read, so "^12" is the first argument followed by "2". A placeholder without an
    // argument stays as written, and inserted text is not searched for further placeholders.
    if (localised[i] == u'^' && next >= u'1' && next <= u'9' && static_cast<std::size_t>(next - u'1') < arguments.size()) {
      filled += arguments[static_cast<std::size_t>(next - u'1')];
      ++i;
    } else {
      filled += localised[i];
    }
  }
  std::string line = "progress: " + nuvcore::utility::ToStdString(std::u16string_view(filled));
  // A value outside 0 to 1, or NaN, adds no percentage; 0.5 adds "(50%)".
  if (progress >= 0.0 && progress <= 1.0) line += " (" + std::to_string(std::lround(progress * 100)) + "%)";
  return line;
}

}  // namespace veyrahost
