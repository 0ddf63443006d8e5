#pragma once
// The client side of a typed server (Vitrel, Splica, Rastel, Glimra): one connection
// to the render server, made by CreateTypedServer. A typed server stays alive until
// its calls have answered, so a caller may ask it for a session or a file server and
// let it go at once. Thread-safe.
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <exception>
#include <memory>
#include <string>

#include "CallAccounting.h"
#include "CallbackThreads.h"
#include "FailureReasonScope.h"
#include "Completions.h"
#include "RemoteObject.h"
#include "ServerImpl.h"
#include "veyra/GenericServer.h"

namespace veyra {

template <class Base>
class TypedServerImpl : public Base, public boost::enable_shared_from_this<TypedServerImpl<Base>> {
 public:
  TypedServerImpl(std::shared_ptr<Connection> connection, std::uint64_t handle, const char* application)
      : mRemote(std::move(connection), handle), mApplication(application) {}

  void Connect(GenericServer::ConnectCallback callback, ServerConnectionType connectionType) override {
    mRemote.Call<wire::Connect>({.connectionType = connectionType},
                                KeepingAlive(ObjectCompletion<wire::CreatedReply>(
                                    std::move(callback), mRemote.GetConnection(),
                                    [](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
                                      return boost::shared_ptr<Server>(new ServerImpl(connection, reply.handle));
                                    })));
  }

  // A completion that holds this server until it has run.
  Completion KeepingAlive(Completion done) {
    return [self = this->shared_from_this(), done = std::move(done)](Answer answer) { done(std::move(answer)); };
  }

  const char* GetApplicationName() const override { return mApplication; }

  const RemoteObject& Remote() const { return mRemote; }

 private:
  RemoteObject mRemote;
  const char* mApplication;
};

// Answers a call that cannot reach any server (no connection), on a link-client thread,
// with `reason` as the failure's text (LinkClient::CallFailureReason in the callback).
inline void AnswerWithoutServer(Operation operation, Completion done, ConnectionStatus status,
                                const std::string& reason = {}) {
  CountCall(operation, {});
  Answer answer = Answer::Failure(status);
  answer.message = nuvcore::utility::ToUTF16(reason);
  CallbackThreads().Post([done = std::move(done), answer = std::move(answer)]() mutable {
    struct Done {
      ~Done() { CountCallbackDone(); }
    } counted;
    const FailureReasonScope scope(answer);
    done(std::move(answer));
  });
}

// Opens a connection and says hello as `application`; the callback receives the typed
// server `Impl`, made as Impl(connection, handle, application).
template <class Impl, class Public>
void CreateTypedServer(const char* application, boost::function<void(ConnectionStatus, boost::shared_ptr<Public>)> callback,
                       ServerConnectionType connectionType) {
  auto make = [application](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
    return boost::shared_ptr<Public>(new Impl(connection, reply.handle, application));
  };
  std::shared_ptr<Connection> connection;
  try {
    connection = Connection::Open();
  } catch (const std::exception& error) {
    TraceLinkFailure(std::string("cannot reach the ") + application + " render server: " + error.what());
    AnswerWithoutServer(Operation::CreateVeyraServer, ObjectCompletion<wire::CreatedReply>(std::move(callback), {}, make),
                        kConnectionStatus_TransportFailed, error.what());
    return;
  }
  // Until the server answers, only this call holds the connection.
  auto done = ObjectCompletion<wire::CreatedReply>(std::move(callback), connection, make);
  const std::uint64_t owner = connection->NewOwnerToken();
  connection->Call<wire::Hello>(owner, {application, connectionType, wire::kProtocolVersion},
                                [connection, done = std::move(done)](Answer answer) mutable { done(std::move(answer)); });
}

}  // namespace veyra
