# The kill soak of save mode: writers killed at random moments, each cycle
# checked by the engine's checker and against the acknowledged transactions
# (isam_kill_soak; runs for hours, not part of the tests).
add_executable(isam_kill_soak ${CMAKE_CURRENT_LIST_DIR}/isam_kill_soak.cpp)
target_include_directories(isam_kill_soak PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(isam_kill_soak PRIVATE ${qv_bench_libs})
