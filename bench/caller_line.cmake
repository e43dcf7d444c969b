# The caller's line on the real clock: how fast the modem driver's output
# reaches a reader on a pipe or a telnet socket.
add_executable(caller_line_bench ${CMAKE_CURRENT_LIST_DIR}/caller_line_bench.cpp)
target_link_libraries(caller_line_bench PRIVATE ${qv_bench_libs} benchmark::benchmark benchmark::benchmark_main)
