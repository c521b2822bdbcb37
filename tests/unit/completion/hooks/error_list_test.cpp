/*
 * Checks that ErrorList's text starts with the right count, says "error" for one and "errors" for
 * three, and lists messages in order.
 */
#include "completion/hooks/error_list.h"

#include <gtest/gtest.h>

namespace completion::hooks {
namespace {

TEST(ErrorList, CountsItsErrors) {
  ErrorList one;
  one.Append("already installed in /home/op/.bashrc");
  EXPECT_EQ(one.Text(), "1 error occurred:\n\t* already installed in /home/op/.bashrc\n\n");

  ErrorList three;
  three.Append("a");
  three.Append("b");
  three.Append("c");
  EXPECT_EQ(three.Text(), "3 errors occurred:\n\t* a\n\t* b\n\t* c\n\n");
}

}  // namespace
}  // namespace completion::hooks
