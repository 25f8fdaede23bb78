// Multimedia file I/O for writing RIFF files: the Windows mmio calls over
// buffered POSIX I/O. A file is written through one I/O buffer; chunks are
// opened with mmioCreateChunk and closed with mmioAscend, which writes their
// size. The buffer can also be filled directly (mmioGetInfo, mmioAdvance,
// mmioSetInfo). Every failure is reported, a full disk included.
//
// Calls block for file I/O only. One file is used by one thread at a time.
#ifndef PLATFORM_MMIO_H
#define PLATFORM_MMIO_H

#include <cstdint>

namespace platform {

using FOURCC = uint32_t;
using MMRESULT = uint32_t;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Results (0 is success).
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;  // the folder or file does not exist
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;   // no memory for the I/O buffer
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;    // the file cannot be opened or created
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = 260;   // closing the file failed
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = 262;   // a write failed (disk full, too large)
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;    // a chunk record that does not fit the file
inline constexpr MMRESULT MMIOERR_UNBUFFERED = 266;    // direct access without MMIO_ALLOCBUF
inline constexpr MMRESULT MMIOERR_ACCESSDENIED = 268;  // no permission
inline constexpr MMRESULT MMIOERR_INVALIDFILE = 272;   // bad handle, record or flag

// mmioOpenA flags. Only writing is supported.
inline constexpr uint32_t MMIO_WRITE = 0x00000001;     // open for writing; mmioAdvance: write out
inline constexpr uint32_t MMIO_CREATE = 0x00001000;    // create, or truncate an existing file
inline constexpr uint32_t MMIO_ALLOCBUF = 0x00010000;  // allow direct access to the I/O buffer

// MMIOINFO::dwFlags and MMCKINFO::dwFlags.
inline constexpr uint32_t MMIO_DIRTY = 0x10000000;  // buffer: holds bytes not yet written;
                                                    // chunk: its size must be written
// mmioCreateChunk flags.
inline constexpr uint32_t MMIO_CREATERIFF = 0x0020;  // a "RIFF" chunk with form type fccType
inline constexpr uint32_t MMIO_CREATELIST = 0x0040;  // a "LIST" chunk with list type fccType

inline constexpr uint32_t kMmioDefaultBuffer = 8192;  // I/O buffer size in bytes

struct MmioFile;  // mmio.cpp
using HMMIO = MmioFile*;

// The I/O-buffer information record, for direct access to the buffer.
struct MMIOINFO {
  uint32_t dwFlags = 0;         // MMIO_DIRTY after writing into the buffer directly
  MMRESULT wErrorRet = 0;       // mmioOpenA: why it failed
  int32_t cchBuffer = 0;        // mmioOpenA: buffer size wanted (0: default); else its size
  char* pchBuffer = nullptr;    // start of the buffer
  char* pchNext = nullptr;      // next byte to write
  char* pchEndRead = nullptr;   // end of the valid bytes (equals pchNext when writing)
  char* pchEndWrite = nullptr;  // end of the buffer: advance before writing here
  int64_t lBufOffset = 0;       // file offset of pchBuffer
  int64_t lDiskOffset = 0;      // file offset up to which everything has been written
  HMMIO hmmio = nullptr;        // the file
};

// A chunk record.
struct MMCKINFO {
  FOURCC ckid = 0;            // chunk id ("RIFF"/"LIST" set by mmioCreateChunk)
  uint32_t cksize = 0;        // data size, without the 8-byte header and the pad byte
  FOURCC fccType = 0;         // form or list type of RIFF and LIST chunks
  uint32_t dwDataOffset = 0;  // file offset of the chunk's data
  uint32_t dwFlags = 0;       // MMIO_DIRTY: mmioAscend writes the size
};

// Opens file_name for writing (MMIO_WRITE is required); with MMIO_CREATE it is
// created or truncated. info may be null; its cchBuffer chooses the buffer size.
// Returns null on failure, with the reason in info->wErrorRet when info is given.
HMMIO mmioOpenA(const char* file_name, MMIOINFO* info, uint32_t flags);

// Writes count bytes at the current position. Returns count, or -1 on failure.
int32_t mmioWrite(HMMIO h, const char* data, int32_t count);

// Writes a chunk header at the current position (ckid, cksize, and fccType for
// MMIO_CREATERIFF/MMIO_CREATELIST) and enters the chunk: dwDataOffset is set,
// MMIO_DIRTY marks the size for mmioAscend. Returns 0 or an MMIOERR_ value.
MMRESULT mmioCreateChunk(HMMIO h, MMCKINFO* ck, uint32_t flags);

// Leaves a chunk: writes its size when it changed, adds a pad byte when the
// size is odd, and moves to the end of the chunk. Returns 0 or an MMIOERR_ value
// (MMIOERR_CANNOTWRITE also for a chunk grown beyond 4 GiB).
MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, uint32_t flags);

// Copies the buffer state into info for direct access. Until mmioSetInfo no other
// call but mmioAdvance may be made on the file. MMIOERR_UNBUFFERED without
// MMIO_ALLOCBUF.
MMRESULT mmioGetInfo(HMMIO h, MMIOINFO* info, uint32_t flags);

// With MMIO_WRITE: takes info->pchNext as the position, writes the buffer
// out and empties it, and updates info for the next bytes. MMIO_DIRTY is cleared.
// Returns 0 or MMIOERR_CANNOTWRITE.
MMRESULT mmioAdvance(HMMIO h, MMIOINFO* info, uint32_t flags);

// Ends direct access: takes info->pchNext as the position. Returns 0, or
// MMIOERR_INVALIDFILE when pchNext lies outside the buffer.
MMRESULT mmioSetInfo(HMMIO h, const MMIOINFO* info, uint32_t flags);

// Writes what is buffered and closes the file; the handle is released even on
// failure. Returns 0, MMIOERR_CANNOTWRITE or MMIOERR_CANNOTCLOSE.
MMRESULT mmioClose(HMMIO h, uint32_t flags);

}  // namespace platform

#endif  // PLATFORM_MMIO_H
