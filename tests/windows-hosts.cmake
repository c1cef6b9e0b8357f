# The host tests in Windows Pd, run under wine (included by tests/CMakeLists.txt).
#
# The Windows modules come from the cross build in build/cross/x86_64-w64-mingw32
# (configured by scripts/build.sh with cmake/toolchain-x86_64-w64-mingw32.cmake),
# the Windows Pds and the wine prefix from scripts/windows-pd.sh
# (build/hosts/win-pd-<version>, win-pd64-<version>, wine). The native test
# executables start Windows Pd as `wine pd.com ...` (QOR_PD_LAUNCHER), with
# the cross build's folder on its path (QOR_MODULE_DIR):
#
#   host<suffix>.*      every host test (in Pd64 its own suite too)
#   torture<suffix>.*   the torture suite (no valgrind under wine)
#   simd-<path><suffix>.*  the signal tests again with the vector paths capped
#                       (QOR_DP_SIMD): scalar, sse2, avx2
#
# in Windows Pd 0.55.2 (suffix -win-0.55.2), 0.53.1 (-win-0.53.1) and Pd64
# 0.55.2 (-win64-0.55.2, with the Pd64 module), each
# labelled pd-win-<version> (pd64-win-<version>) and windows. A host that
# cannot be had lists one entry host<suffix>.Skipped that says why.
set(QOR_WINDOWS_TRIPLET x86_64-w64-mingw32)
set(QOR_WINDOWS_BUILD "${CMAKE_BINARY_DIR}/cross/${QOR_WINDOWS_TRIPLET}")
set(_hosts "${CMAKE_BINARY_DIR}/hosts")
find_program(QOR_WINE wine)
find_program(QOR_WINESERVER wineserver)

# Why the Windows hosts cannot run at all, or "".
set(_why "")
if(NOT EXISTS "${QOR_WINDOWS_BUILD}/CMakeCache.txt")
  qor_why_missing(_why "${QOR_WINDOWS_BUILD}"
                  "the Windows cross build ${QOR_WINDOWS_BUILD} is not configured (scripts/build.sh does it)")
elseif(NOT QOR_WINE OR NOT QOR_WINESERVER)
  set(_why "wine is missing (Debian: wine, wine64)")
endif()

