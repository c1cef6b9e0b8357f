# Builds the deken package: a zip file whose one top folder qor_dp/ holds the
# module, the help, overview and meta patches and the licence, as Pd's deken
# installs it; then the package's SHA-256 digest (the hex digest alone, as
# deken writes it) and its objects list (one line per object: name, tab,
# description).
#
#   cmake -DMODULE=... -DFILES_LIST=... -DOBJECTS=... -DOUT_DIR=... -DDEK_NAME=... -P deken.cmake

foreach(v MODULE FILES_LIST OBJECTS OUT_DIR DEK_NAME)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "deken.cmake: ${v} is not set")
  endif()
endforeach()

set(stage ${OUT_DIR}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/qor_dp)
file(STRINGS ${FILES_LIST} files)
file(COPY ${MODULE} ${files} DESTINATION ${stage}/qor_dp)

set(dek ${OUT_DIR}/${DEK_NAME})
file(REMOVE ${dek})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${dek} --format=zip qor_dp
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "deken.cmake: zip failed (${rc})")
endif()
file(SHA256 ${dek} digest)
file(WRITE ${dek}.sha256 "${digest}\n")
configure_file(${OBJECTS} ${dek}.txt COPYONLY)
file(REMOVE_RECURSE ${stage})
message(STATUS "deken package: ${dek}")
