#pragma once
// A user-interface message sent by a node of type Sender. Handlers receive it as
// MessageT<UI_Node> and convert it to the message kind they expect (dynamic_cast).
#include <boost/intrusive_ptr.hpp>

namespace nuvui::ui {

template <class Sender>
class MessageT {
 public:
  explicit MessageT(boost::intrusive_ptr<Sender> sender) : mSender(std::move(sender)) {}
  virtual ~MessageT() = default;

  Sender* GetSender() const { return mSender.get(); }

 private:
  boost::intrusive_ptr<Sender> mSender;
};

}  // namespace nuvui::ui
