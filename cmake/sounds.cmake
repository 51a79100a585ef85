# The table's sounds, generated at build time by scripts/make-sounds into common/music and
# common/tianjin beside bin/, where TableGame looks for them ("../common/..." from its folder).
# The stamp holds the run back until the recipe changes; without espeak-ng or sox the build
# goes on without sounds.
find_program(TG_ESPEAK_NG espeak-ng)
find_program(TG_SOX sox)

if(TG_ESPEAK_NG AND TG_SOX)
  set(TG_SOUNDS_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/make-sounds)
  set(TG_SOUNDS_STAMP ${CMAKE_BINARY_DIR}/sounds.stamp)
  add_custom_command(
    OUTPUT ${TG_SOUNDS_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env ESPEAK_NG=${TG_ESPEAK_NG} SOX=${TG_SOX}
            bash ${TG_SOUNDS_SCRIPT} ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${TG_SOUNDS_STAMP}
    DEPENDS ${TG_SOUNDS_SCRIPT}
    COMMENT "Generating the table's sounds into ${CMAKE_BINARY_DIR}/common/{music,tianjin}"
    VERBATIM)
  add_custom_target(sounds ALL DEPENDS ${TG_SOUNDS_STAMP})
else()
  message(NOTICE "espeak-ng or sox not found: the table's sounds are not generated and TableGame "
                 "plays none (scripts/setup installs both)")
endif()

# Every file the table plays is there and is a PCM WAV that plays.
if(TARGET sounds AND BUILD_TESTING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME sounds.table_set
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/sounds/check_sounds.py
                     ${CMAKE_BINARY_DIR})
    set_tests_properties(sounds.table_set PROPERTIES LABELS unit TIMEOUT 60)
  endif()
endif()
