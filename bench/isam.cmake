# The ISAM engine side by side with SQLite, LMDB and Berkeley DB on the same
# data (isam_bench).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LMDB REQUIRED IMPORTED_TARGET lmdb)
find_library(BERKELEY_DB_LIB NAMES db REQUIRED)

add_executable(isam_bench
  ${CMAKE_CURRENT_LIST_DIR}/isam_bench_main.cpp ${CMAKE_CURRENT_LIST_DIR}/isam_bench_isam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/isam_bench_sqlite.cpp ${CMAKE_CURRENT_LIST_DIR}/isam_bench_lmdb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/isam_bench_bdb.cpp)
target_include_directories(isam_bench PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(isam_bench PRIVATE ${qv_bench_libs} PkgConfig::SQLITE3 PkgConfig::LMDB
                                         ${BERKELEY_DB_LIB})
