/*
 * Makes call gates and tickets; a ticket's destructor opens its gate unless a Finish already
 * claimed the flag.
 */
#include "link/GateOpener.h"

#include <boost/make_shared.hpp>

namespace VeyraMedia {

CallGate MakeCallGate() { return boost::make_shared<nuvcore::threads::Gate>(false); }

GateOpener::GateOpener(CallGate gate) {
  if (gate) mTicket = boost::make_shared<Ticket>(std::move(gate));
}

GateOpener::Ticket::~Ticket() {
  if (!finished.exchange(true)) gate->Open();
}

}  // namespace VeyraMedia
