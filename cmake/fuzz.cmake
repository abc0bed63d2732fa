# Fuzz targets: tests/fuzz/targets/<name>.cpp, each a libFuzzer entry point.
# With PELTERRA_FUZZ (clang) they are linked with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (./dev fuzz). Otherwise each is linked with a
# small driver main, and CTest runs it over its seeds, the corpus and every
# reproducer kept in tests/fuzz/reproducers/<name>/, so a fixed finding
# never returns.

file(GLOB PELTERRA_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/targets/*.cpp)
set(PELTERRA_FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)
set(PELTERRA_CORPUS ${CMAKE_SOURCE_DIR}/../shared/corpus)

if(PELTERRA_FUZZ)
  # Only what the targets reach, so the sanitized build stays small.
  file(GLOB_RECURSE fuzz_core_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/util/*.cpp ${CMAKE_SOURCE_DIR}/src/files/*.cpp
    ${CMAKE_SOURCE_DIR}/src/convert/*.cpp ${CMAKE_SOURCE_DIR}/src/opening/*.cpp ${CMAKE_SOURCE_DIR}/src/rename/*.cpp
    ${CMAKE_SOURCE_DIR}/src/write/*.cpp)
  file(GLOB fuzz_platform_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/platform/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/linux/*.cpp)
  list(FILTER fuzz_platform_sources EXCLUDE REGEX "/linux/gtk_")
  add_library(pelterra_fuzz_core STATIC ${fuzz_core_sources} ${fuzz_platform_sources})
  target_include_directories(pelterra_fuzz_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(pelterra_fuzz_core PUBLIC
    PkgConfig::HTTPLIB PkgConfig::DEFLATE ZLIB::ZLIB
    OpenSSL::SSL OpenSSL::Crypto nlohmann_json::nlohmann_json Threads::Threads)
  set(fuzz_lib pelterra_fuzz_core)
else()
  set(fuzz_lib pelterra_core)
endif()

add_executable(fuzz_make_seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/make_seeds.cpp)
target_link_libraries(fuzz_make_seeds PRIVATE ${fuzz_lib})
add_custom_command(OUTPUT ${PELTERRA_FUZZ_SEEDS}/.made
  COMMAND fuzz_make_seeds ${PELTERRA_FUZZ_SEEDS} ${PELTERRA_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${PELTERRA_FUZZ_SEEDS}/.made
  DEPENDS fuzz_make_seeds
  COMMENT "Making the fuzz seeds")
add_custom_target(fuzz_seeds ALL DEPENDS ${PELTERRA_FUZZ_SEEDS}/.made)
add_custom_target(fuzz_all DEPENDS fuzz_seeds)

# Corpus folders that hold inputs of each target's kind.
set(fuzz_corpus_json_doc geo bbs mods bbmodel)
set(fuzz_corpus_bbmodel bbmodel)
set(fuzz_corpus_bbs bbs)
set(fuzz_corpus_geo_model geo mods)
set(fuzz_corpus_png_size skins mods)

foreach(src ${PELTERRA_FUZZ_TARGETS})
  get_filename_component(name ${src} NAME_WE)
  set(exe fuzz_${name})
  if(PELTERRA_FUZZ)
    add_executable(${exe} ${src})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${exe} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/driver.cpp)
  endif()
  target_link_libraries(${exe} PRIVATE ${fuzz_lib})
  add_dependencies(fuzz_all ${exe})
  # Where ./dev fuzz takes the seeds from: one folder per line.
  set(dirs ${PELTERRA_FUZZ_SEEDS}/${name})
  foreach(d ${fuzz_corpus_${name}})
    if(IS_DIRECTORY ${PELTERRA_CORPUS}/${d})
      list(APPEND dirs ${PELTERRA_CORPUS}/${d})
    endif()
  endforeach()
  string(REPLACE ";" "\n" lines "${dirs}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-seeds-${name}.txt "${lines}\n")
  if(PELTERRA_TESTS AND NOT PELTERRA_FUZZ)
    add_test(NAME fuzz_${name}_seeds COMMAND ${exe} ${dirs})
    set(kept ${CMAKE_SOURCE_DIR}/tests/fuzz/reproducers/${name})
    if(IS_DIRECTORY ${kept})
      add_test(NAME fuzz_${name}_reproducers COMMAND ${exe} ${kept})
    endif()
  endif()
endforeach()
