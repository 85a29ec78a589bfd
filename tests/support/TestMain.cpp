// The main of every test executable. PoCL keeps its kernel cache under the HOME it first sees; tests
// point HOME at temporary folders they then delete, so the cache gets a fixed folder first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  setenv("POCL_CACHE_DIR", QVX_POCL_CACHE_DIR, 0);  // one chosen by whoever runs the tests wins
  std::error_code ignored;
  std::filesystem::create_directories(std::getenv("POCL_CACHE_DIR"), ignored);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
