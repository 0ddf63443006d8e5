# The blocking call adapter over the link client's asynchronous operations.
target_sources(veyramedia_core PRIVATE
  link/GateOpener.cpp
  link/OwnerFetchGate.cpp
)
# Project item import.
include(${CMAKE_CURRENT_LIST_DIR}/sources-items.cmake)
