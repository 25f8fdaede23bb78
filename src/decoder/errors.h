// Error reporting inside the decoder library: the last-error code that LastError
// hands out, and the exception that the stream and output layers throw.
#ifndef SONIDEC_ERRORS_H
#define SONIDEC_ERRORS_H

#include <cstdint>
#include <stdexcept>

namespace sonidec {

// Thrown with "Stream error" when a stream cannot be opened, and with
// "Output device failure" by the outputs. The exported functions and the
// decoding thread turn it into an error code; no text leaves the library.
class TMPEGError : public std::runtime_error {
 public:
  explicit TMPEGError(const char* text) : std::runtime_error(text) {}
};

inline constexpr const char* kStreamError = "Stream error";
inline constexpr const char* kOutputDeviceFailure = "Output device failure";

// The library-global last error (0 = none). Written by the caller's thread and by
// the decoding thread; read by LastError.
int32_t last_error();
void set_last_error(int32_t code);

// Called once on the decoding thread: from then on the stream errors (3 and 4)
// that the thread meets are not published, nor does the thread clear the code.
// The thread ends playback on them and the caller learns of that from the
// completion flag; a published code would instead surface as the failure of
// whatever unrelated call the caller made at that moment (the end of every
// stream is a failed read).
void keep_stream_errors_on_this_thread();

}  // namespace sonidec

#endif  // SONIDEC_ERRORS_H
