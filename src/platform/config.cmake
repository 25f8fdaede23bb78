# platform_config: profile-file reading, text-mode line reading, atomic file
# replacement, and the registry of the current user with its file format.
# No Qt.
add_library(platform_config STATIC
  ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp)
target_include_directories(platform_config PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_config PUBLIC platform_core)
