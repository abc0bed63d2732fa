# Embeds the studio page into the executable: every file under web/ (but its
# tests) plus the pinned third-party assets from node_modules, under fixed names.
set(PELTERRA_WEB_ASSETS
  "three.module.js=node_modules/three/build/three.module.js"
  "OrbitControls.js=node_modules/three/examples/jsm/controls/OrbitControls.js"
  "pressstart.ttf=node_modules/@expo-google-fonts/press-start-2p/400Regular/PressStart2P_400Regular.ttf"
  "vt323.ttf=node_modules/@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf")

function(pelterra_embed_web out)
  file(GLOB_RECURSE web_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/web ${CMAKE_SOURCE_DIR}/web/*)
  list(FILTER web_files EXCLUDE REGEX "^test/")
  set(pairs "")
  set(deps "")
  foreach(f ${web_files})
    list(APPEND pairs "${f}=web/${f}")
    list(APPEND deps ${CMAKE_SOURCE_DIR}/web/${f})
  endforeach()
  foreach(a ${PELTERRA_WEB_ASSETS})
    list(APPEND pairs "${a}")
    string(REGEX REPLACE "^[^=]*=" "" src "${a}")
    list(APPEND deps ${CMAKE_SOURCE_DIR}/${src})
  endforeach()
  string(REPLACE ";" "|" pairs_arg "${pairs}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DOUT=${out} "-DPAIRS=${pairs_arg}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
    DEPENDS ${deps} ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding the studio page" VERBATIM)
endfunction()
