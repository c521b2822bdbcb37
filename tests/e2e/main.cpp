// The black-box cases' entry: each run of the cases goes on below a supervisor that ends whatever
// they started (supervisor.h). Listing them, as CTest's discovery does, starts nothing.
#include <gtest/gtest.h>

#include "supervisor.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    int status = 0;
    if (!e2e::SuperviseCase(e2e::CaseDeadline(), &status)) return status;
  }
  return RUN_ALL_TESTS();
}
