# The link client: public classes, connection, transports, shared-memory blocks.
target_sources(linkclient PRIVATE
  src/AudioRendererImpl.cpp
  src/BlockMap.cpp
  src/CallbackThreads.cpp
  src/CallCounters.cpp
  src/Connection.cpp
  src/FailureReasonScope.cpp
  src/FaultInjection.cpp
  src/FileServerImpl.cpp
  src/GlimraServer.cpp
  src/InProcessTransport.cpp
  src/LibraryLocation.cpp
  src/LinkClient.cpp
  src/LinkServers.cpp
  src/ProgressReceiver.cpp
  src/ProjectImpl.cpp
  src/RastelServer.cpp
  src/RemoteObject.cpp
  src/ServerImpl.cpp
  src/SocketLink.cpp
  src/SocketLinks.cpp
  src/SocketTransport.cpp
  src/SourceImpl.cpp
  src/SpawnedServer.cpp
  src/SplicaServer.cpp
  src/Transport.cpp
  src/VideoRendererImpl.cpp
  src/VitrelServer.cpp
)
target_link_libraries(linkclient PRIVATE ${CMAKE_DL_LIBS})
