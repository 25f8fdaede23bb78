// For tests that need a process of their own: the sound system starts once per
// process, with the driver that SDL_AUDIODRIVER names.
#ifndef TESTS_PLATFORM_CHILD_PROCESS_H
#define TESTS_PLATFORM_CHILD_PROCESS_H

#include <string>
#include <vector>

namespace test_child {

// In the parent: runs the current test alone in a child process of this
// executable, with the SDL_ variables and those that env names replaced by env, reports the child's
// failure as this test's, and returns true. In the child: returns false, and
// the test body runs.
bool RunInChild(const std::vector<std::string>& env);

}  // namespace test_child

#endif  // TESTS_PLATFORM_CHILD_PROCESS_H
