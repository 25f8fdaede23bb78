// The conformance bitstreams and the accuracy bar, shared by the stage-level tests
// (Layer I/II and Layer III decoded through the decoder's stages) and the tests
// through the library's exports. Our output truncates toward zero where the
// reference decodings round, so a largest difference of one step and about 0.71
// steps RMS are expected.
#ifndef TESTS_DECODER_CONFORMANCE_VECTORS_H
#define TESTS_DECODER_CONFORMANCE_VECTORS_H

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

constexpr int kConformanceMaxDifference = 1;  // largest difference, 16-bit steps
constexpr double kConformanceMaxRms = 0.75;   // RMS difference, steps

// Stems of the .bit files in the conformance folder that start with `prefix`, sorted.
inline std::vector<std::string> ConformanceStemsStartingWith(const std::string& prefix) {
  std::vector<std::string> stems;
  const std::string dir = ConformanceDir();
  if (dir.empty()) return stems;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".bit") continue;
    std::string stem = entry.path().stem().string();
    if (stem.rfind(prefix, 0) == 0) stems.push_back(stem);
  }
  std::sort(stems.begin(), stems.end());
  return stems;
}

// The standard's Layer I and II vectors with reference PCM.
inline std::vector<std::string> Layer12Vectors() {
  std::vector<std::string> names;
  for (int i = 1; i <= 8; ++i) names.push_back("l1-fl" + std::to_string(i));
  for (int i = 10; i <= 16; ++i) names.push_back("l2-fl" + std::to_string(i));
  names.push_back("l2-test32");
  return names;
}

// The standard's Layer III vectors with reference PCM, MPEG-1 and MPEG-2 (the
// M2L3_ streams present in the folder).
inline std::vector<std::string> Layer3Vectors() {
  std::vector<std::string> names = {"l3-compl",    "l3-he_32khz", "l3-he_44khz",
                                    "l3-he_48khz", "l3-hecommon", "l3-si",
                                    "l3-si_block", "l3-si_huff",  "l3-sin1k0db"};
  for (const std::string& stem : ConformanceStemsStartingWith("M2L3_")) names.push_back(stem);
  return names;
}

// Every vector with reference PCM, sorted.
inline std::vector<std::string> StandardVectors() {
  std::vector<std::string> names = Layer12Vectors();
  for (const std::string& name : Layer3Vectors()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// Streams without independent ground truth (faulty, free-format, multichannel
// extensions and real-world oddities): each must decode or stop cleanly.
inline std::vector<std::string> OddStreams() {
  std::vector<std::string> names = ConformanceStemsStartingWith("ILL");
  for (const std::string& stem : ConformanceStemsStartingWith("l")) {
    if (stem.find("nonstandard") != std::string::npos) names.push_back(stem);
  }
  for (const char* name : {"l3-he_free", "l3-test45", "l3-test46"}) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// A vector name as a test name: letters and digits, '_' for the rest.
inline std::string VectorTestName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace testing_support

#endif  // TESTS_DECODER_CONFORMANCE_VECTORS_H
