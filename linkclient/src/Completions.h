#pragma once
// Turning an Answer into the typed callbacks of the public classes. Each helper calls
// the user's callback exactly once (an empty boost::function is skipped); a result
// that cannot be built from a successful answer becomes kConnectionStatus_TransportFailed.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <exception>
#include <memory>
#include <string>

#include "Answer.h"
#include "Connection.h"
#include "nuvcore/debug/Trace.h"

namespace veyra {

inline void TraceLinkFailure(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraLink", 0, text);
}

// The status to report for an answer without a usable result.
inline ConnectionStatus FailureStatus(const Answer& answer) { return answer.empty ? kConnectionStatus_Success : answer.status; }

// An object result: `make(connection, reply)` builds it from the Reply of a successful
// answer.
template <class Reply, class T, class Make>
Completion ObjectCompletion(boost::function<void(ConnectionStatus, boost::shared_ptr<T>)> callback,
                            std::weak_ptr<Connection> weak, Make make) {
  return [callback = std::move(callback), weak = std::move(weak), make = std::move(make)](Answer answer) {
    ConnectionStatus status = FailureStatus(answer);
    boost::shared_ptr<T> result;
    if (answer.Succeeded()) {
      const auto connection = weak.lock();
      if (!connection) {
        status = kConnectionStatus_ObjectDestroyed;
      } else {
        try {
          result = make(connection, Reply::FromVariant(answer.body));
        } catch (const std::exception& error) {
          TraceLinkFailure(std::string("a malformed answer from the render server: ") + error.what());
          connection->Discard(answer);
          status = kConnectionStatus_TransportFailed;
        }
      }
    }
    if (callback) callback(status, result);
  };
}

// A value result: `read(reply)` gives it from the Reply of a successful answer; a
// failure or an empty result gives `absent`.
template <class Reply, class T, class Read>
Completion ValueCompletion(boost::function<void(ConnectionStatus, T)> callback, T absent, Read read) {
  return [callback = std::move(callback), absent = std::move(absent), read = std::move(read)](Answer answer) {
    ConnectionStatus status = FailureStatus(answer);
    T result = absent;
    if (answer.Succeeded()) {
      try {
        result = read(Reply::FromVariant(answer.body));
      } catch (const std::exception& error) {
        TraceLinkFailure(std::string("a malformed answer from the render server: ") + error.what());
        status = kConnectionStatus_TransportFailed;
        result = absent;
      }
    }
    if (callback) callback(status, std::move(result));
  };
}

}  // namespace veyra
