# platform_instance: one running copy per user over a local socket, with the
# synchronous hand-over of a second copy's command line.
find_package(Qt6 REQUIRED COMPONENTS Network)
add_library(platform_instance STATIC ${CMAKE_CURRENT_LIST_DIR}/instance.cpp)
target_include_directories(platform_instance PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_instance PUBLIC Qt6::Network)
