// SPDX-License-Identifier: MIT
// tansel: the route file preprocessor.
#include "tansel.h"
#include "tool_main.h"

int main(int argc, char** argv) {
  // A start with too little memory is the memory failure of the first operation, reading
  // the configuration, which is also the name every failure before the tree is built
  // carries.
  return tool_main(argc, argv, {TANSEL_OUT_OF_MEMORY_TEXT, TANSEL_OUT_OF_MEMORY, "read_config\n"},
                   tansel_run);
}
