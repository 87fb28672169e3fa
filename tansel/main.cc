// SPDX-License-Identifier: MIT
// tansel: the route file preprocessor.
#include "tansel.h"
#include "tool_main.h"

// A start with too little memory is the memory failure of the first operation, reading
// the configuration, which is also the name every failure before the tree is built
// carries.
constexpr char OUT_OF_MEMORY_AT_START[] = "\376 Error during memory allocation in read_config\n";

int main(int argc, char** argv) {
  return tool_main(argc, argv, {OUT_OF_MEMORY_AT_START, TANSEL_OUT_OF_MEMORY}, tansel_run);
}
