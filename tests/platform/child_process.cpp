#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace test_child {

namespace {
constexpr const char* kChildMark = "ORFEOLA_TEST_CHILD";

// Where the children's output goes: a folder of this process.
std::string LogDir() {
  static const std::string dir = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/orfeola-child-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}
}  // namespace

bool RunInChild(const std::vector<std::string>& env) {
  if (std::getenv(kChildMark)) return false;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string log = LogDir() + "/child-" + info->name() + ".log";

  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    bool replaced = std::strncmp(*e, "SDL_", 4) == 0;
    for (const std::string& v : env) {
      const size_t name = v.find('=') + 1;
      replaced |= std::strncmp(*e, v.c_str(), name) == 0;
    }
    if (!replaced) vars.emplace_back(*e);
  }
  vars.push_back(std::string(kChildMark) + "=1");
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start the child: " << std::strerror(spawned);
    return true;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log, std::ios::binary);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << filter << " failed:\n"
                                                             << output;
  return true;
}

}  // namespace test_child
