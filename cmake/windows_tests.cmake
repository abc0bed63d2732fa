# What of the C++ tests does not run on Windows, and why: the one place.
#
# Whole programs that stand on Linux alone:
set(PELTERRA_LINUX_ONLY_TESTS
  # Starts and stops the engine with fork() and SIGTERM. On Windows,
  # ./dev test-windows starts pelterra.com --serve from the unpacked zip and
  # e2e/windows.test.js drives it with Chromium instead.
  app_serve_test
  # Measures a forked child's peak memory with wait4(); Windows has neither.
  opening_size_caps_test
  # Raw POSIX sockets (non-blocking connects, SO_RCVTIMEO as a timeval), and
  # its cases wait out the engine's real idle and body time limits (up to a
  # minute each): a port would cost more than it shows about Windows.
  engine_frame_guard_test
  # Its stand-in services are HTTPS servers on OpenSSL, which MinGW lacks;
  # the HTTPS client itself runs under Wine in platform_https_test.
  engine_mcskin_test
)

# Single cases, as GoogleTest filter patterns per program
# (PELTERRA_WINDOWS_SKIP_<program>):
set(PELTERRA_WINDOWS_SKIP_files_zip_test
  Deflate.LibdeflateIsTheDefaultHere          # the Windows build has zlib only, no libdeflate
  OtherTools.*                                # archives checked with Linux's python3, zip and unzip
  Writer.SeventyThousandEntriesNeedZip64      # the same tools
  Writer.RawCopyKeepsHeadersExtraFieldsAndCompressedBytes
  Writer.BorrowedCopiesMakeTheSameArchive
  Codecs/WriterTest.WritesWhatPythonAndUnzipAccept/*
)
set(PELTERRA_WINDOWS_SKIP_write_export_test
  ZipFiles.SortedDeflatedDatedWithoutFolders  # checked with Linux's unzip and python3
)

# Portable forms rather than skips: on Windows, opening_open_test zips its
# corpus trees with the project's own writer (no zip command), and
# write_rebuild_test leaves out its unzip check of the archives it builds;
# the tests of Java class renames skip themselves where javac is missing.
