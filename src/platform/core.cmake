# platform_core: the stand-ins that the decoder library uses (files, threads,
# wave output over the sound server or SDL2 and its recording stand-in, RIFF
# file I/O). No Qt.
# PulseAudio's and SDL2's headers only: each library is loaded at run time when
# a device is opened.
pkg_check_modules(SDL2 REQUIRED sdl2)
pkg_check_modules(PULSE REQUIRED libpulse)
add_library(platform_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_pulse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_sdl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveout_fake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mmio.cpp)
target_include_directories(platform_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(platform_core PRIVATE ${SDL2_INCLUDE_DIRS} ${PULSE_INCLUDE_DIRS})
target_link_libraries(platform_core PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(platform_core PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
