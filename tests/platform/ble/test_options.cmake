# The QtBluetooth central is tested directly; the platform's central through a stand-in module
# built here and loaded from its file as the program loads its own.
target_link_libraries(${name} PRIVATE bw_ble_qt)
bw_module_library(stand_in_ble_module
  OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/platform/ble/module/stand_in_ble_module.cpp"
  LIBRARIES bw_ble)
add_dependencies(${name} stand_in_ble_module)
target_compile_definitions(${name} PRIVATE BW_STAND_IN_BLE_MODULE="$<TARGET_FILE:stand_in_ble_module>")
