// Wavefile_Obuffer: the RIFF/WAVE file output. Every frame writes one whole frame
// of samples; the chunk sizes are fixed when the output is destroyed.
#ifndef SONIDEC_WAVEFILE_OBUFFER_H
#define SONIDEC_WAVEFILE_OBUFFER_H

#include <cstdint>
#include <memory>

#include "obuffer.h"

namespace sonidec {

struct WavefileState;  // wavefile_obuffer.cpp

class Wavefile_Obuffer : public Obuffer {
 public:
  // Creates (truncates) file_name and writes the RIFF, "fmt " and "data" headers.
  // Throws TMPEGError("Output device failure") on any failure.
  Wavefile_Obuffer(unsigned channels, uint32_t frequency, uint32_t samples_per_frame,
                   const char* file_name);
  // Fixes the chunk sizes and closes the file. A failure here is reported through
  // finish(), which the decoding thread calls before destroying the output.
  ~Wavefile_Obuffer() override;

  void write_buffer(int32_t unused) override;
  // Writes only the samples the current frame holds.
  void write_partial(uint32_t samples) override;
  void clear_buffer() override {}
  void set_stop_flag() override {}
  // Fixes the chunk sizes and closes the file; throws TMPEGError on failure.
  // Called once at the end of playback; the destructor does it if nobody did.
  void finish();

 private:
  void write_samples(uint32_t samples);  // of the current frame, from its start
  std::unique_ptr<WavefileState> state_;
};

}  // namespace sonidec

#endif  // SONIDEC_WAVEFILE_OBUFFER_H
