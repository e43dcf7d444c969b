# qv_subsystem(NAME DEPS...): one static library per src/ folder, built from
# every .cpp in it. Subsystems may depend on each other in cycles (static
# libraries only), so the dependency lists say what each one calls.
function(qv_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A subsystem not written yet still gives a (empty) library to link.
    set(sources ${PROJECT_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(qv_${name} STATIC ${sources})
  # The cycles run through several libraries (support -> output -> data ->
  # ...), so the linker must see the group more than the default two times.
  set_property(TARGET qv_${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARGN)
    list(TRANSFORM ARGN PREPEND qv_ OUTPUT_VARIABLE deps)
    target_link_libraries(qv_${name} PUBLIC ${deps})
  endif()
endfunction()

# qv_tests(SUBDIR LIBS...): one GoogleTest executable per *_test.cpp file in
# the folder, so that one broken test file never stops the others building.
function(qv_tests sub)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${sub}_${base})
    add_executable(${exe} ${src})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${ARGN} qv_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QV_SHARED_DATA_DIR="${QV_SHARED_DATA_DIR}"
      QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${sub})
  endforeach()
endfunction()
