# The reference decoders, evaluators and fixtures come from npm packages that scripts/install-deps
# installs into tools/node-peers.
target_compile_definitions(${name} PRIVATE
  BW_NODE_PEERS_DIR="${CMAKE_SOURCE_DIR}/tools/node-peers"
  BW_VECTORTILE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/platform/vectortile")
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
