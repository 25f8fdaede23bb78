# platform_media: the stand-ins of the player's playback engines: MCI devices
# over GStreamer (with the video window and the scripted fake driver for tests),
# numeric window messages over Qt events, and run-time loading over dlopen.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0
                  gstreamer-pbutils-1.0 gstreamer-video-1.0)

add_library(platform_messages STATIC ${CMAKE_CURRENT_LIST_DIR}/messages.cpp)
target_include_directories(platform_messages PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_messages PUBLIC Qt6::Core)

add_library(platform_module STATIC ${CMAKE_CURRENT_LIST_DIR}/module.cpp)
target_include_directories(platform_module PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(platform_module PRIVATE
                           ORFEOLA_INSTALL_LIBDIR="${CMAKE_INSTALL_FULL_LIBDIR}")
target_link_libraries(platform_module PUBLIC ${CMAKE_DL_LIBS})

# The MCI layer that the program links; its GStreamer driver is the module
# below, loaded at the first command (mci_gst_loader.cpp), so that start-up
# neither loads nor starts GStreamer.
add_library(platform_mci STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mci.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_gst_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_types.cpp)
target_include_directories(platform_mci PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_mci PUBLIC platform_messages Qt6::Widgets PRIVATE platform_module)

# The MCI video window, for the module and for the tests that look at it.
add_library(platform_video STATIC ${CMAKE_CURRENT_LIST_DIR}/video_window.cpp)
target_include_directories(platform_video PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_video PUBLIC Qt6::Widgets PRIVATE PkgConfig::GST)

# liborfeola_gst.so: the GStreamer driver (one playbin per open device, the
# video window), beside the program and libsonidec.so. It reaches the
# program's window messages and volumes through the host table of
# mci_gst_module.h and exports only its entry.
add_library(orfeola_gst MODULE
  ${CMAKE_CURRENT_LIST_DIR}/mci_gst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_gst_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_gst_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_types.cpp)
target_include_directories(orfeola_gst PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orfeola_gst PRIVATE platform_video Qt6::Widgets PkgConfig::GST)
set_target_properties(orfeola_gst PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
add_dependencies(platform_mci orfeola_gst)
install(TARGETS orfeola_gst LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orfeola)

add_library(platform_mci_fake STATIC ${CMAKE_CURRENT_LIST_DIR}/mci_fake.cpp)
target_link_libraries(platform_mci_fake PUBLIC platform_mci)
