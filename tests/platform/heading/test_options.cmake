# The QtSensors compass is tested directly; the platform's source loads the program's module.
target_link_libraries(${name} PRIVATE bw_heading_qt)
