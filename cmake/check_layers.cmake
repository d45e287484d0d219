# Fails when a file of src/ includes a header of a layer it must not depend on. Dependencies
# point one way: base <- model <- extension <- browser <- app, the update service beside the
# browser; the engine hosts (browser/<platform>) and the shells (shell/<platform>) depend on the
# interfaces, never on the controller or on each other.
#
#   cmake -DSOURCE_DIR=<checkout> -P cmake/check_layers.cmake

cmake_minimum_required(VERSION 3.20)

# Longest first: a file belongs to the first layer its path starts with.
set(layers browser/gtk browser/webview2 browser/win shell/gtk shell/win
           base model extension update browser shell app)
set(allowed_base base)
set(allowed_model base model)
set(allowed_extension base model extension)
set(allowed_update base model extension update)
set(allowed_browser base model browser)
set(allowed_browser/gtk base model extension browser browser/gtk)
set(allowed_browser/webview2 base model extension browser browser/webview2)
set(allowed_browser/win base model extension browser browser/webview2 browser/win)
set(allowed_shell base model shell)
set(allowed_shell/gtk base model shell shell/gtk)
# The Windows shell shows its front end in a WebView2 view of its own.
set(allowed_shell/win base model shell shell/win browser/webview2)
set(allowed_app base model extension update browser shell app)

function(layer_of path out)
  foreach(layer ${layers})
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} start)
    if(start STREQUAL "${layer}/")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cc)
set(crossings "")
foreach(source ${sources})
  layer_of(${source} from)
  if(from STREQUAL "")
    continue()  # the program's entry points may use every layer
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^#include \"[^\"]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    layer_of(${header} to)
    if(to STREQUAL "" OR to IN_LIST allowed_${from})
      continue()
    endif()
    string(APPEND crossings "\n  src/${source} (${from}) includes ${header} (${to})")
  endforeach()
endforeach()
if(crossings)
  message(FATAL_ERROR "Includes across the layers:${crossings}")
endif()
