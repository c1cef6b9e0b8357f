# The unit tests, host tests and torture suite on ARM Linux (included by
# tests/CMakeLists.txt).
#
# The ARM platforms, whose Pd runs here under qemu's user emulation (the
# fixture starts it as QOR_PD_LAUNCHER QOR_PD ...): Debian's arm64 and armhf
# Pd, unpacked with their libraries into sysroots by scripts/fetch-pd.sh,
# with the modules, probes and unit tests of the cross builds that
# scripts/build.sh makes in build/cross/<triplet>. Each entry names its
# platform and Pd: host-arm64-0.55.2.*, host-pd64-arm64-0.55.2.*,
# unit-armhf.*, labelled pd-arm64-0.55.2, pd64-arm64-0.55.2, unit-armhf;
# label "emulated" marks them all (ctest -LE emulated runs the rest). A
# platform whose compiler, emulator or Pd cannot be had lists one entry
# that ctest shows as not run, saying why.
#
# What runs where: emulated DSP runs about 37 times slower than native, but
# the host tests' patches are short, so every host test and the torture
# suite (without valgrind, which cannot run there) run in all six ARM Pds, in
# about 170 CPU seconds together. Not there: the installation test (the
# native build's cmake --install), the sources package (the native build's)
# and the x86-64 module checks; the other platform's module checks skip.

# The reason a cross build or an emulated host is missing, or nothing.
function(qor_missing out)
  set(why "")
  foreach(need IN LISTS ARGN)
    string(REPLACE "|" ";" need "${need}")
    list(GET need 0 path)
    list(GET need 1 what)
    if(NOT EXISTS "${path}")
      qor_why_missing(why "${path}" "${what}")
      break()
    endif()
  endforeach()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# qor_emulated(<arch> <triplet> <qemu> <platform>): the entries of one
