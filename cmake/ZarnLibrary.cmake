# The library's sources are compiled once into an object library; linking it
# directly puts its objects into each of the two libraries below. The shared
# library exports only what ZARN_API marks; the tests link a static archive of
# the same objects so that they can reach internal (hidden) functions too.
file(GLOB ZARN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ZarnIo/*/*.cpp)

add_library(ZarnIo_objects OBJECT ${ZARN_SOURCES})
target_include_directories(ZarnIo_objects PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(ZarnIo_objects PRIVATE ZARN_BUILDING_LIBRARY)
target_link_libraries(ZarnIo_objects PUBLIC
  Boost::headers Boost::system Boost::locale Boost::thread
  Qt5::Core ZLIB::ZLIB PkgConfig::ISAL zarn_tinyxml Threads::Threads)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "ZarnIo builds on Linux only")
endif()
target_link_libraries(ZarnIo_objects PUBLIC rt)

add_library(ZarnIo SHARED)
target_link_libraries(ZarnIo PUBLIC ZarnIo_objects)

add_library(ZarnIo_static STATIC)
target_link_libraries(ZarnIo_static PUBLIC ZarnIo_objects)
