# Shared build helpers of the suite.
find_package(PkgConfig REQUIRED)

pkg_check_modules(GLIBMM REQUIRED IMPORTED_TARGET glibmm-2.4 giomm-2.4)
pkg_check_modules(GTKMM IMPORTED_TARGET gtkmm-3.0)

find_program(GLIB_COMPILE_SCHEMAS glib-compile-schemas REQUIRED)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
# Test scripts need Debian's own Python with its packages, never a shim found first on PATH.
find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)

set(HALCYRA_WARNINGS -Wall -Wextra)
# g++ 12 reports impossible overlaps inside std::string concatenation at -O2 (a known false positive
# of its restrict analysis on inlined char_traits::copy); it says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND HALCYRA_WARNINGS -Wno-restrict)
endif()
set(HALCYRA_SCHEMA_DIR ${CMAKE_BINARY_DIR}/schemas)
file(MAKE_DIRECTORY ${HALCYRA_SCHEMA_DIR})

if(HALCYRA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # -fno-sanitize=function: clang 14 cannot emit its checks for coroutine frames.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(HALCYRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Debug information is most of each test program's size, and the sanitizers' checks add a relocation
# for every pointer in their data: compressed, in objects and programs alike, and with the relocations
# packed (a bitmap instead of an entry each), a test tree takes a fraction of the disk. Debuggers, the
# sanitizers' symbolizer and the loader read both. Objects are archived thin (the archive names them
# instead of holding a second copy).
include(CheckCompilerFlag)
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" HALCYRA_LINKER_COMPRESSES_DEBUG)
if(HALCYRA_LINKER_COMPRESSES_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" HALCYRA_LINKER_PACKS_RELOCATIONS)
if(HALCYRA_LINKER_PACKS_RELOCATIONS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
foreach(lang C CXX)
  check_compiler_flag(${lang} "-gz=zlib" HALCYRA_${lang}_COMPRESSES_DEBUG)
  if(HALCYRA_${lang}_COMPRESSES_DEBUG)
    add_compile_options($<$<COMPILE_LANGUAGE:${lang}>:-gz=zlib>)
  endif()
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# halcyra_target_defaults(target): warnings and language level for our own code.
function(halcyra_target_defaults target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${HALCYRA_WARNINGS}>
                                           $<$<COMPILE_LANGUAGE:C>:${HALCYRA_WARNINGS}>)
endfunction()

# halcyra_add_schemas(target FILES a.gschema.xml ...): copies the schemas into the build's schema folder,
# compiles the folder there (uninstalled runs and tests set GSETTINGS_SCHEMA_DIR to it) and installs them.
set_property(GLOBAL PROPERTY HALCYRA_SCHEMA_FILES "")
function(halcyra_add_schemas target)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(outputs "")
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(name ${f} NAME)
    add_custom_command(OUTPUT ${HALCYRA_SCHEMA_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${abs} ${HALCYRA_SCHEMA_DIR}/${name}
      DEPENDS ${abs} VERBATIM)
    list(APPEND outputs ${HALCYRA_SCHEMA_DIR}/${name})
    install(FILES ${abs} DESTINATION ${CMAKE_INSTALL_DATADIR}/glib-2.0/schemas)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HALCYRA_SCHEMA_FILES ${outputs})
  add_custom_target(${target}-schemas DEPENDS ${outputs})
  add_dependencies(halcyra-schemas ${target}-schemas)
endfunction()

# halcyra_add_program(target SOURCES ... LIBS ... DESKTOP file [DESKTOP_NAME name] [SCHEMAS file ...]): a
# desktop program: the executable, its desktop entry (installed under DESKTOP_NAME where given) and
# its schemas, compiled before it runs uninstalled.
function(halcyra_add_program target)
  cmake_parse_arguments(ARG "" "DESKTOP;DESKTOP_NAME" "SOURCES;LIBS;SCHEMAS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  halcyra_target_defaults(${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARG_DESKTOP_NAME)
    install(FILES ${ARG_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${ARG_DESKTOP_NAME})
  else()
    install(FILES ${ARG_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(ARG_SCHEMAS)
    halcyra_add_schemas(${target} FILES ${ARG_SCHEMAS})
    add_dependencies(${target} ${target}-schemas)
  endif()
endfunction()

# One target compiles every copied schema once the whole tree has been read.
add_custom_target(halcyra-schemas ALL
  COMMAND ${GLIB_COMPILE_SCHEMAS} --strict ${HALCYRA_SCHEMA_DIR}
  WORKING_DIRECTORY ${HALCYRA_SCHEMA_DIR} VERBATIM)
# The installed schema folder is compiled by cmake/finish, the last folder added, after every schema is in.

# halcyra_add_desktop_interface_schemas(target DIR dir): compiles the desktop's interface schema (fonts,
# clock format) from Debian's gsettings-desktop-schemas into `dir`, for tests that set its keys.
function(halcyra_add_desktop_interface_schemas target)
  cmake_parse_arguments(ARG "" "DIR" "" ${ARGN})
  set(interface_schema /usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml)
  set(desktop_enums /usr/share/glib-2.0/schemas/org.gnome.desktop.enums.xml)
  add_custom_command(OUTPUT ${ARG_DIR}/gschemas.compiled
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${interface_schema} ${desktop_enums} ${ARG_DIR}
    COMMAND ${GLIB_COMPILE_SCHEMAS} ${ARG_DIR}
    DEPENDS ${interface_schema} ${desktop_enums} VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_DIR}/gschemas.compiled)
endfunction()

# halcyra_add_resources(target NAME bundle XML file.gresource.xml [SOURCE_DIR dir]): compiles a GResource
# bundle into C source and adds it to the target.
function(halcyra_add_resources target)
  cmake_parse_arguments(ARG "" "NAME;XML;SOURCE_DIR" "DEPENDS" ${ARGN})
  get_filename_component(xml ${ARG_XML} ABSOLUTE)
  if(NOT ARG_SOURCE_DIR)
    get_filename_component(ARG_SOURCE_DIR ${xml} DIRECTORY)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-resources.c)
  # The files it lists are read here: a changed list configures the tree again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xml})
  execute_process(COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies --sourcedir=${ARG_SOURCE_DIR} ${xml}
    OUTPUT_VARIABLE deps OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" deps "${deps}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --c-name ${ARG_NAME} --sourcedir=${ARG_SOURCE_DIR}
            --target=${out} ${xml}
    DEPENDS ${xml} ${deps} ${ARG_DEPENDS} VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# halcyra_add_gtest(target LABELS l... [BUS] [DISPLAY | OWN_DISPLAY] SOURCES ... LIBS ...): one GoogleTest program whose
# cases each run as their own CTest test in a fresh process, through tests/support/run-test, which gives
# every case a temp HOME and XDG folders, the memory GSettings backend with the build's schemas, and on
# request a private session bus and an X display.
include(GoogleTest)
if(HALCYRA_TESTS)
  find_package(GTest REQUIRED)
endif()
function(halcyra_add_gtest target)
  if(NOT HALCYRA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "BUS;DISPLAY;OWN_DISPLAY" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  halcyra_target_defaults(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} halcyra-test-support GTest::gtest GTest::gmock)
  # Lets a library add a per-case reset of its own state to the test programs that link it.
  set_property(TARGET ${target} PROPERTY HALCYRA_TEST_PROGRAM ON)
  set(launcher ${CMAKE_SOURCE_DIR}/tests/support/run-test --schemas ${HALCYRA_SCHEMA_DIR})
  if(ARG_BUS)
    list(APPEND launcher --bus)
  endif()
  if(ARG_OWN_DISPLAY)
    list(APPEND launcher --own-display)
  elseif(ARG_DISPLAY)
    list(APPEND launcher --display)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Where ctest has no times of its own yet (a fresh tree), the window cases, the slowest, start
  # first, so that none starts late and holds the end of a parallel run.
  set(cost 1)
  if(ARG_DISPLAY OR ARG_OWN_DISPLAY)
    set(cost 10)
  elseif(ARG_BUS)
    set(cost 3)
  endif()
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
  # Each program with how run-test starts it, for the run of every program whole (tools/run-whole).
  string(REPLACE ";" "\t" launcher_fields "${launcher}")
  set_property(GLOBAL APPEND_STRING PROPERTY HALCYRA_TEST_PROGRAM_LINES
    "${target}\t$<TARGET_FILE:${target}>\t${launcher_fields}\n")
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} COST ${cost}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
  add_dependencies(${target} halcyra-schemas)
endfunction()

# halcyra_add_program_leak_probe(NAME name TARGET test-program CASE Suite.Case LABELS label
# [WITHOUT_TOOLKIT]): in the sanitizer build, one case of a test program whose started program is
# leak-checked (tests/support/program-leak-checked), run with that program leaking a block of its own at
# start (common/leak-check.h) and a box as its first window is made (common/object-ledger.h). It passes
# only when the case fails on the program's report of both (of the block alone for a program that makes
# no window, WITHOUT_TOOLKIT): the test program itself never leaks them, so the report it shows is the
# started program's.
function(halcyra_add_program_leak_probe)
  cmake_parse_arguments(ARG "WITHOUT_TOOLKIT" "NAME;TARGET;CASE;LABELS" "" ${ARGN})
  if(NOT HALCYRA_TESTS OR NOT HALCYRA_SANITIZE)
    return()
  endif()
  set(widget "object leak check.*GtkBox .*never released, made at:.*widget_leaked_by_the_program_under_test.*")
  if(ARG_WITHOUT_TOOLKIT)
    set(widget "")
  endif()
  get_target_property(launcher ${ARG_TARGET} CROSSCOMPILING_EMULATOR)
  add_test(NAME ${ARG_NAME} COMMAND ${launcher} $<TARGET_FILE:${ARG_TARGET}> --gtest_filter=${ARG_CASE})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT HALCYRA_CHILD_LEAK_PROBE=1 LABELS "${ARG_LABELS}"
    TIMEOUT 240 COST 10
    PASS_REGULAR_EXPRESSION "${widget}LeakSanitizer: detected memory leaks.*block_leaked_by_the_program_under_test.*\\[  FAILED  \\] ${ARG_CASE}")
endfunction()

# halcyra_add_fuzzer(name SOURCES ... LIBS ... [CORPUS dir]): a libFuzzer target, built only in a clang
# configure with HALCYRA_FUZZ (tools/fuzz), where all code is built with coverage and sanitizers.
# The seed corpus folder is optional; tools/fuzz runs every target for a bounded time.
add_custom_target(halcyra-fuzzers)
set(HALCYRA_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzzers.txt)
file(WRITE ${HALCYRA_FUZZ_LIST} "")
function(halcyra_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(HALCYRA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_dependencies(halcyra-fuzzers ${name})
    if(ARG_CORPUS)
      get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
    else()
      set(corpus "-")
    endif()
    file(APPEND ${HALCYRA_FUZZ_LIST} "${CMAKE_CURRENT_BINARY_DIR}/${name} ${corpus}\n")
  endif()
endfunction()

# halcyra_add_benchmark(NAME name SOURCES ... LIBS ... [ARGS default arguments...]): a benchmark program,
# built only with HALCYRA_BENCHMARKS and never run by ctest. It links halcyra-bench (common/bench/bench.h);
# real servers come from halcyra-servers, never from the test support. Each program is listed with its
# default arguments (generator expressions allowed) in benchmarks.txt in the build folder, one per line,
# fields separated by tabs: name, program, arguments. tools/bench runs them all.
set_property(GLOBAL PROPERTY HALCYRA_BENCHMARK_LINES "")
function(halcyra_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT HALCYRA_BENCHMARKS)
    return()
  endif()
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "halcyra_add_benchmark: NAME and SOURCES are required")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  halcyra_target_defaults(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} halcyra-bench)
  set(line "${ARG_NAME}\t$<TARGET_FILE:${ARG_NAME}>")
  foreach(arg IN LISTS ARG_ARGS)
    string(APPEND line "\t${arg}")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY HALCYRA_BENCHMARK_LINES "${line}\n")
endfunction()

# Written once the whole tree has been read, so every benchmark is in.
function(_halcyra_write_benchmark_list)
  get_property(lines GLOBAL PROPERTY HALCYRA_BENCHMARK_LINES)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/benchmarks.txt CONTENT "${lines}")
endfunction()

# The test programs, one a line: name, program, then run-test and its options, separated by tabs.
set_property(GLOBAL PROPERTY HALCYRA_TEST_PROGRAM_LINES "")
function(_halcyra_write_test_program_list)
  get_property(lines GLOBAL PROPERTY HALCYRA_TEST_PROGRAM_LINES)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _halcyra_write_test_program_list)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _halcyra_write_benchmark_list)

# The link map tools/check-layering reads: every target, its source folder and all the libraries it
# links, directly or through other targets. Written once the whole tree has been read.
function(_halcyra_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR t MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(type ${t} TYPE)
      set(deps "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${t} LINK_LIBRARIES)
      endif()
      get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
      foreach(d IN LISTS deps iface)
        if(d AND NOT d MATCHES "-NOTFOUND$")
          list(APPEND todo ${d})
        endif()
      endforeach()
    endif()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(_halcyra_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _halcyra_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(_halcyra_write_link_map)
  _halcyra_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(text "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    _halcyra_link_closure(${t} libs)
    string(APPEND text "${t}\t${rel}\t${libs}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering-links.txt "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _halcyra_write_link_map)
