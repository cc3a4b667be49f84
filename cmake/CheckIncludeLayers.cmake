# Checks that the source folders include each other downwards only:
#
#   records <- rawconv, fieldfiles <- interchange, link <- job <- app, cli
#
# records/ includes nothing of the others; rawconv/ and fieldfiles/ neither
# each other nor interchange/, link/, job/, app/ or cli/; interchange/ and
# link/ (their qt/ dialogs included) never job/, app/ or cli/; job/ never
# app/ or cli/; cli/ never app/. The core folders (all but their qt/ subfolders) include no Qt
# header, and no include reaches a folder through "../", which would hide
# where it points.
#
#   cmake -DSOURCE_DIR=<source tree> -P CheckIncludeLayers.cmake
#
# Names every include that breaks a rule, one a line, and ends with an
# error.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P CheckIncludeLayers.cmake")
endif()
if(NOT IS_DIRECTORY ${SOURCE_DIR}/records)
  message(FATAL_ERROR "${SOURCE_DIR} holds no records/ folder: not a source tree")
endif()

set(layer_above_records rawconv fieldfiles interchange link job app cli)
set(layer_above_rawconv fieldfiles interchange link job app cli)
set(layer_above_fieldfiles rawconv interchange link job app cli)
set(layer_above_interchange job app cli)
set(layer_above_link job app cli)
set(layer_above_job app cli)
set(layer_above_cli app)
set(core_folders records rawconv fieldfiles interchange link job)

set(faults "")
foreach(folder records rawconv fieldfiles interchange link job cli)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp)
  list(SORT files)
  list(FIND core_folders ${folder} core)
  foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" target "${line}")
      set(fault "")
      foreach(above ${layer_above_${folder}})
        if(target MATCHES "^${above}/")
          set(fault "${folder}/ must not include ${above}/")
        endif()
      endforeach()
      if(target MATCHES "(^|/)\\.\\./")
        set(fault "name the folder instead of reaching it through ../")
      elseif(core GREATER -1 AND NOT file MATCHES "/qt/" AND target MATCHES "^Qt?[A-Z][A-Za-z]*(/|$)")
        set(fault "the core is plain C++, no Qt")
      endif()
      if(fault)
        list(APPEND faults "${file} includes ${target}: ${fault}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  foreach(fault ${faults})
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults n)
  message(FATAL_ERROR "${n} faults: each folder may take headers only from the folders below it")
endif()
message(STATUS "every include points downwards")
