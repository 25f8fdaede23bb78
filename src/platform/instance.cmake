# platform_instance: one running copy per user and display, over a Unix
# socket in the user's runtime folder, with the synchronous hand-over of a
# second copy's command line.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(platform_instance STATIC ${CMAKE_CURRENT_LIST_DIR}/instance.cpp)
target_include_directories(platform_instance PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_instance PUBLIC Qt6::Core)
