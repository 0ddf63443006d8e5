# The blocking call adapter over the link client's asynchronous operations.
target_sources(veyramedia_core PRIVATE
  link/GateOpener.cpp
  link/OwnerFetchGate.cpp
)
