// The frame reader: header search, frame sizes, bits, CRC, tags and repositioning.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitstream.h"
#include "crc.h"
#include "errors.h"
#include "header.h"
#include "stream_index.h"
#include "test_support.h"

namespace {

using sonidec::Crc16;
using sonidec::Header;
using sonidec::Ibitstream;
using sonidec::StreamIndex;
using Bytes = std::vector<uint8_t>;

struct FrameSpec {
  unsigned version = 1;    // 1 MPEG-1, 0 MPEG-2 low frequencies
  unsigned layer = 2;      // 1-3
  unsigned bitrate = 8;    // index: 128 kbit/s for Layer II
  unsigned frequency = 0;  // index
  unsigned padding = 0;
  unsigned mode = 0;
  bool crc = false;
};

uint32_t HeaderWord(const FrameSpec& f) {
  return 0xFFF00000u | (f.version << 19) | ((4 - f.layer) << 17) | ((f.crc ? 0u : 1u) << 16) |
         (f.bitrate << 12) | (f.frequency << 10) | (f.padding << 9) | (f.mode << 6);
}

// Bytes of the whole frame, from the standard's formulas.
unsigned FrameBytes(const FrameSpec& f) {
  static const unsigned kRates[2][3][15] = {
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
  static const unsigned kFreq[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
  unsigned rate = kRates[f.version][f.layer - 1][f.bitrate] * 1000;
  unsigned fs = kFreq[f.version][f.frequency];
  if (f.layer == 1) return (12 * rate / fs + f.padding) * 4;
  unsigned samples = (f.layer == 3 && f.version == 0) ? 576 : 1152;
  return samples / 8 * rate / fs + f.padding;
}

// A frame whose body is `fill` after the header (and a zero CRC word when protected).
Bytes Frame(const FrameSpec& f, uint8_t fill = 0) {
  Bytes b(FrameBytes(f), fill);
  uint32_t h = HeaderWord(f);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  return b;
}

void Append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  std::string path = testing_support::TempDir() + "/" + name;
  testing_support::WriteFileBytes(path, bytes);
  return path;
}

// Reads every header; returns the byte offset of each frame's header in the stream.
struct Scan {
  std::vector<uint32_t> layers, bitrates, frames;
  uint32_t data_start = 0;
};
Scan ScanAll(const std::string& path) {
  Ibitstream stream(path.c_str());
  Header header;
  Crc16* crc = nullptr;
  Scan scan;
  while (header.read_header(&stream, &crc)) {
    scan.layers.push_back(header.layer());
    scan.bitrates.push_back(header.bitrate());
    scan.frames.push_back(static_cast<uint32_t>(stream.current_frame()));
  }
  scan.data_start = stream.data_start();
  return scan;
}

TEST(FrameSearch, FindsTheFirstHeaderAfterJunkAndImplausibleHeaders) {
  FrameSpec f;
  Bytes junk = {0x00, 0x12, 0xFF, 0x00, 0xFF, 0xF0, 0x00, 0x00};
  // Sync words that are no frame: free format, bit-rate index 15, layer bits 00, 48 kHz+3.
  const uint32_t bad[] = {HeaderWord(f) & ~0xF000u, HeaderWord(f) | 0xF000u,
                          HeaderWord(f) & ~0x60000u, HeaderWord(f) | 0xC00u};
  for (uint32_t w : bad) {
    for (int i = 0; i < 4; ++i) junk.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
    junk.push_back(0);
  }
  junk.insert(junk.end(), {0xFF, 0xFF, 0xFF});  // 0xFF padding right before the frame
  Bytes stream = junk;
  for (int i = 0; i < 3; ++i) Append(stream, Frame(f));
  Scan scan = ScanAll(WriteTemp("junk.mp2", stream));
  EXPECT_EQ(scan.data_start, junk.size());
  EXPECT_EQ(scan.layers.size(), 3u);
}

TEST(FrameSearch, AcceptsUnprotectedLayerOneHeadersThatBeginWithTwoFFBytes) {
  FrameSpec f;
  f.layer = 1;
  f.bitrate = 1;
  Bytes stream;
  for (int i = 0; i < 4; ++i) Append(stream, Frame(f));
  ASSERT_EQ(stream[1], 0xFF);
  Scan scan = ScanAll(WriteTemp("layer1.mp1", stream));
  EXPECT_EQ(scan.layers, (std::vector<uint32_t>{1, 1, 1, 1}));
}

TEST(FrameSearch, KeepsVersionFrequencyAndSingleChannelAndConfirmsALayerChange) {
  FrameSpec first;
  FrameSpec other_frequency = first, other_version = first, mono = first, layer1 = first,
            faster = first, dual = first;
  other_frequency.frequency = 1;
  other_version.version = 0;
  mono.mode = 3;
  layer1.layer = 1;
  layer1.bitrate = 4;
  faster.bitrate = 12;
  dual.mode = 2;  // a change among the two-channel modes is followed
  Bytes stream;
  // Frames of another frequency, version or channel count are junk; a lone frame of
  // another layer too (nothing confirms it), while two in a row are followed.
  for (const FrameSpec& f : {first, first, first, other_frequency, other_version, mono, first,
                             first, layer1, first, first, layer1, layer1, faster, dual})
    Append(stream, Frame(f));
  Scan scan = ScanAll(WriteTemp("strict.mp2", stream));
  EXPECT_EQ(scan.layers, (std::vector<uint32_t>{2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2}));
  std::vector<uint32_t> rates(9, 128000);
  rates.insert(rates.end(), {256000, 128000});
  EXPECT_EQ(scan.bitrates, rates);
  EXPECT_EQ(scan.frames, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(FrameSearch, TheFirstHeaderIsConfirmedByTheNextTwo) {
  FrameSpec f;
  Bytes good;
  for (int i = 0; i < 4; ++i) Append(good, Frame(f));
  // A header-like word whose announced successor is missing: skipped, although the
  // frame it announces would cover the real first header.
  FrameSpec fake = f;
  fake.bitrate = 14;
  Bytes junk = {0x12, 0x34};
  Bytes false_start = Frame(fake);
  false_start.resize(40);
  Append(junk, false_start);
  Bytes stream = junk;
  Append(stream, good);
  Scan scan = ScanAll(WriteTemp("false-start.mp2", stream));
  EXPECT_EQ(scan.data_start, junk.size());
  EXPECT_EQ(scan.layers.size(), 4u);
  // Nothing but one header and junk: no stream.
  Bytes lone = Frame(f);
  lone.resize(lone.size() + 300, 0x55);
  Ibitstream s(WriteTemp("lone.mp2", lone).c_str());
  Header h;
  Crc16* crc = nullptr;
  EXPECT_FALSE(h.read_header(&s, &crc));
}

TEST(FrameSearch, FreeFormatFramesAreMeasuredByTheirDistance) {
  FrameSpec f;
  f.layer = 3;
  f.bitrate = 0;
  Bytes stream;
  const unsigned sizes[] = {500, 501, 500, 500, 501};
  for (unsigned size : sizes) {
    Bytes frame(size, 0);
    f.padding = size == 501;
    uint32_t w = HeaderWord(f);
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    Append(stream, frame);
  }
  Ibitstream s(WriteTemp("free.mp3", stream).c_str());
  Header h;
  Crc16* crc = nullptr;
  for (unsigned size : sizes) {
    ASSERT_TRUE(h.read_header(&s, &crc));
    EXPECT_EQ(h.frame_size() + 4, size);
    EXPECT_EQ(h.bitrate(), 500u * 44100 / 144);
  }
  EXPECT_FALSE(h.read_header(&s, &crc));
}

TEST(FrameSearch, SkipsALeadingId3v2TagByItsDeclaredSize) {
  FrameSpec f;
  for (bool footer : {false, true}) {
    // A tag whose contents hold a valid-looking header: only its size says to skip it.
    Bytes tag = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0), 0, 0, 0x02, 0x01};
    const unsigned size = (2 << 7) | 1;  // syncsafe 0x02 0x01 = 257
    Bytes body(size + (footer ? 10 : 0), 0);
    Bytes fake = Frame(f);
    std::copy(fake.begin(), fake.begin() + 4, body.begin() + 20);
    Append(tag, body);
    Bytes stream = tag;
    for (int i = 0; i < 5; ++i) Append(stream, Frame(f));
    std::string path = WriteTemp("tagged.mp2", stream);
    Scan scan = ScanAll(path);
    EXPECT_EQ(scan.data_start, tag.size()) << "footer " << footer;
    EXPECT_EQ(scan.layers.size(), 5u);

    // The tag is not counted as frames, and frames are found again after a rewind.
    Ibitstream s(path.c_str());
    Header h;
    Crc16* crc = nullptr;
    ASSERT_TRUE(h.read_header(&s, &crc));
    StreamIndex index;
    EXPECT_FALSE(index.build(&s, h));
    EXPECT_NEAR(index.length_ms(), 5 * h.ms_per_frame(), 0.01);
    ASSERT_TRUE(s.rewind());
    ASSERT_TRUE(h.read_header(&s, &crc));
    EXPECT_EQ(s.current_frame(), 0);
  }
}

TEST(FrameSearch, ATruncatedLastFrameEndsTheStream) {
  FrameSpec f;
  Bytes stream;
  for (int i = 0; i < 3; ++i) Append(stream, Frame(f));
  stream.resize(stream.size() - 10);
  sonidec::set_last_error(0);
  Scan scan = ScanAll(WriteTemp("truncated.mp2", stream));
  EXPECT_EQ(scan.layers.size(), 2u);
  EXPECT_EQ(sonidec::last_error(), 3);
}

TEST(FrameSearch, EmptyAndTinyStreamsHaveNoHeader) {
  for (size_t n : {0, 1, 3, 4, 9}) {
    Bytes bytes(n, 0xFF);
    Ibitstream s(WriteTemp("tiny.mp2", bytes).c_str());
    Header h;
    Crc16* crc = nullptr;
    EXPECT_FALSE(h.read_header(&s, &crc)) << n << " bytes";
  }
  EXPECT_THROW(Ibitstream("/nonexistent/stream.mp3"), sonidec::TMPEGError);
}

// The search for a header reads at most Ibitstream::kSearchLimit bytes of junk:
// frames just within it are found, frames beyond it are not, and a 2 GB file of
// zeros (sparse, so that the test writes next to nothing) is refused at once
// rather than read to its end.
TEST(FrameSearch, GivesUpAfterTheSearchLimit) {
  FrameSpec f;
  const size_t limit = Ibitstream::kSearchLimit;
  for (size_t junk : {limit - 4096, limit + 4096}) {
    Bytes bytes(junk, 0);
    for (int i = 0; i < 3; ++i) Append(bytes, Frame(f));
    Scan scan = ScanAll(WriteTemp("zeros.mp2", bytes));
    EXPECT_EQ(scan.layers.size(), junk < limit ? 3u : 0u) << junk << " bytes of zeros";
  }

  const std::string huge = testing_support::TempDir() + "/huge.mp3";
  ASSERT_EQ(testing_support::Run("truncate -s 2G " + huge), 0);
  const auto start = std::chrono::steady_clock::now();
  sonidec::set_last_error(0);
  {
    Ibitstream stream(huge.c_str());
    Header header;
    Crc16* crc = nullptr;
    EXPECT_FALSE(header.read_header(&stream, &crc));
  }
  EXPECT_EQ(sonidec::last_error(), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::remove(huge.c_str());
}

struct SizeCase {
  FrameSpec f;
  uint32_t frame_size, slots, subbands, samples;
  float ms;
};

TEST(FrameHeader, DerivesSizesSubbandsAndDurations) {
  auto header_word = [](unsigned version, unsigned layer, unsigned bitrate, unsigned frequency,
                        unsigned padding, unsigned mode, bool crc = false) {
    FrameSpec f;
    f.version = version;
    f.layer = layer;
    f.bitrate = bitrate;
    f.frequency = frequency;
    f.padding = padding;
    f.mode = mode;
    f.crc = crc;
    return f;
  };
  const SizeCase cases[] = {
      {header_word(1, 3, 9, 0, 0, 0), 413, 381, 27, 1152, 26.12245f},  // 128 kbit/s, 44.1 kHz
      {header_word(1, 3, 9, 0, 0, 3, true), 413, 394, 30, 1152, 26.12245f},
      {header_word(1, 1, 1, 0, 1, 0), 32, 0, 32, 384, 8.707483f},     // 32 kbit/s, padded
      {header_word(1, 2, 12, 1, 0, 0), 764, 0, 27, 1152, 24.0f},      // 256 kbit/s at 48 kHz
      {header_word(1, 2, 2, 2, 0, 3), 212, 0, 12, 1152, 36.0f},       // 48 kbit/s mono at 32 kHz
      {header_word(1, 2, 5, 0, 0, 0), 257, 0, 8, 1152, 26.12245f},    // 40 kbit/s per channel
      {header_word(1, 2, 14, 2, 0, 0), 1724, 0, 30, 1152, 36.0f},     // the largest frame
      {header_word(0, 2, 12, 1, 0, 0), 764, 0, 30, 1152, 48.0f},      // MPEG-2 Layer II, 24 kHz
      {header_word(0, 1, 14, 2, 0, 0), 764, 0, 32, 384, 24.0f},       // MPEG-2 Layer I, 16 kHz
      {header_word(0, 3, 8, 0, 1, 0), 205, 188, 30, 576, 26.12245f},  // MPEG-2 Layer III
      {header_word(0, 3, 8, 0, 0, 3), 204, 195, 30, 576, 26.12245f},
  };
  for (const SizeCase& c : cases) {
    Bytes stream = Frame(c.f);
    Append(stream, Frame(c.f));
    Ibitstream s(WriteTemp("sizes.mp3", stream).c_str());
    Header h;
    Crc16* crc = nullptr;
    ASSERT_TRUE(h.read_header(&s, &crc));
    SCOPED_TRACE(testing::Message() << "layer " << c.f.layer << " version " << c.f.version
                                    << " bitrate " << c.f.bitrate);
    EXPECT_EQ(h.frame_size(), c.frame_size);
    EXPECT_EQ(h.slots(), c.slots);
    EXPECT_EQ(h.number_of_subbands(), c.subbands);
    EXPECT_EQ(h.samples_per_frame(), c.samples);
    EXPECT_FLOAT_EQ(h.ms_per_frame(), c.ms);
    EXPECT_EQ(crc != nullptr, c.f.crc);
  }
}

TEST(FrameHeader, IntensityBoundFollowsModeExtensionWithinTheSubbands) {
  FrameSpec f;
  f.mode = 1;
  f.bitrate = 4;  // 64 kbit/s joint stereo at 44.1 kHz: 8 subbands
  for (unsigned ext = 0; ext < 4; ++ext) {
    Bytes frame = Frame(f);
    frame[3] |= static_cast<uint8_t>(ext << 4);
    Ibitstream s(WriteTemp("joint.mp2", frame).c_str());
    Header h;
    Crc16* crc = nullptr;
    ASSERT_TRUE(h.read_header(&s, &crc));
    EXPECT_EQ(h.intensity_stereo_bound(), std::min(4 * ext + 4, 8u));
    EXPECT_EQ(h.mode_extension(), ext);
  }
}

TEST(Crc16, MatchesTheStandardPolynomialAndRestartsAfterChecksum) {
  Crc16 crc;
  for (char c : std::string("123456789")) crc.add_bits(static_cast<uint8_t>(c), 8);
  EXPECT_EQ(crc.checksum(), 0xAEE7);  // x^16 + x^15 + x^2 + 1 from 0xFFFF, unreflected
  crc.add_bits(0x1234, 16);
  crc.checksum();
  Crc16 fresh;
  crc.add_bits(0xBEEF, 16);
  fresh.add_bits(0xBEEF, 16);
  EXPECT_EQ(crc.checksum(), fresh.checksum());
  Crc16 split, whole;  // bit counts add up
  split.add_bits(0x5, 3);
  split.add_bits(0x1A, 5);
  whole.add_bits(0xBA, 8);
  EXPECT_EQ(split.checksum(), whole.checksum());
}

TEST(FrameBits, ReadsWhatWasWrittenAndZerosPastTheFrame) {
  std::mt19937 rng(7);
  std::vector<std::pair<unsigned, uint32_t>> fields;
  std::vector<bool> bits;
  while (bits.size() < 8 * 1700) {
    unsigned n = 1 + rng() % 16;
    uint32_t v = rng() & ((1u << n) - 1);
    fields.push_back({n, v});
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
  }
  FrameSpec f;
  f.layer = 2;
  f.bitrate = 14;
  f.frequency = 2;  // 1724-byte body: nearly the whole buffer
  Bytes frame = Frame(f);
  for (size_t i = 0; i < 8 * (frame.size() - 4); ++i)
    frame[4 + i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
  FrameSpec small = f;
  small.bitrate = 1;
  Append(frame, Frame(small, 0xFF));  // 0xFF body: a later short frame must not show old bits
  Ibitstream s(WriteTemp("bits.mp2", frame).c_str());
  Header h;
  Crc16* crc = nullptr;
  ASSERT_TRUE(h.read_header(&s, &crc));
  size_t at = 0;
  for (const auto& [n, v] : fields) {
    if (at + n > 8 * h.frame_size()) break;
    ASSERT_EQ(s.get_bits(n), v) << "at bit " << at;
    at += n;
  }
  ASSERT_TRUE(h.read_header(&s, &crc));
  for (uint32_t i = 0; i < h.frame_size(); ++i) ASSERT_EQ(s.get_bits(8), 0xFFu);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(s.get_bits(13), 0u);  // far past the buffer
  uint8_t tail[8];
  s.get_bytes(tail, 8);
  for (uint8_t b : tail) EXPECT_EQ(b, 0);
}

// Frames numbered in their first body byte, so that a read tells which frame it got.
Bytes NumberedStream(FrameSpec f, unsigned frames, bool alternate_padding) {
  Bytes stream;
  for (unsigned i = 0; i < frames; ++i) {
    f.padding = alternate_padding ? (i % 3 == 1) : 0;
    Bytes frame = Frame(f);
    frame[4] = static_cast<uint8_t>(i);
    Append(stream, frame);
  }
  return stream;
}

TEST(FrameReposition, LandsOnTheFrameThatPlaysAtTheTime) {
  struct Case {
    unsigned frequency;
    bool padding;
    bool tag;
    bool junk;
  } cases[] = {{1, false, false, false},
               {0, true, false, false},
               {0, true, true, true},
               {2, false, true, false}};
  for (const Case& c : cases) {
    FrameSpec f;
    f.frequency = c.frequency;
    Bytes stream(c.tag ? 110 : 0, 0);  // a 100-byte ID3v2 tag
    if (c.tag) {
      const uint8_t tag[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
      std::copy(tag, tag + 10, stream.begin());
    }
    Bytes frames;
    for (unsigned i = 0; i < 40; ++i) {
      FrameSpec g = f;
      g.padding = c.padding && i % 3 == 1;
      if (c.junk && i >= 20) g.bitrate = 12;  // and the bit rate changes after the junk
      if (c.junk && i == 20) Append(frames, Bytes(333, 0x5A));
      Bytes frame = Frame(g);
      frame[4] = static_cast<uint8_t>(i);
      Append(frames, frame);
    }
    Append(stream, frames);
    Ibitstream s(WriteTemp("seek.mp2", stream).c_str());
    Header h;
    Crc16* crc = nullptr;
    ASSERT_TRUE(h.read_header(&s, &crc));
    SCOPED_TRACE(testing::Message() << "frequency " << c.frequency << " tag " << c.tag);
    StreamIndex index;
    index.build(&s, h);
    const double ms = h.ms_per_frame();
    EXPECT_NEAR(index.length_ms(), 40 * ms, 0.01);
    for (uint32_t k : {3u, 0u, 25u, 39u, 7u, 20u, 19u}) {
      StreamIndex::Location at;
      ASSERT_TRUE(index.locate(&s, k * ms + ms / 2, &at)) << k;
      EXPECT_EQ(at.frame, static_cast<int32_t>(k));
      EXPECT_NEAR(at.start_ms, k * ms, 0.01);
      ASSERT_TRUE(h.read_header(&s, &crc));
      EXPECT_EQ(s.get_bits(8), k);
    }
    // Past the last frame: nothing more to read.
    StreamIndex::Location end;
    ASSERT_TRUE(index.locate(&s, 41 * ms, &end));
    EXPECT_EQ(end.frame, 40);
    EXPECT_FALSE(h.read_header(&s, &crc));
  }
}

// Open walks a bounded number of bytes: a longer stream's length is estimated from
// them, and repositioning beyond them still lands on the right frame.
TEST(FrameReposition, ALongStreamIsEstimatedAndStillFound) {
  FrameSpec f;
  Bytes stream;
  for (unsigned i = 0; i < 200; ++i) {
    FrameSpec g = f;
    g.bitrate = i % 2 ? 8 : 10;  // 128 and 192 kbit/s alternating
    Bytes frame = Frame(g);
    frame[4] = static_cast<uint8_t>(i);
    Append(stream, frame);
  }
  Ibitstream s(WriteTemp("long.mp2", stream).c_str());
  Header h;
  Crc16* crc = nullptr;
  ASSERT_TRUE(h.read_header(&s, &crc));
  StreamIndex index;
  index.build(&s, h, 20 * 500);
  const double ms = h.ms_per_frame();
  EXPECT_FALSE(index.exact());
  EXPECT_NEAR(index.length_ms(), 200 * ms, 200 * ms / 50);  // within 2 %
  EXPECT_TRUE(index.variable_rate());
  for (uint32_t k : {150u, 30u, 199u}) {
    StreamIndex::Location at;
    ASSERT_TRUE(index.locate(&s, k * ms + ms / 2, &at)) << k;
    EXPECT_EQ(at.frame, static_cast<int32_t>(k));
    ASSERT_TRUE(h.read_header(&s, &crc));
    EXPECT_EQ(s.get_bits(8), k);
  }
}

// A memory stream through the caller's callbacks.
struct MemoryStream {
  Bytes data;
  size_t at = 0;
  bool seekable = true;
};
MemoryStream g_memory;

TEST(FrameCallbacks, ReadsThroughTheCallersStream) {
  FrameSpec f;
  g_memory = MemoryStream{NumberedStream(f, 6, false), 0, true};
  g_memory.data.insert(g_memory.data.begin(), {1, 2, 3});
  sonidec::StreamCallbacks cb;
  cb.open = [](uint32_t, bool* not_seekable, uint32_t* handle) {
    *not_seekable = !g_memory.seekable;
    *handle = 7;
  };
  cb.close = [](uint32_t, uint32_t) {};
  cb.rewind = [](uint32_t, uint32_t, bool* ok) {
    g_memory.at = 0;
    *ok = true;
  };
  cb.read = [](uint32_t, uint32_t, void* buffer, uint32_t count, uint32_t* got, bool* ok) {
    size_t n = std::min<size_t>(count, g_memory.data.size() - g_memory.at);
    std::memcpy(buffer, g_memory.data.data() + g_memory.at, n);
    g_memory.at += n;
    *got = static_cast<uint32_t>(n);
    *ok = true;
  };
  cb.seek = [](uint32_t, uint32_t, int32_t offset, int32_t origin, uint32_t* position) {
    long to = (origin == 0 ? 0 : static_cast<long>(g_memory.at)) + offset;
    if (to < 0 || to > static_cast<long>(g_memory.data.size())) {
      *position = origin == 0 ? 0xFFFFFFFFu : 0;
      return;
    }
    g_memory.at = static_cast<size_t>(to);
    *position = static_cast<uint32_t>(to);
  };
  cb.size = [](uint32_t, uint32_t, uint32_t* size) {
    *size = static_cast<uint32_t>(g_memory.data.size());
  };
  for (bool seekable : {true, false}) {
    g_memory.seekable = seekable;
    g_memory.at = 0;
    Ibitstream s(cb);
    Header h;
    Crc16* crc = nullptr;
    unsigned frames = 0;
    while (h.read_header(&s, &crc)) EXPECT_EQ(s.get_bits(8), frames++);
    EXPECT_EQ(frames, 6u);
    EXPECT_EQ(s.data_start(), 3u);
    sonidec::set_last_error(0);
    StreamIndex index;
    StreamIndex::Location at;
    EXPECT_EQ(index.locate(&s, 0, &at), seekable);
    if (!seekable) {
      EXPECT_EQ(sonidec::last_error(), 4);
    }
  }
  cb.open = [](uint32_t, bool*, uint32_t* handle) { *handle = 0; };
  EXPECT_THROW(Ibitstream{cb}, sonidec::TMPEGError);
}

}  // namespace
