# The QtNetwork transport is tested directly; the platform's client through the program's module
# file beside the test program.
target_link_libraries(${name} PRIVATE bw_net_qt)
