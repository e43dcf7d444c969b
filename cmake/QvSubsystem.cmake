# qv_subsystem(NAME DEPS...): one static library per src/ folder, built from
# every .cpp in it. DEPS are the libraries below it that it uses; the layers
# form a DAG, so no library ever names one above it.
function(qv_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(qv_${name} STATIC ${sources})
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARGN)
    list(TRANSFORM ARGN PREPEND qv_ OUTPUT_VARIABLE deps)
    target_link_libraries(qv_${name} PUBLIC ${deps})
  endif()
endfunction()

# The library that holds an include path ("data/isam/isam.h" -> qv_isam,
# "output/paging.h" -> qv_output); empty for anything else.
function(qv_library_of_include inc out)
  set(lib "")
  if(inc MATCHES "^data/isam/")
    set(lib qv_isam)
  elseif(inc MATCHES "^([a-z]+)/")
    list(FIND QV_LAYERS "${CMAKE_MATCH_1}" found)
    if(found GREATER -1)
      set(lib qv_${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${lib}" PARENT_SCOPE)
endfunction()

# The libraries a test source needs: those of its includes and of the
# includes of the test helpers it includes (one level down).
function(qv_libraries_of_test src out)
  set(libs "")
  file(STRINGS ${src} lines REGEX "^#include \"")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${line}")
    qv_library_of_include("${inc}" lib)
    if(lib)
      list(APPEND libs ${lib})
    endif()
    if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${inc})
      file(STRINGS ${PROJECT_SOURCE_DIR}/tests/${inc} helper_lines REGEX "^#include \"")
      foreach(hline ${helper_lines})
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" hinc "${hline}")
        qv_library_of_include("${hinc}" hlib)
        if(hlib)
          list(APPEND libs ${hlib})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(${out} "${libs}" PARENT_SCOPE)
endfunction()

# qv_tests(SUBDIR LIBS...): one GoogleTest executable per *_test.cpp file in
# the folder, so that one broken test file never stops the others building.
# Each links LIBS and the libraries its includes name, nothing more.
function(qv_tests sub)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${sub}_${base})
    qv_libraries_of_test(${src} needed)
    # A changed include list changes what the test links.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    add_executable(${exe} ${src})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${ARGN} ${needed} qv_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QV_TEST_DATA_DIR="${QV_TEST_DATA_DIR}"
      QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${sub})
  endforeach()
endfunction()
