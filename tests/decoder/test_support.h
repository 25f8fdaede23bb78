// Shared helpers for the decoder tests: files, reference tools, PCM comparison.
#ifndef TESTS_DECODER_TEST_SUPPORT_H
#define TESTS_DECODER_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Raw 16-bit little-endian PCM.
std::vector<int16_t> ReadPcm16(const std::string& path);
// Raw 32-bit float PCM (a reference decoder's float output) in 16-bit steps,
// truncated toward zero and clipped the way our synthesis filter converts.
std::vector<int16_t> ReadFloatAsPcm(const std::string& path);
// The conformance folder, or "" when it is absent.
std::string ConformanceDir();
// A fresh temporary folder for this test process.
std::string TempDir();
// Runs a shell command; returns its exit status.
int Run(const std::string& command);
// True when a program is on PATH.
bool HaveProgram(const std::string& name);

struct PcmDifference {
  int max_abs = 0;      // largest absolute difference in 16-bit steps
  double rms = 0.0;     // RMS difference in steps
  size_t compared = 0;  // samples compared
};
// Compares a against b shifted by lag samples (a[i] with b[i + lag]).
PcmDifference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag = 0);
// The lag in [-max_lag, max_lag] (in samples, multiples of channels) that best aligns
// b with a, by cross-correlation over the first window samples.
long BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, unsigned channels,
             long max_lag, size_t window = 200000);

// The lag at which ours lines up with a reference that leaves out the frames whose
// main data the stream does not hold (ours plays them as silence): 0 or a number of
// the whole silent frames (frame samples each) at the start of ours.
long SilentLead(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                size_t frame);

}  // namespace testing_support

#endif  // TESTS_DECODER_TEST_SUPPORT_H
