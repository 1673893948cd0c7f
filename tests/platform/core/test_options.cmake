# Module loading is tried on a real shared library: the stand-in application library of the host's
# tests.
add_dependencies(${name} host_probe_app)
target_compile_definitions(${name} PRIVATE BW_PROBE_APP_PATH="$<TARGET_FILE:host_probe_app>")
