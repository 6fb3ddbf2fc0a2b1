# Include direction of the source folders (see ARCHITECTURE.md). A file may
# include headers of its own layer and of the layers above it in this list, never
# of a layer below it. A layer may name several folders (they may include each
# other) and sub-folders (the longest matching path decides a file's layer).
# Includes that name no folder of the list (Qt, OpenCV, a header beside the file)
# are not looked at.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckIncludeDirection.cmake
#
# Fails, listing each upward include, when any file includes a later layer.

set(layers
  "platform"
  "app"
  "ui"
  "CameraCore"
  "statistics"
  "NetCore"
  "network"
  "devices"
  "inspection settings main.cpp")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# prefix -> layer index
set(prefixes "")
set(index 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" members "${layer}")
  foreach(prefix IN LISTS members)
    list(APPEND prefixes "${prefix}")
    set(layer_of_${prefix} ${index})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

# Layer of a path relative to the tree and the folder that decided it ("" when
# no prefix matches).
function(layer_of path out folder)
  set(best "")
  set(best_prefix "")
  set(best_length 0)
  foreach(prefix IN LISTS prefixes)
    string(LENGTH "${prefix}" length)
    if(path STREQUAL prefix OR path MATCHES "^${prefix}/")
      if(length GREATER best_length)
        set(best "${layer_of_${prefix}}")
        set(best_prefix "${prefix}")
        set(best_length ${length})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
  set(${folder} "${best_prefix}" PARENT_SCOPE)
endfunction()

set(files "")
foreach(prefix IN LISTS prefixes)
  if(IS_DIRECTORY "${SOURCE_DIR}/${prefix}")
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
      "${SOURCE_DIR}/${prefix}/*.h" "${SOURCE_DIR}/${prefix}/*.hpp" "${SOURCE_DIR}/${prefix}/*.cpp" "${SOURCE_DIR}/${prefix}/*.c")
    list(APPEND files ${found})
  elseif(EXISTS "${SOURCE_DIR}/${prefix}")
    list(APPEND files "${prefix}")
  endif()
endforeach()
list(REMOVE_DUPLICATES files)

set(upward "")
list(LENGTH files count)
foreach(file IN LISTS files)
  layer_of("${file}" from from_folder)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    layer_of("${included}" to to_folder)
    if(NOT to STREQUAL "" AND to GREATER from)
      string(APPEND upward "\n  ${file} includes ${included} (${from_folder} is below ${to_folder})")
    endif()
  endforeach()
endforeach()

if(upward)
  message(FATAL_ERROR "include direction: a lower folder includes a higher one:${upward}")
endif()
message(STATUS "include direction: ${count} files, every include points down or sideways")
