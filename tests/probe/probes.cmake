# qor_probes(<dir>): the test-only Pd externals, built apart from the library
# (neither installed nor packaged) into <dir>, under the file names the
# library's modules have: qor_helpprobe reports which help patch each object
# opens, qor_layoutprobe how Pd lays out the open help patches. The Pd64
# twins sit beside them under Pd64's file name when the Pd64 module is built.
# Sets QOR_PROBES to the targets.
function(qor_probes dir)
  set(probes "")
  set(kinds 32)
  if(QOR_PD64)
    list(APPEND kinds 64)
  endif()
  foreach(probe helpprobe layoutprobe)
    foreach(kind IN LISTS kinds)
      set(target qor_${probe})
      set(suffix "${PD_EXTENSION}")
      set(header ${PD_INCLUDE_DIR})
      if(kind EQUAL 64)
        set(target qor_${probe}64)
        set(suffix "${PD64_EXTENSION}")
        set(header ${QOR_PD64_INCLUDE})
      endif()
      add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/tests/probe/qor_${probe}.cpp)
      set_target_properties(${target} PROPERTIES
        OUTPUT_NAME qor_${probe} PREFIX "" SUFFIX "${suffix}" CXX_VISIBILITY_PRESET hidden
        LIBRARY_OUTPUT_DIRECTORY ${dir})
      target_include_directories(${target} PRIVATE ${header})
      if(kind EQUAL 64)
        target_compile_definitions(${target} PRIVATE PD_FLOATSIZE=64)
      endif()
      target_compile_options(${target} PRIVATE ${QOR_FP_FLAGS} -Wall -Wextra -Wno-cast-function-type)
      list(APPEND probes ${target})
    endforeach()
  endforeach()
  set(QOR_PROBES ${probes} PARENT_SCOPE)
endfunction()
