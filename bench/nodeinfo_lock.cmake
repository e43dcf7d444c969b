# Many processes updating one shared NODEINFO.DAT record under the record
# lock (nodeinfo_lock_bench): throughput and how evenly the waits fall.
add_executable(nodeinfo_lock_bench ${CMAKE_CURRENT_LIST_DIR}/nodeinfo_lock_bench.cpp)
target_include_directories(nodeinfo_lock_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(nodeinfo_lock_bench PRIVATE qv_data)
