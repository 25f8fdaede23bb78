// The platform tests: plain GoogleTest, each process in its own folders.
#include <gtest/gtest.h>

#include "test_files.h"

int main(int argc, char** argv) {
  test_files::UsePrivateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
