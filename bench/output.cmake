# The output path: screen writer, RIP filter, caller-bound buffer and capture,
# side by side with libvterm parsing the same caller bytes.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
add_executable(output_bench ${CMAKE_CURRENT_LIST_DIR}/output_bench.cpp)
target_link_libraries(output_bench PRIVATE ${qv_bench_libs} PkgConfig::VTERM benchmark::benchmark benchmark::benchmark_main)
