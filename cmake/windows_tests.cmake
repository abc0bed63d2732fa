# What of the C++ tests does not run on Windows, and why: the one place.
#
# Whole programs that stand on Linux alone:
set(PELTERRA_LINUX_ONLY_TESTS
  app_serve_test            # starts and stops the engine with fork() and SIGTERM
  opening_size_caps_test    # measures a forked child's memory
  engine_frame_guard_test   # drives raw POSIX sockets against the server
  engine_mcskin_test        # its stand-in services are HTTPS servers on OpenSSL, which MinGW lacks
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

# Portable forms rather than skips: on Windows, opening_jar_test zips its
# corpus trees with the project's own writer (no zip command), and
# write_rebuild_test leaves out its unzip check of the archives it builds;
# the tests of Java class renames skip themselves where javac is missing.
