// qvtool entry point; the command table is command_table.cpp.
#include <string>

#include "qvtool.h"

int main(int argc, char** argv) { return qv::tool::RunQvtool(qv::tool::Args(argv + 1, argv + argc)); }
