// fennick: the netmail door. The program itself lives in door/.
#include <string>
#include <vector>

#include "door/wiring.h"

int main(int argc, char** argv) { return qv::FennickProgram(std::vector<std::string>(argv + 1, argv + argc)); }
