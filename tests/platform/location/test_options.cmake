# The QtPositioning service is tested directly; the platform's service loads the program's module.
target_link_libraries(${name} PRIVATE bw_location_qt)