if(NOT _why)
  # The cross build is rebuilt with this one, so the modules under test are
  # never older than the sources.
  add_custom_target(cross-${QOR_WINDOWS_TRIPLET} ALL
    COMMAND ${CMAKE_COMMAND} -E env MAKEFLAGS= ${CMAKE_COMMAND} --build ${QOR_WINDOWS_BUILD}
    COMMENT "Building the Windows modules in ${QOR_WINDOWS_BUILD}" USES_TERMINAL)
  add_dependencies(qor_host cross-${QOR_WINDOWS_TRIPLET})
  add_dependencies(qor_torture cross-${QOR_WINDOWS_TRIPLET})
  # One wine server for every run of the test command, started before the
  # first Windows host test and stopped after the last (its output kept away
  # from ctest, which would otherwise wait for the server to close it).
  #
  # Windows Pd marks the time it loads its -lib libraries in the registry
  # (HKCU\Software\Pure-Data, "loading" is "yes" until they are loaded)
  # and, finding the mark at its start, takes the Pd before it for crashed
  # and loads none. All Windows Pds of the prefix share that key, so they
  # never run two at once (the resource lock), while the other tests run
  # beside them; the start clears a mark that a crashed run may have left.
  set(_wine_env WINEPREFIX=${_hosts}/wine WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" DISPLAY=)
  set(_windows_properties FIXTURES_REQUIRED wine RESOURCE_LOCK windows-pd-registry)
  add_test(NAME windows.StartWineServer
    COMMAND sh -c "'${QOR_WINESERVER}' -p300 </dev/null >/dev/null 2>&1; '${QOR_WINE}' reg delete 'HKCU\\Software\\Pure-Data' /v loading /f </dev/null >/dev/null 2>&1; true")
  add_test(NAME windows.StopWineServer
    COMMAND sh -c "'${QOR_WINESERVER}' -k </dev/null >/dev/null 2>&1 || true")
  set_tests_properties(windows.StartWineServer PROPERTIES
    ENVIRONMENT "${_wine_env}" FIXTURES_SETUP wine LABELS windows)
  set_tests_properties(windows.StopWineServer PROPERTIES
    ENVIRONMENT "${_wine_env}" FIXTURES_CLEANUP wine LABELS windows)
endif()

# The vector paths' host tests (qor_simd_tests) in Windows Pd take in vd~~
# too (an AVX2 loop), and check that Pd's run takes the path the cap allows.
set(QOR_SIMD_GROUPS ${QOR_SIMD_GROUPS} "Delay|Vd.*" "Path|Loader.TakesTheVectorPath*")
if(NOT _why)
  load_cache(${QOR_WINDOWS_BUILD} READ_WITH_PREFIX _cross_ QOR_PD64_LIBRARY)
endif()

# qor_windows_host(<folder> <suffix> <version> <binary> <floatsize> <label> <filter>):
# the entries <kind><suffix>.* of one Windows Pd, build/hosts/<folder>/bin/<binary>.
function(qor_windows_host folder suffix version binary floats label filter)
  set(dir "${_hosts}/${folder}")
  set(why "${_why}")
  if(NOT why AND NOT EXISTS "${dir}/built")
    qor_why_missing(why "${dir}" "${dir} is not built (scripts/windows-pd.sh builds it)")
  endif()
  if(NOT why AND floats EQUAL 64 AND NOT EXISTS "${_cross_QOR_PD64_LIBRARY}")
    set(why "the Windows cross build has no Pd64 module (no Windows Pd64 to link it against)")
  endif()
  if(why)
    message(STATUS "Host tests skip Windows Pd ${version} (${folder}): ${why}")
    add_test(NAME host${suffix}.Skipped
      COMMAND ${CMAKE_COMMAND} -E echo "The host tests in Windows Pd ${version} (${folder}) are skipped: ${why}")
    set_tests_properties(host${suffix}.Skipped PROPERTIES SKIP_REGULAR_EXPRESSION "are skipped")
    return()
  endif()
  message(STATUS "Host tests also run in Windows Pd ${version} (${dir}, under wine)")
  set(env QOR_PD=${dir}/bin/${binary} QOR_PD_VERSION=${version} QOR_PD_LAUNCHER=${QOR_WINE}
          QOR_MODULE_DIR=${QOR_WINDOWS_BUILD} QOR_PD_PLATFORM=windows-amd64 ${_wine_env})
  if(floats EQUAL 64)
    # Pd64's tests run the Pd module in Windows Pd 0.55.2 too.
    list(APPEND env QOR_PD_FLOATSIZE=64 QOR_PD32=${_hosts}/win-pd-0.55.2/bin/pd.com)
  endif()
  qor_host_tests(qor_host "host${suffix}." FILTER "${filter}" ENV ${env}
                 LABELS ${label} windows PROPERTIES ${_windows_properties})
  qor_host_tests(qor_torture "torture${suffix}." ENV ${env} LABELS torture ${label} windows
                 PROPERTIES ${_windows_properties})
  foreach(cap scalar sse2 avx2)
    qor_simd_tests("simd-${cap}${suffix}" ${cap} "${label};windows" "${_windows_properties}" ${env})
  endforeach()
endfunction()

qor_windows_host(win-pd-0.55.2 -win-0.55.2 0.55.2 pd.com 32 pd-win-0.55.2 "-Pd64.*")
qor_windows_host(win-pd-0.53.1 -win-0.53.1 0.53.1 pd.com 32 pd-win-0.53.1 "-Pd64.*")
qor_windows_host(win-pd64-0.55.2 -win64-0.55.2 0.55.2 pd64.com 64 pd64-win-0.55.2 "*")
