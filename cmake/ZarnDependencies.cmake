# Every library the project links comes from a Debian package; build.sh
# installs them.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
# igzip (ISA-L): the block decoder that reads compressed segments (and a
# level-1 block encoder that only its tests and benchmark use).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
find_package(Boost 1.74 REQUIRED COMPONENTS system thread date_time locale)
find_package(Qt5 REQUIRED COMPONENTS Core)
# The Python binding is built for Debian's interpreter and its numpy (the
# first python3 on PATH may lack numpy).
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module NumPy)

# TinyXML 2.6 ships neither a CMake package nor a pkg-config file.
find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(zarn_tinyxml INTERFACE)
target_include_directories(zarn_tinyxml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(zarn_tinyxml INTERFACE ${TINYXML_LIBRARY})
