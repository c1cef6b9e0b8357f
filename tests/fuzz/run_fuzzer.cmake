# Run by the tests fuzz.<target>: one libFuzzer target over its committed
# corpus and a fixed set of generated inputs, each executed once, so that
# every run executes the same inputs and gives the same result (no random
# exploration; scripts/fuzz.sh explores).
#   -DNAME=<target> -DFUZZER=<binary> -DCORPUS=<tests/fuzz/corpus/<target>>
#   -DGENERATOR=<make_inputs> -DINPUTS=<count> -DSEED=<n>
#   -DWORK=<scratch folder, emptied first> -DARTIFACTS=<folder for crashing inputs>
# The generated inputs go to WORK/generated, which comes first among the
# folders libFuzzer is given, so the committed corpus stays untouched. A
# crash, a sanitizer report or a failed check fails the test and names the
# input.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/generated ${ARTIFACTS})
if(INPUTS GREATER 0)
  execute_process(COMMAND ${GENERATOR} ${CORPUS} ${WORK}/generated ${INPUTS} ${SEED}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fuzz: generating the inputs of ${NAME} failed")
  endif()
endif()
string(TIMESTAMP started "%s")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
execute_process(COMMAND ${FUZZER} -runs=0 -print_final_stats=1 -timeout=60 -rss_limit_mb=2048
                        -artifact_prefix=${ARTIFACTS}/ ${WORK}/generated ${CORPUS}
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
file(REMOVE_RECURSE ${WORK})