# platform (arch: arm64 or armhf, as Debian names it).
function(qor_emulated arch triplet qemu platform)
  set(cross ${CMAKE_BINARY_DIR}/cross/${triplet})
  set(hosts ${CMAKE_BINARY_DIR}/hosts/${platform})
  find_program(QOR_QEMU_${arch} ${qemu})
  set(emulator "")
  if(QOR_QEMU_${arch})
    set(emulator ${QOR_QEMU_${arch}})
  endif()
  set(no_qemu "${emulator}|${qemu} is missing (Debian: qemu-user-static)")
  if(NOT emulator)
    set(no_qemu "${cross}/no-emulator|${qemu} is missing (Debian: qemu-user-static)")
  endif()
  set(no_build "${cross}/qor_dp${PD_EXTENSION}|the ${triplet} build is missing (scripts/build.sh makes it)")

  # The unit tests, built for the platform, under the emulator; on arm64 the
  # build with contraction on, whose exact interpolation test must fail.
  qor_missing(why "${no_qemu}" "${no_build}" "${cross}/tests/qor_unit|the ${triplet} unit tests were not built")
  if(why)
    add_test(NAME unit-${arch}.Skipped COMMAND ${CMAKE_COMMAND} -E echo "The unit tests on ${arch} are skipped: ${why}")
    set_tests_properties(unit-${arch}.Skipped PROPERTIES SKIP_REGULAR_EXPRESSION "are skipped" LABELS "emulated")
  else()
    # Any sysroot of the platform holds the C and C++ libraries they need.
    file(GLOB sysroots LIST_DIRECTORIES true ${hosts}/pd-*)
    list(FILTER sysroots EXCLUDE REGEX "\\.unavailable$")
    list(SORT sysroots)
    if(NOT sysroots)
      add_test(NAME unit-${arch}.Skipped COMMAND ${CMAKE_COMMAND} -E echo "The unit tests on ${arch} are skipped: no ${arch} sysroot (scripts/fetch-pd.sh fetches one)")
      set_tests_properties(unit-${arch}.Skipped PROPERTIES SKIP_REGULAR_EXPRESSION "are skipped" LABELS "emulated")
    else()
      list(GET sysroots 0 sysroot)
      add_test(NAME unit-${arch}.All COMMAND ${emulator} -L ${sysroot} ${cross}/tests/qor_unit)
      set_tests_properties(unit-${arch}.All PROPERTIES LABELS "unit-${arch};emulated" TIMEOUT 600)
      if(arch STREQUAL "arm64")
        add_test(NAME unit-${arch}-fused.ContractedBuildFailsTheExactInterpolation
                 COMMAND ${emulator} -L ${sysroot} ${cross}/tests/qor_unit_fused --gtest_filter=Interp4.*)
        set_tests_properties(unit-${arch}-fused.ContractedBuildFailsTheExactInterpolation PROPERTIES
          PASS_REGULAR_EXPRESSION "\\[  FAILED  \\] Interp4\\.ValuesInTheStatedOrder"
          LABELS "unit-${arch};emulated")
      endif()
    endif()
  endif()

  # The Pds, <kind>|<version>: every host test (those that are the native
  # build's own or the other platforms' left out) and the torture suite.
  set(not_here "-Package.InstallLaysOutTheLibraryFolder:Package.SourcesDek*:Module.OnlyTheAvx2KernelsHoldAvxInstructions:${QOR_WINDOWS_ONLY}")
  if(arch STREQUAL "arm64")
    string(APPEND not_here ":Module.Armv7*")
  else()
    string(APPEND not_here ":Module.Arm64*")
  endif()
  foreach(pd "pd|0.55.2" "pd|0.53.1" "pd64|0.55.2")
    string(REPLACE "|" ";" pd "${pd}")
    list(GET pd 0 kind)
    list(GET pd 1 v)
    set(name ${arch}-${v})
    set(binary puredata)
    set(module "${cross}/qor_dp${PD_EXTENSION}")
    set(env QOR_PD_PLATFORM=${platform} QOR_MODULE_DIR=${cross} QOR_PD_VERSION=${v})
    set(not_in_kind ":Pd64.*")
    if(kind STREQUAL "pd64")
      set(not_in_kind "")
      set(name pd64-${arch}-${v})
      set(binary puredata64)
      set(module "${cross}/qor_dp.${platform}-64.so")
      list(APPEND env QOR_PD_FLOATSIZE=64)
    endif()
    set(sysroot ${hosts}/${kind}-${v})
    qor_missing(why "${no_qemu}" "${no_build}" "${module}|the ${kind} module for ${platform} was not built"
                "${sysroot}|${sysroot} is missing (scripts/fetch-pd.sh fetches it)")
    if(why)
      message(STATUS "Host tests skip ${kind} ${v} on ${arch}: ${why}")
      add_test(NAME host-${name}.Skipped
        COMMAND ${CMAKE_COMMAND} -E echo "The host tests in ${kind} ${v} on ${arch} are skipped: ${why}")
      set_tests_properties(host-${name}.Skipped PROPERTIES SKIP_REGULAR_EXPRESSION "are skipped" LABELS "emulated")
      continue()
    endif()
    message(STATUS "Host tests also run in ${kind} ${v} on ${arch} (${sysroot}, under ${qemu})")
    list(APPEND env "QOR_PD=${sysroot}/usr/bin/${binary}" "QOR_PD_LAUNCHER=${emulator} -L ${sysroot}")
    if(kind STREQUAL "pd64")
      set(label ${name})
    else()
      set(label pd-${name})
    endif()
    qor_host_tests(qor_host "host-${name}." FILTER "*${not_here}${not_in_kind}" ENV ${env}
                   LABELS ${label} emulated)
    qor_host_tests(qor_torture "torture-${name}." ENV ${env} LABELS torture ${label} emulated)
    # arm64 has vector loops of its own: its plain loops in Pd too.
    if(arch STREQUAL "arm64" AND v STREQUAL "0.55.2")
      qor_scalar_tests("-${name}" "${label};emulated" ${env})
    endif()
  endforeach()
endfunction()

qor_emulated(arm64 aarch64-linux-gnu qemu-aarch64-static linux-arm64)
qor_emulated(armhf arm-linux-gnueabihf qemu-arm-static linux-armv7)
