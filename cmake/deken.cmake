# Builds the deken packages. The binary package is a zip file whose one top
# folder qor_dp/ holds the modules (for Pd, and for Pd64 when it is built),
# the help, overview and meta patches and the licence, as Pd's deken installs
# it; then the package's SHA-256 digest (the hex digest alone, as deken
# writes it) and its objects list (one line per object: name, tab,
# description). The source package holds the listed source files under
# qor_dp/, with its digest.
#
#   cmake -DMODULES=a|b -DFILES_LIST=... -DOBJECTS=... -DOUT_DIR=... -DDEK_NAME=...
#         -DSOURCE_DIR=... -DSOURCES_LIST=... -DSOURCES_DEK_NAME=... -P deken.cmake

foreach(v MODULES FILES_LIST OBJECTS OUT_DIR DEK_NAME SOURCE_DIR SOURCES_LIST SOURCES_DEK_NAME)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "deken.cmake: ${v} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" modules "${MODULES}")

# Zips stage/qor_dp into OUT_DIR/name and writes its digest beside it.
function(qor_zip stage name)
  set(dek ${OUT_DIR}/${name})
  file(REMOVE ${dek})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${dek} --format=zip qor_dp
    WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deken.cmake: zip of ${name} failed (${rc})")
  endif()
  file(SHA256 ${dek} digest)
  file(WRITE ${dek}.sha256 "${digest}\n")
  message(STATUS "deken package: ${dek}")
endfunction()

# Packages of an earlier configuration (another set of modules) are removed.
file(GLOB old ${OUT_DIR}/qor_dp*.dek ${OUT_DIR}/qor_dp*.dek.*)
if(old)
  file(REMOVE ${old})
endif()

set(stage ${OUT_DIR}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/qor_dp)
file(STRINGS ${FILES_LIST} files)
file(COPY ${modules} ${files} DESTINATION ${stage}/qor_dp)
qor_zip(${stage} ${DEK_NAME})
configure_file(${OBJECTS} ${OUT_DIR}/${DEK_NAME}.txt COPYONLY)
file(REMOVE_RECURSE ${stage})

file(MAKE_DIRECTORY ${stage}/qor_dp)
file(STRINGS ${SOURCES_LIST} sources)
foreach(f IN LISTS sources)
  get_filename_component(d ${f} DIRECTORY)
  file(COPY ${SOURCE_DIR}/${f} DESTINATION ${stage}/qor_dp/${d})
endforeach()
qor_zip(${stage} ${SOURCES_DEK_NAME})
file(REMOVE_RECURSE ${stage})
