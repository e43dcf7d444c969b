# The door's nodelist lookups at run time on the 1996 world list.
add_executable(dialogue_bench ${CMAKE_CURRENT_LIST_DIR}/dialogue_bench.cpp)
target_link_libraries(dialogue_bench PRIVATE ${qv_bench_libs} benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(dialogue_bench PRIVATE QV_TEST_DATA_DIR="${QV_TEST_DATA_DIR}")
