# Every library the project links comes from a Debian package; build.sh
# installs them.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system thread date_time locale)
find_package(Qt5 REQUIRED COMPONENTS Core)

# TinyXML 2.6 ships neither a CMake package nor a pkg-config file.
find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(zarn_tinyxml INTERFACE)
target_include_directories(zarn_tinyxml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(zarn_tinyxml INTERFACE ${TINYXML_LIBRARY})
