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
endif()

# ecs_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# A static library of the *.cpp and *.h files of the current folder (not its children).
function(ecs_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${_srcs} ${A_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${ECS_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# ecs_test(<name> [DEPS <targets>...])
# A GoogleTest program of the *.cpp files of the current folder, registered with CTest.
function(ecs_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "DEPS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${_srcs} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ECS_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${A_TIMEOUT}
               ENVIRONMENT "ECS_SOURCE_DIR=${PROJECT_SOURCE_DIR};ECS_BINARY_DIR=${PROJECT_BINARY_DIR}")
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
