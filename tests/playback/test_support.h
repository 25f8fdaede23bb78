// Helpers of the playback tests: the text of an application error and the
// handle on the scripted decoder library; the window that records messages,
// the waits on the event loop and the fixtures are the media tests' own
// (tests/platform/media_support.h).
#ifndef TESTS_PLAYBACK_TEST_SUPPORT_H
#define TESTS_PLAYBACK_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>

#include "media_support.h"

namespace test {

// The text of the application error that call raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& call);

// The handle on the scripted decoder library at path (tests/playback/fake_sonidec.cpp).
struct FakeLibrary {
  explicit FakeLibrary(const char* path);
  ~FakeLibrary();
  void* handle = nullptr;
  void (*Reset)() = nullptr;
  void (*SetInit)(bool, int32_t) = nullptr;
  void (*SetError)(const char*, int32_t) = nullptr;
  void (*SetMode)(int32_t) = nullptr;
  void (*SetDeinitFalse)(int32_t) = nullptr;
  void (*SetPosition)(int32_t) = nullptr;
  void (*SetLength)(int32_t) = nullptr;
  void (*Finish)() = nullptr;
  void (*SetQueueing)(bool, bool) = nullptr;
  int32_t (*Volume)() = nullptr;
  const char* (*Log)() = nullptr;
  void (*ClearLog)() = nullptr;
};

}  // namespace test

#endif  // TESTS_PLAYBACK_TEST_SUPPORT_H
