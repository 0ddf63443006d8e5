# The named request envelope: request building, value writers, reply readers, the
# tests of when a request is sent, and the two ways of waiting for an answer.
target_sources(veyramedia_core PRIVATE
  requests/NamedRequest.cpp
  requests/ReplyReaders.cpp
  requests/RequestTargets.cpp
  requests/RequestValueWriters.cpp
)
