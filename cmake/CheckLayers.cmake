# The libraries under src/, one per folder, in layers from the lowest up. A library includes and links only
# libraries of the layers below its own; libraries of one layer do not use each other. The executable
# (src/main.cpp) stands above them all.
#
# Run as a script: cmake -DSOURCE_DIR=<folder holding src/> -P CheckLayers.cmake
# Every include or link against the direction is listed as "file:line: ..." and the script fails.
set(VELMORA_LAYERS core data "documents|reports" ui admin mail catalogues orders reportwindows app)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()

set(_layer 0)
set(_libraries "")
foreach(_entry IN LISTS VELMORA_LAYERS)
  string(REPLACE "|" ";" _group "${_entry}")
  foreach(_name IN LISTS _group)
    set(_layer_of_${_name} ${_layer})
    list(APPEND _libraries ${_name})
  endforeach()
  math(EXPR _layer "${_layer} + 1")
endforeach()

set(_faults "")

# A use of library `used` by library `user` at `where`: allowed when it is the same library or a lower layer.
macro(_check_use user used where what)
  if(NOT "${used}" STREQUAL "${user}")
    if(NOT DEFINED _layer_of_${used})
      list(APPEND _faults "${where}: ${user} ${what} ${used}, a library that has no layer")
    elseif(NOT _layer_of_${used} LESS _layer_of_${user})
      list(APPEND _faults "${where}: ${user} ${what} ${used}, which is not below it")
    endif()
  endif()
endmacro()

file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(_folder IN LISTS _folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${_folder})
    continue()
  endif()
  if(NOT DEFINED _layer_of_${_folder})
    list(APPEND _faults "src/${_folder}: a library folder that has no layer in cmake/CheckLayers.cmake")
    continue()
  endif()
  # Includes of another library's headers: #include "library/file.h".
  file(GLOB_RECURSE _sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/${_folder}/*.h
       ${SOURCE_DIR}/src/${_folder}/*.cpp)
  foreach(_source IN LISTS _sources)
    file(STRINGS ${SOURCE_DIR}/${_source} _lines)
    set(_number 0)
    foreach(_line IN LISTS _lines)
      math(EXPR _number "${_number} + 1")
      if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([A-Za-z0-9_]+)/")
        set(_used ${CMAKE_MATCH_1})
        if(DEFINED _layer_of_${_used} OR IS_DIRECTORY ${SOURCE_DIR}/src/${_used})
          _check_use(${_folder} ${_used} "${_source}:${_number}" "includes")
        endif()
      endif()
    endforeach()
  endforeach()
  # Links: velmora_<library> named in the folder's CMakeLists.txt.
  set(_cmake ${SOURCE_DIR}/src/${_folder}/CMakeLists.txt)
  if(EXISTS ${_cmake})
    file(STRINGS ${_cmake} _lines)
    set(_number 0)
    foreach(_line IN LISTS _lines)
      math(EXPR _number "${_number} + 1")
      string(REGEX REPLACE "#.*" "" _line "${_line}")
      string(REGEX MATCHALL "velmora_[a-z]+" _targets "${_line}")
      foreach(_target IN LISTS _targets)
        string(REPLACE "velmora_" "" _used ${_target})
        if(NOT _used STREQUAL "library" AND NOT _used STREQUAL "resources")
          _check_use(${_folder} ${_used} "src/${_folder}/CMakeLists.txt:${_number}" "links")
        endif()
      endforeach()
    endforeach()
  endif()
endforeach()

if(_faults)
  list(JOIN _faults "\n" _text)
  message(FATAL_ERROR "Libraries used against their layers (cmake/CheckLayers.cmake):\n${_text}")
endif()
