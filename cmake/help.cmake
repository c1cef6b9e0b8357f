# Help patches, the overview and meta patches, and the deken objects list.
#
# Help patches are kept in help/ with the version written as @PROJECT_VERSION@
# and are copied beside the built module (where Pd's Help looks first), with
# the version filled in. The overview qor_dp-help.pd and the objects list are
# generated from core/families.def (read by cmake/families.cmake), so both
# list every class that is built, with its group and description.

# Pd's patch files escape commas, semicolons and dollar signs.
function(qor_pd_escape out text)
  string(REPLACE "," " \\," text "${text}")
  string(REPLACE ";" " \\;" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes content to path only when it differs, so nothing rebuilds needlessly.
function(qor_write_if_changed path content)
  file(WRITE ${path}.tmp "${content}")
  configure_file(${path}.tmp ${path} COPYONLY)
  file(REMOVE ${path}.tmp)
endfunction()

# The deken objects list: one line per name of the built library (classes and
# aliases), name and description separated by a tab.
foreach(_class IN LISTS QOR_CLASSES)
  string(HEX "${_class}" _id)
  string(APPEND _objects_list "${_class}\t${QOR_DESCRIPTION_${_id}}\n")
  foreach(_alias IN LISTS QOR_ALIASES_${_id})
    string(APPEND _objects_list "${_alias}\talias of ${_class}: ${QOR_DESCRIPTION_${_id}}\n")
  endforeach()
endforeach()
set(QOR_OBJECTS_LIST ${CMAKE_BINARY_DIR}/qor_dp-objects.txt)
qor_write_if_changed(${QOR_OBJECTS_LIST} "${_objects_list}")

# The overview patch: header, text, then every group in two columns with an
# object box per class (right-click it for its help) and its description.
# The groups fill the left column in order while it stays no taller than
# half of all groups together; the rest go to the right one.
set(_o "")
function(_ov line)
  set(_o "${_o}${line}\n" PARENT_SCOPE)
endfunction()
set(_total 0)
foreach(_group IN LISTS QOR_GROUPS)
  string(HEX "${_group}" _gid)
  list(LENGTH QOR_GROUP_${_gid} _n)
  math(EXPR _total "${_total} + 42 + 25 * ${_n}")
  set(_height_${_gid} ${_n})
endforeach()
set(_left_groups "")
set(_left 0)
foreach(_group IN LISTS QOR_GROUPS)
  string(HEX "${_group}" _gid)
  math(EXPR _next "${_left} + 42 + 25 * ${_height_${_gid}}")
  math(EXPR _twice "2 * ${_next}")
  if(_twice GREATER _total AND _left_groups)
    break()
  endif()
  list(APPEND _left_groups "${_group}")
  set(_left ${_next})
endforeach()
_ov("#X obj 20 14 qor_dp;")
_ov("#X text 84 14 - double-precision objects for Pd \\, version ${PROJECT_VERSION};")
_ov("#X obj 10 45 cnv 1 990 1 empty empty empty 8 12 0 13 #000000 #000000 0;")
qor_pd_escape(_intro "Pd carries every number as a 32-bit float: it cannot count past 2^24 = 16 777 216, index long arrays exactly or keep slow phases and long delay times precise. The objects of qor_dp compute in double precision and carry each value through the patch as a dp pair: a float part and a residual on two neighbouring inlets, outlets or signals, whose sum in double precision is the value. Message objects send the residual first and the float part last. Load the library once (-lib qor_dp at start-up or [declare -lib qor_dp] in a patch) and every object below is there: right-click one and choose Help.")
_ov("#X text 20 56 ${_intro}, f 138;")
set(_bottom 0)
foreach(_column 0 1)
  if(_column EQUAL 0)
    set(_x 20)
  else()
    set(_x 510)
  endif()
  set(_y 150)
  foreach(_family IN LISTS QOR_GROUPS)
    if(_family IN_LIST _left_groups)
      set(_in_left 1)
    else()
      set(_in_left 0)
    endif()
    if(_column EQUAL 0)
      set(_want 1)
    else()
      set(_want 0)
    endif()
    if(NOT _want EQUAL _in_left)
      continue()
    endif()
    math(EXPR _ly "${_y} + 22")
    _ov("#X text ${_x} ${_y} ${_family};")
    _ov("#X obj ${_x} ${_ly} cnv 1 470 1 empty empty empty 8 12 0 13 #7c7c7c #000000 0;")
    string(HEX "${_family}" _fid)
    math(EXPR _y "${_y} + 30")
    foreach(_class IN LISTS QOR_GROUP_${_fid})
      string(HEX "${_class}" _id)
      math(EXPR _dx "${_x} + 100")
      qor_pd_escape(_desc "${QOR_DESCRIPTION_${_id}}")
      qor_pd_escape(_cls "${_class}")
      # The delay boxes share one line, so that the readers find their writer.
      if(_class MATCHES "^(delwrite|delread|vd)~~$")
        string(APPEND _cls " \\$0-delay")
        math(EXPR _dx "${_x} + 150")
      endif()
      _ov("#X obj ${_x} ${_y} ${_cls};")
      _ov("#X text ${_dx} ${_y} ${_desc};")
      math(EXPR _y "${_y} + 25")
    endforeach()
    math(EXPR _y "${_y} + 12")
  endforeach()
  if(_y GREATER _bottom)
    set(_bottom ${_y})
  endif()
endforeach()
math(EXPR _see "${_bottom} + 12")
math(EXPR _height "${_bottom} + 60")
_ov("#X obj 10 ${_bottom} cnv 1 990 1 empty empty empty 8 12 0 13 #000000 #000000 0;")
_ov("#X text 20 ${_see} see also:;")
_ov("#X obj 100 ${_see} declare -lib qor_dp;")
_ov("#X text 270 ${_see} <= loads the library when this patch is opened on its own;")
_ov("#X text 780 ${_see} updated for qor_dp ${PROJECT_VERSION};")
qor_write_if_changed(${CMAKE_BINARY_DIR}/qor_dp-help.pd
  "#N canvas 40 40 1020 ${_height} 12;\n#X declare -lib qor_dp;\n${_o}")

# Hand-written help patches and the meta patch, beside the module.
file(GLOB QOR_HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/help/*-help.pd)
set(QOR_HELP_FILES ${CMAKE_BINARY_DIR}/qor_dp-help.pd)
foreach(_src IN LISTS QOR_HELP_SOURCES)
  get_filename_component(_name ${_src} NAME)
  configure_file(${_src} ${CMAKE_BINARY_DIR}/${_name} @ONLY)
  list(APPEND QOR_HELP_FILES ${CMAKE_BINARY_DIR}/${_name})
endforeach()
configure_file(help/qor_dp-meta.pd.in ${CMAKE_BINARY_DIR}/qor_dp-meta.pd @ONLY)

# Everything that goes into the library's folder beside the module.
set(QOR_FOLDER_FILES ${QOR_HELP_FILES} ${CMAKE_BINARY_DIR}/qor_dp-meta.pd
  ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/README.md
  ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
