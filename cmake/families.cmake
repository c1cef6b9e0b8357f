# Reads the library's object list, core/families.def (its format is written
# at its top), and the symbols exported besides the setup functions,
# core/exports.txt. Sets:
#
#   QOR_FAMILY_SETUPS        the setup functions, in order
#   QOR_CLASSES              every class, qor_dp first
#   QOR_NAMES                every name, qor_dp first, each class followed
#                            by its aliases
#   QOR_GROUPS               the overview groups, in order of first use
#   QOR_GROUP_<hex group>    the classes of a group
#   QOR_ALIASES_<hex class>, QOR_VANILLA_<hex class>, QOR_DESCRIPTION_<hex class>
#   QOR_EXPORTS              every exported symbol
#
# (<hex x> is x written with string(HEX), since names such as +~~ cannot be
# part of a variable name.) A line that does not follow the format stops the
# configuration with a message naming it.

set(QOR_FAMILIES_FILE ${CMAKE_CURRENT_SOURCE_DIR}/core/families.def)
set(QOR_EXTRA_EXPORTS_FILE ${CMAKE_CURRENT_SOURCE_DIR}/core/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${QOR_FAMILIES_FILE} ${QOR_EXTRA_EXPORTS_FILE})

file(READ ${QOR_FAMILIES_FILE} _text)
# Comments go; what is left is a sequence of QOR_FAMILY(setup, ...) entries.
string(REGEX REPLACE "//[^\n]*" "" _text "${_text}")
if(_text MATCHES ";" OR _text MATCHES "\\[" OR _text MATCHES "\\]")
  message(FATAL_ERROR "core/families.def: write no semicolons or square brackets "
                      "outside comments (they would split CMake's lists)")
endif()
string(REGEX MATCHALL "QOR_FAMILY\\([ \t\n]*[A-Za-z_][A-Za-z0-9_]*|QOR_CLASS\\(|\"[^\"\n]*\"" _tokens "${_text}")

set(QOR_FAMILY_SETUPS "")
set(QOR_CLASSES qor_dp)
set(QOR_NAMES qor_dp)
set(QOR_GROUPS "")
string(HEX "qor_dp" _id)
set(QOR_ALIASES_${_id} "")
set(QOR_VANILLA_${_id} "-")
set(QOR_DESCRIPTION_${_id} "loads the library (the object itself does nothing)")

# Checks that the family just read had a group and whole QOR_CLASS entries.
macro(_qor_family_done)
  if(DEFINED _setup)
    if(NOT _group_seen OR _nclasses EQUAL 0 OR NOT _class_strings EQUAL 3)
      message(FATAL_ERROR "core/families.def: the line of ${_setup} needs a group and, "
                          "for each class, QOR_CLASS(\"class alias...\", \"vanilla\", \"description\")")
    endif()
  endif()
endmacro()

unset(_setup)
set(_group "")
foreach(_t IN LISTS _tokens)
  if(_t MATCHES "^QOR_FAMILY\\([ \t\n]*(.*)$")
    _qor_family_done()
    set(_setup ${CMAKE_MATCH_1})
    if(_setup IN_LIST QOR_FAMILY_SETUPS)
      message(FATAL_ERROR "core/families.def: ${_setup} is listed twice")
    endif()
    list(APPEND QOR_FAMILY_SETUPS ${_setup})
    set(_group_seen OFF)
    set(_class_strings 3)
    set(_nclasses 0)
    set(_fields "")
  elseif(NOT DEFINED _setup)
    message(FATAL_ERROR "core/families.def: ${_t} outside a QOR_FAMILY line")
  elseif(_t STREQUAL "QOR_CLASS(")
    if(NOT _group_seen OR NOT _class_strings EQUAL 3)
      message(FATAL_ERROR "core/families.def: the line of ${_setup}: a QOR_CLASS needs "
                          "a group before it and three strings")
    endif()
    set(_class_strings 0)
    set(_fields "")
  else()
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" _s "${_t}")
    if(NOT _group_seen)
      set(_group_seen ON)
      if(NOT _s IN_LIST QOR_GROUPS)
        list(APPEND QOR_GROUPS "${_s}")
      endif()
      set(_group "${_s}")
      continue()
    endif()
    if(_class_strings EQUAL 3)
      message(FATAL_ERROR "core/families.def: the line of ${_setup}: \"${_s}\" is not in a QOR_CLASS")
    endif()
    list(APPEND _fields "${_s}")
    math(EXPR _class_strings "${_class_strings} + 1")
    if(_class_strings EQUAL 3)
      math(EXPR _nclasses "${_nclasses} + 1")
      list(GET _fields 0 _names)
      list(GET _fields 1 _vanilla)
      list(GET _fields 2 _description)
      string(STRIP "${_names}" _names)
      string(REGEX REPLACE "[ \t]+" ";" _words "${_names}")
      if(_words STREQUAL "" OR _vanilla STREQUAL "" OR _description STREQUAL "")
        message(FATAL_ERROR "core/families.def: the line of ${_setup} has an empty class field")
      endif()
      foreach(_w IN LISTS _words)
        if(_w IN_LIST QOR_NAMES)
          message(FATAL_ERROR "core/families.def: the name ${_w} is listed twice")
        endif()
      endforeach()
      list(GET _words 0 _class)
      list(APPEND QOR_CLASSES "${_class}")
      list(APPEND QOR_NAMES ${_words})
      string(HEX "${_class}" _id)
      set(QOR_ALIASES_${_id} ${_words})
      list(REMOVE_AT QOR_ALIASES_${_id} 0)
      set(QOR_VANILLA_${_id} "${_vanilla}")
      set(QOR_DESCRIPTION_${_id} "${_description}")
      string(HEX "${_group}" _gid)
      list(APPEND QOR_GROUP_${_gid} "${_class}")
    endif()
  endif()
endforeach()
_qor_family_done()
if(NOT QOR_FAMILY_SETUPS)
  message(FATAL_ERROR "core/families.def: no QOR_FAMILY line found")
endif()

# The library's own class heads the overview.
list(INSERT QOR_GROUPS 0 "Library")
string(HEX "Library" _gid)
list(INSERT QOR_GROUP_${_gid} 0 qor_dp)

# The exported symbols: the listed ones, then every setup function.
file(STRINGS ${QOR_EXTRA_EXPORTS_FILE} QOR_EXPORTS REGEX "^[^#]")
list(APPEND QOR_EXPORTS ${QOR_FAMILY_SETUPS})
list(REMOVE_DUPLICATES QOR_EXPORTS)
