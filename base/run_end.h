// SPDX-License-Identifier: MIT
// Ends a run of a tool with an exit code: thrown where a fatal error is reported (its
// message already written) and caught by the tool's run function, which returns the code.
#pragma once

struct TRunEnd {
  int code;
};
