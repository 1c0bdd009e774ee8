#pragma once
// The job model's list kept in memory, under the name the rule tests use.
#include "jobmodel/memoryrows.h"

namespace jobmodel::testing {
using jobmodel::MemoryRows;
}  // namespace jobmodel::testing
