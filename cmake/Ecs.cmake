# Helpers that every module's CMakeLists.txt uses.

set(ECS_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(ECS_WERROR)
  list(APPEND ECS_WARNINGS -Werror)
endif()

if(ECS_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ECS_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ECS_SANITIZE STREQUAL "fuzz")  # clang only: libFuzzer coverage with address+undefined
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled headers (-DECS_PCH=ON): the heavy third-party headers most modules include
# (nlohmann/json, glm, GoogleTest and the standard library parts around them) are compiled once for
# all libraries and once for all test programs (two holder targets, since libraries are built -fPIC
# and programs -fPIE), and every ecs_library / ecs_test reuses them. -Winvalid-pch warns if a
# target's flags ever disagree with its holder's. ccache caches these builds with the sloppiness set
# in CMakeLists.txt. Off by default: measured on clean Debug+ASan builds the precompiled headers
# (120-180 MB each with debug information) cost as much to load in every file as they save.
option(ECS_PCH "Precompile the heavy third-party headers once for all modules" OFF)
set(ECS_PCH_HEADERS <algorithm> <functional> <map> <memory> <optional> <string> <string_view>
    <unordered_map> <vector> <nlohmann/json.hpp> <glm/glm.hpp> <glm/gtc/quaternion.hpp>)
if(ECS_PCH)
  list(APPEND ECS_WARNINGS -Winvalid-pch)
  if(CCACHE_PROGRAM)
    add_compile_options(-fpch-preprocess)
  endif()
  set(_pch_dir "${PROJECT_BINARY_DIR}/pch")
  file(WRITE "${_pch_dir}/pch_lib.cpp" "// Holder of the libraries' precompiled header.\n")
  file(WRITE "${_pch_dir}/pch_test.cpp" "// Holder of the test programs' precompiled header.\nint main() { return 0; }\n")
  add_library(ecs_pch_lib STATIC "${_pch_dir}/pch_lib.cpp")
  target_compile_options(ecs_pch_lib PRIVATE ${ECS_WARNINGS})
  target_link_libraries(ecs_pch_lib PRIVATE nlohmann_json::nlohmann_json glm::glm)
  target_precompile_headers(ecs_pch_lib PRIVATE ${ECS_PCH_HEADERS})
  if(ECS_BUILD_TESTS)
    add_executable(ecs_pch_test "${_pch_dir}/pch_test.cpp")
    target_compile_options(ecs_pch_test PRIVATE ${ECS_WARNINGS})
    target_link_libraries(ecs_pch_test PRIVATE nlohmann_json::nlohmann_json glm::glm GTest::gtest GTest::gmock)
    target_precompile_headers(ecs_pch_test PRIVATE ${ECS_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endif()

# Sanitizer builds link the modules under src/ as shared libraries: linked statically, each of the
# fifty-odd test programs would carry its own copy of every module with its sanitizer data (300 MB
# apiece), which costs gigabytes of disk and most of the link time. Release builds stay static.
if(ECS_SANITIZE STREQUAL "asan" OR ECS_SANITIZE STREQUAL "tsan")
  set(ECS_SHARED_MODULES_DEFAULT ON)
else()
  set(ECS_SHARED_MODULES_DEFAULT OFF)
endif()
option(ECS_SHARED_MODULES "Build the modules under src/ as shared libraries" ${ECS_SHARED_MODULES_DEFAULT})

# ecs_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# A library of the *.cpp and *.h files of the current folder (not its children): static, or shared
# for modules under src/ with ECS_SHARED_MODULES.
function(ecs_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(_kind STATIC)
  if(ECS_SHARED_MODULES AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/src/")
    set(_kind SHARED)
  endif()
  add_library(${name} ${_kind} ${_srcs} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)  # a folder may hold headers only
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${ECS_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(ECS_PCH)
    target_precompile_headers(${name} REUSE_FROM ecs_pch_lib)
  endif()
endfunction()

# ecs_test(<name> [DEPS <targets>...])
# A GoogleTest program of the *.cpp files of the current folder, registered with CTest.
function(ecs_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${_srcs} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ECS_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ECS_PCH)
    target_precompile_headers(${name} REUSE_FROM ecs_pch_test)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # LP_NUM_THREADS=0: Mesa's software rasterizer draws on the calling thread, so no rasterizer
  # threads are running when the leak checker stops the program at exit (and ctest's own -j is the
  # parallelism), in the tests and in the programs they start.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${A_TIMEOUT}
               ENVIRONMENT "ECS_SOURCE_DIR=${PROJECT_SOURCE_DIR};ECS_BINARY_DIR=${PROJECT_BINARY_DIR};LP_NUM_THREADS=0")
endfunction()

# ecs_bench(<name> [DEPS <targets>...])
# A Google Benchmark program of the *.cpp files of the current folder.
function(ecs_bench name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${_srcs} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ECS_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin/bench")
endfunction()

# ecs_fuzz(DEPS <targets>...)
# Each *.cpp of the current folder that defines LLVMFuzzerTestOneInput becomes the program
# fuzz_<stem>. With ECS_SANITIZE=fuzz (clang) it is a libFuzzer program; otherwise it is linked
# with the folder's replay.cpp driver, and a CTest test "FuzzFixtures.<stem>" runs it over the
# inputs kept in tests/fuzz_fixtures/<stem>/ (crashes found once, mended, kept).
function(ecs_fuzz)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(REMOVE_ITEM _srcs "${CMAKE_CURRENT_SOURCE_DIR}/replay.cpp")
  if(NOT TARGET fuzz_all)
    add_custom_target(fuzz_all)
  endif()
  foreach(_src IN LISTS _srcs)
    get_filename_component(_stem "${_src}" NAME_WE)
    set(_name fuzz_${_stem})
    if(ECS_SANITIZE STREQUAL "fuzz")
      add_executable(${_name} ${_src})
      target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${_name} ${_src} "${CMAKE_CURRENT_SOURCE_DIR}/replay.cpp")
    endif()
    target_compile_options(${_name} PRIVATE ${ECS_WARNINGS})
    target_link_libraries(${_name} PRIVATE ${A_DEPS})
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin/fuzz")
    add_dependencies(fuzz_all ${_name})
    if(ECS_BUILD_TESTS AND NOT ECS_SANITIZE STREQUAL "fuzz")
      add_test(NAME FuzzFixtures.${_stem}
               COMMAND ${_name} "${PROJECT_SOURCE_DIR}/tests/fuzz_fixtures/${_stem}")
      set_tests_properties(FuzzFixtures.${_stem} PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()
