#pragma once
// Sending a named request and waiting for its answer, in the two ways the plug-in
// waits (see link/BlockingCall.h and link/OwnerFetchGate.h).
//
// decode(value) turns the reply's "value" into the request's result; value is null when
// the reply has none (decode then answers the request's default: false, empty text,
// empty list). decode throws, through the readers of ReplyReaders.h, for a "value" of
// another shape than the request expects; such a reply counts as an error answer: the
// caller keeps its defaults and the gate opens all the same. Exactly one of reply and
// error ends each request; nothing of the error's code or message is kept.
//
// Per call (maximum render quality, caption data, segments):
//
//   bool quality = true;                                   // the default after an error
//   SendAndWait(*linkSource, NamedRequest(RequestNames::kGetMaximumRenderQuality, *linkSource),
//               [](const Variant* value) { return value && ns::GetBool(*value); }, quality);
//
// On the owner's gate (still ranges, timeline data): the caller that took the stale
// flag and holds the opener from OwnerFetchGate::BeginFetchLocked sends; store runs on
// the link-client thread and takes the owner's lock itself:
//
//   mFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
//     SendForOwner(*linkSource, request, std::move(handlers), DecodeRanges, [weak](Ranges r) { ... });
//   });
//
// Call both holding no lock. The link source must outlive the call of SendRequest only.
#include <exception>
#include <optional>
#include <utility>

#include "Zyl/Results.h"
#include "host/TraceLine.h"
#include "link/BlockingCall.h"
#include "link/GateOpener.h"
#include "requests/NamedRequest.h"
#include "requests/ReplyReaders.h"
#include "veyra/Source.h"

namespace VeyraMedia {

// decode applied to the reply's "value", or nothing when it throws (a malformed reply,
// dropped whole with a trace line naming the request). Never throws. Any thread.
template <class Decode>
auto DecodeReply(const Decode& decode, const nuvcore::serialization::Variant& reply, std::u8string_view request)
    -> std::optional<decltype(decode(ReplyValue(reply)))> {
  try {
    return decode(ReplyValue(reply));
  } catch (const std::exception& error) {
    VEYRA_TRACE_LINE(0, "A reply of another shape than its request expects is dropped: ",
                     nuvcore::utility::ToStdString(request) + " (" + error.what() + ")");
  } catch (...) {
    VEYRA_TRACE_LINE(0, "A reply of another shape than its request expects is dropped: ", nuvcore::utility::ToStdString(request));
  }
  return std::nullopt;
}

// Sends the request and waits without limit on a per-call gate. Answers true and sets
// out to the decoded reply; after an error answer or a malformed reply answers false
// and leaves out as it was. The calling thread blocks; callbacks run on link-client
// threads.
template <class T, class Decode>
bool SendAndWait(veyra::Source& linkSource, const NamedRequest& request, Decode decode, T& out) {
  const Zyl::ResultCode code = CallAndWait(
      [&](CallCompletion<T> completion) {
        linkSource.SendRequest(
            request.Build(),
            [completion, decode, name = request.Name()](const nuvcore::serialization::Variant& reply, std::int64_t) {
              auto decoded = DecodeReply(decode, reply, name);
              if (!decoded) return completion.Fail();
              completion.Succeed(T(std::move(*decoded)));
            },
            [completion](std::int32_t, const nuvcore::utility::UTF16String&, std::int64_t) { completion.Fail(); });
      },
      out);
  return code == Zyl::kResult_Success;
}

// Sends the request with handlers that end opener: a decoded reply is handed to
// store(result), then the gate opens; an error answer or a malformed reply only opens
// it. Does not wait (OwnerFetchGate::SendAndWait waits). Any thread, holding no lock.
template <class Decode, class Store>
void SendForOwner(veyra::Source& linkSource, const NamedRequest& request, GateOpener opener, Decode decode,
                  Store store) {
  linkSource.SendRequest(
      request.Build(),
      [opener, decode, store, name = request.Name()](const nuvcore::serialization::Variant& reply, std::int64_t) {
        auto decoded = DecodeReply(decode, reply, name);
        if (!decoded) return static_cast<void>(opener.Open());
        try {
          opener.Finish([&] { store(std::move(*decoded)); });
        } catch (...) {
          // The gate is open already (Finish opens it also when store throws); what
          // could not be stored is dropped, as after an error answer.
        }
      },
      [opener](std::int32_t, const nuvcore::utility::UTF16String&, std::int64_t) { opener.Open(); });
}

}  // namespace VeyraMedia
