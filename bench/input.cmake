# The key reader on the real clock: CPU used by a door waiting for a key, and
# keystroke-to-echo latency through the field editor.
add_executable(input_bench ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp)
target_link_libraries(input_bench PRIVATE ${qv_bench_libs} benchmark::benchmark benchmark::benchmark_main)
