// SPDX-License-Identifier: MIT
// drevik: compares two route files and prints the routings deleted and added per link.
#include "drevik.h"
#include "tool_main.h"

int main(int argc, char** argv) {
  // A start with too little memory ends as a run that runs out of memory while comparing.
  return tool_main(argc, argv, {DREVIK_OUT_OF_MEMORY_TEXT, DREVIK_OUT_OF_MEMORY}, drevik_run);
}
