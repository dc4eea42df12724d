// Runs the platform tests with the plug-in path pointing at an empty folder, so no search
// ever loads the user's plug-ins; tests that scan set the path themselves.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
  setenv("AU_PLUGIN_PATH", KORVA_TEST_NO_PLUGINS, 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
