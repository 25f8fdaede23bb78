# platform_msgbox: the message boxes captioned with the application name, the
# replaceable handler behind them, and the application error that carries a
# message text to them.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(platform_msgbox STATIC ${CMAKE_CURRENT_LIST_DIR}/msgbox.cpp)
target_include_directories(platform_msgbox PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_msgbox PUBLIC Qt6::Widgets)
