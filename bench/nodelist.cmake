# The nodelist compiler: reading, planning and compiling the 1996 world list,
# and the comparison with crashlist (which runs qvtool as a process).
add_executable(nodelist_bench ${CMAKE_CURRENT_LIST_DIR}/nodelist_bench.cpp)
target_link_libraries(nodelist_bench PRIVATE ${qv_bench_libs} benchmark::benchmark)
target_compile_definitions(nodelist_bench PRIVATE QV_TEST_DATA_DIR="${QV_TEST_DATA_DIR}"
  QV_QVTOOL_PATH="$<TARGET_FILE:qvtool>")
add_dependencies(nodelist_bench qvtool)
