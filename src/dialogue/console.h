#pragma once

#include "dialogue/input.h"
#include "sys/output.h"

namespace dialogue {

// The two ends of the dialogue: answers come from `in`, questions go to `out`.
struct Console {
  Input& in;
  sys::Output& out;
};

}  // namespace dialogue
