# What of the C++ tests does not run on Windows, and why: the one place.
#
# Whole programs that stand on Linux alone:
set(PELTERRA_LINUX_ONLY_TESTS
  app_serve_test            # starts and stops the engine with fork() and SIGTERM
  files_size_caps_test      # measures a forked child's memory
  engine_frame_guard_test   # drives raw POSIX sockets against the server
  engine_mcskin_test        # its stand-in services are HTTPS servers on OpenSSL, which MinGW lacks
)

# Single cases, as GoogleTest filter patterns per program
# (PELTERRA_WINDOWS_SKIP_<program>):
