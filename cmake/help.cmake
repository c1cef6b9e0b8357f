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

# The overview patch: header, text, then every group in three columns, with
# per class an object box for the class and one for each alias (the names
# users type; right-click any of them for its help) and its description. The
# groups fill the columns in order, each column about a third of the whole;
# the window is 1280 px wide and, with the rows below, fits a 1366x768 screen.
# An object box is 7 px per character plus 4 (at least 3 characters), as Pd
# draws it at font size 12.
set(_o "")
function(_ov line)
  set(_o "${_o}${line}\n" PARENT_SCOPE)
endfunction()
set(_row 23)
set(_head 34)
set(_total 0)
foreach(_group IN LISTS QOR_GROUPS)
  string(HEX "${_group}" _gid)
  list(LENGTH QOR_GROUP_${_gid} _n)
  math(EXPR _h "${_head} + ${_row} * ${_n} + 10")
  set(_height_${_gid} ${_h})
  math(EXPR _total "${_total} + ${_h}")
endforeach()
math(EXPR _third "(${_total} + 2) / 3")
set(_column 0)
set(_filled 0)
foreach(_group IN LISTS QOR_GROUPS)
  string(HEX "${_group}" _gid)
  math(EXPR _with "${_filled} + ${_height_${_gid}} / 2")
  if(_filled GREATER 0 AND _with GREATER _third AND _column LESS 2)
    math(EXPR _column "${_column} + 1")
    set(_filled 0)
  endif()
  set(_column_${_gid} ${_column})
  math(EXPR _filled "${_filled} + ${_height_${_gid}}")
endforeach()
_ov("#X obj 20 14 qor_dp;")
_ov("#X text 84 14 - double-precision objects for Pd \\, version ${PROJECT_VERSION};")
_ov("#X obj 10 45 cnv 1 1260 1 empty empty empty 8 12 0 13 #000000 #000000 0;")
qor_pd_escape(_intro "Pd carries every number as a 32-bit float: it cannot count past 2^24 = 16 777 216, index long arrays exactly or keep slow phases and long delay times precise. The objects of qor_dp compute in double precision and carry each value through the patch as a dp pair: a float part and a residual on two neighbouring inlets, outlets or signals, whose sum in double precision is the value. Message objects send the residual first and the float part last. Load the library once (-lib qor_dp at start-up or [declare -lib qor_dp] in a patch) and every object below is there, under its name and its aliases (such as [+__] for [add__]): right-click one and choose Help.")
_ov("#X text 20 56 ${_intro}, f 176;")
set(_bottom 0)
foreach(_column 0 1 2)
  math(EXPR _x "20 + 420 * ${_column}")
  set(_y 136)
  foreach(_group IN LISTS QOR_GROUPS)
    string(HEX "${_group}" _gid)
    if(NOT _column_${_gid} EQUAL _column)
      continue()
    endif()
    math(EXPR _ly "${_y} + 22")
    _ov("#X text ${_x} ${_y} ${_group};")
    _ov("#X obj ${_x} ${_ly} cnv 1 400 1 empty empty empty 8 12 0 13 #7c7c7c #000000 0;")
    math(EXPR _y "${_y} + ${_head}")
    foreach(_class IN LISTS QOR_GROUP_${_gid})
      string(HEX "${_class}" _id)
      set(_bx ${_x})
      foreach(_name IN ITEMS ${_class} ${QOR_ALIASES_${_id}})
        qor_pd_escape(_box "${_name}")
        string(LENGTH "${_name}" _chars)
        # The delay boxes share one line, so that the readers find their writer.
        if(_name MATCHES "^(delwrite|delread|vd)~~$")
          string(APPEND _box " \\$0-delay")
          math(EXPR _chars "${_chars} + 9")
        endif()
        if(_chars LESS 3)
          set(_chars 3)
        endif()
        _ov("#X obj ${_bx} ${_y} ${_box};")
        math(EXPR _bx "${_bx} + 7 * ${_chars} + 4 + 8")
      endforeach()
      math(EXPR _dx "${_x} + 100")
      if(_bx GREATER _dx)
        set(_dx ${_bx})
      endif()
      # Wrapped at the column's edge.
      math(EXPR _wrap "(${_x} + 400 - ${_dx}) / 7")
      qor_pd_escape(_desc "${QOR_DESCRIPTION_${_id}}")
      _ov("#X text ${_dx} ${_y} ${_desc}, f ${_wrap};")
      math(EXPR _y "${_y} + ${_row}")
      # A description of two lines takes one more line.
      string(LENGTH "${QOR_DESCRIPTION_${_id}}" _chars)
      if(_chars GREATER _wrap)
        math(EXPR _y "${_y} + 16")
      endif()
    endforeach()
    math(EXPR _y "${_y} + 10")
  endforeach()
  if(_y GREATER _bottom)
    set(_bottom ${_y})
  endif()
endforeach()
math(EXPR _see "${_bottom} + 12")
math(EXPR _height "${_bottom} + 50")
_ov("#X obj 10 ${_bottom} cnv 1 1260 1 empty empty empty 8 12 0 13 #000000 #000000 0;")
_ov("#X text 20 ${_see} see also:;")
_ov("#X obj 100 ${_see} declare -lib qor_dp;")
_ov("#X text 270 ${_see} <= loads the library when this patch is opened on its own;")
_ov("#X text 1090 ${_see} updated for qor_dp ${PROJECT_VERSION};")
qor_write_if_changed(${CMAKE_BINARY_DIR}/qor_dp-help.pd
  "#N canvas 20 20 1280 ${_height} 12;\n#X declare -lib qor_dp;\n${_o}")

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
