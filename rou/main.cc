// SPDX-License-Identifier: MIT
// rou: route statements for a tosser from a route file, and where an address's mail goes.
#include "rou.h"
#include "tool_main.h"

int main(int argc, char** argv) {
  return tool_main(argc, argv, {ROU_OUT_OF_MEMORY_TEXT, ROU_TROUBLE}, rou_run);
}
