#include "source/LinkHealer.h"

#include <boost/make_shared.hpp>

#include "nuvcore/threads/Gate.h"

namespace VeyraMedia {

LinkHealer::Outcome LinkHealer::Heal(const boost::shared_ptr<veyra::Source>& lost) {
  // Shared with the continuation, which may still be running when the wait ends.
  struct Answer {
    nuvcore::threads::Gate gate{false};
    Outcome outcome;
  };
  const auto answer = boost::make_shared<Answer>();
  HealThen(lost, [answer](const Outcome& outcome) {
    answer->outcome = outcome;
    answer->gate.Open();
  });
  answer->gate.PassThrough(-1);
  return answer->outcome;
}

}  // namespace VeyraMedia
