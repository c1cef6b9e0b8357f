# Run by the tests fuzz.<target>: one libFuzzer target for SECONDS seconds,
# or over its committed corpus alone when SECONDS is 0 (regression mode).
#   -DNAME=<target> -DFUZZER=<binary> -DCORPUS=<tests/fuzz/corpus/<target>>
#   -DWORK=<folder for new inputs> -DARTIFACTS=<folder for crashing inputs>
#   -DSECONDS=<n>
# libFuzzer writes new inputs into the first corpus folder it is given, so
# the work folder in the build tree comes first and the committed corpus
# stays untouched. A crash, a sanitizer report or a failed check fails the
# test and names the saved input.
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})
string(TIMESTAMP started "%s")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
if(SECONDS EQUAL 0)
  set(args -runs=0 ${CORPUS})
else()
  set(args -max_total_time=${SECONDS} ${WORK} ${CORPUS})
endif()
execute_process(COMMAND ${FUZZER} -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
                        -artifact_prefix=${ARTIFACTS}/ ${args}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  # The inputs saved by this run (an input that crashed before is saved
  # again under the same name).
  file(GLOB saved ${ARTIFACTS}/*)
  set(after "")
  foreach(f ${saved})
    file(TIMESTAMP ${f} t "%s")
    if(NOT t LESS started)
      list(APPEND after ${f})
    endif()
  endforeach()
  if(after)
    foreach(f ${after})
      message("fuzz: ${NAME} failed; the input is saved as ${f}")
    endforeach()
    message("fuzz: add it to tests/fuzz/corpus/${NAME}/ as a regression case once the fault is fixed")
  else()
    message("fuzz: ${NAME} failed (exit ${rc}) without saving an input")
  endif()
  message(FATAL_ERROR "fuzz: ${NAME} failed")
endif()
