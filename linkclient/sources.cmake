# The link client: public classes, connection, transports, shared-memory blocks.
target_sources(linkclient PRIVATE
  src/AudioRendererImpl.cpp
  src/BlockMap.cpp
  src/CallbackPool.cpp
  src/CallCounters.cpp
  src/Connection.cpp
  src/FaultInjection.cpp
  src/FileServerImpl.cpp
  src/GlimraServer.cpp
  src/InProcessTransport.cpp
  src/LinkClient.cpp
  src/Operation.cpp
  src/ProgressReceiver.cpp
  src/ProjectImpl.cpp
  src/RastelServer.cpp
  src/RemoteObject.cpp
  src/ServerImpl.cpp
  src/SourceImpl.cpp
  src/SplicaServer.cpp
  src/UbiqaAssetRequestInfo.cpp
  src/VideoRendererImpl.cpp
  src/VitrelServer.cpp
  src/wire/Message.cpp
  src/wire/SourceDescription.cpp
  src/wire/ValidUTF8.cpp
  src/wire/Values.cpp
  src/xlane/BlockPool.cpp
  src/xlane/MappedRegion.cpp
  src/xlane/SharedBlock.cpp
  src/xlane/SharedMemoryError.cpp
  src/xlane/SharedMemoryFile.cpp
  src/xlane/VideoBlock.cpp
)
target_link_libraries(linkclient PRIVATE ${CMAKE_DL_LIBS})
