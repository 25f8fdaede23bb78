#include "mmio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace platform {

struct MmioFile {
  int fd = -1;
  bool direct = false;  // MMIO_ALLOCBUF: the buffer may be filled by the caller
  std::unique_ptr<char[]> buffer;
  size_t size = 0;
  char* next = nullptr;  // end of the bytes buffered so far
  int64_t offset = 0;    // file offset of buffer[0]

  int64_t Position() const { return offset + (next - buffer.get()); }

  // Writes the buffered bytes at their offset and empties the buffer.
  bool Flush() {
    const char* p = buffer.get();
    size_t left = static_cast<size_t>(next - p);
    int64_t at = offset;
    while (left > 0) {
      ssize_t n = pwrite(fd, p, left, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      at += n;
      left -= static_cast<size_t>(n);
    }
    offset = at;
    next = buffer.get();
    return true;
  }
  bool SeekTo(int64_t position) {
    if (!Flush()) return false;
    offset = position;
    return true;
  }
  bool Write(const char* data, size_t count) {
    while (count > 0) {
      size_t room = size - static_cast<size_t>(next - buffer.get());
      size_t take = count < room ? count : room;
      std::memcpy(next, data, take);
      next += take;
      data += take;
      count -= take;
      if (next == buffer.get() + size && !Flush()) return false;
    }
    return true;
  }
  bool InBuffer(const char* p) const { return p >= buffer.get() && p <= buffer.get() + size; }
  void Describe(MMIOINFO* info) {
    info->dwFlags = next != buffer.get() ? MMIO_DIRTY : 0;
    info->cchBuffer = static_cast<int32_t>(size);
    info->pchBuffer = buffer.get();
    info->pchNext = next;
    info->pchEndRead = next;
    info->pchEndWrite = buffer.get() + size;
    info->lBufOffset = offset;
    info->lDiskOffset = offset;
    info->hmmio = this;
  }
};

namespace {

void PutLe32(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
}

MMRESULT OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return MMIOERR_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return MMIOERR_ACCESSDENIED;
    default:
      return MMIOERR_CANNOTOPEN;
  }
}

}  // namespace

HMMIO mmioOpenA(const char* file_name, MMIOINFO* info, uint32_t flags) {
  auto fail = [info](MMRESULT r) -> HMMIO {
    if (info) info->wErrorRet = r;
    return nullptr;
  };
  if (!file_name || !(flags & MMIO_WRITE)) return fail(MMIOERR_CANNOTOPEN);
  std::unique_ptr<MmioFile> f(new (std::nothrow) MmioFile);
  if (!f) return fail(MMIOERR_OUTOFMEMORY);
  f->size = info && info->cchBuffer > 0 ? static_cast<size_t>(info->cchBuffer) : kMmioDefaultBuffer;
  f->buffer.reset(new (std::nothrow) char[f->size]);
  if (!f->buffer) return fail(MMIOERR_OUTOFMEMORY);
  f->next = f->buffer.get();
  f->direct = (flags & MMIO_ALLOCBUF) != 0;

  int oflags = O_WRONLY | O_CLOEXEC | ((flags & MMIO_CREATE) ? O_CREAT | O_TRUNC : 0);
  do {
    f->fd = open(file_name, oflags, 0666);
  } while (f->fd < 0 && errno == EINTR);
  if (f->fd < 0) return fail(OpenError(errno));
  if (info) {
    info->wErrorRet = 0;
    info->hmmio = f.get();
  }
  return f.release();
}

int32_t mmioWrite(HMMIO h, const char* data, int32_t count) {
  if (!h || count < 0 || (!data && count > 0)) return -1;
  return h->Write(data, static_cast<size_t>(count)) ? count : -1;
}

MMRESULT mmioCreateChunk(HMMIO h, MMCKINFO* ck, uint32_t flags) {
  if (!h || !ck || (flags & ~(MMIO_CREATERIFF | MMIO_CREATELIST))) return MMIOERR_INVALIDFILE;
  int64_t start = h->Position();
  if (start + 12 > 0xFFFFFFFFll) return MMIOERR_CANNOTSEEK;
  if (flags & MMIO_CREATERIFF) ck->ckid = mmioFOURCC('R', 'I', 'F', 'F');
  if (flags & MMIO_CREATELIST) ck->ckid = mmioFOURCC('L', 'I', 'S', 'T');
  char header[12];
  PutLe32(header, ck->ckid);
  PutLe32(header + 4, ck->cksize);
  PutLe32(header + 8, ck->fccType);
  size_t length = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) ? 12 : 8;
  if (!h->Write(header, length)) return MMIOERR_CANNOTWRITE;
  ck->dwDataOffset = static_cast<uint32_t>(start + 8);
  ck->dwFlags = MMIO_DIRTY;
  return 0;
}

MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, uint32_t /*flags*/) {
  if (!h || !ck || ck->dwDataOffset < 8) return MMIOERR_INVALIDFILE;
  if (ck->dwFlags & MMIO_DIRTY) {
    int64_t size = h->Position() - ck->dwDataOffset;
    if (size < 0) return MMIOERR_CANNOTSEEK;
    // A RIFF size field has 32 bits; a larger chunk cannot be described.
    if (size > 0xFFFFFFFFll - 1 - ck->dwDataOffset) return MMIOERR_CANNOTWRITE;
    if ((size & 1) && !h->Write("", 1)) return MMIOERR_CANNOTWRITE;
    if (static_cast<uint32_t>(size) != ck->cksize) {
      // The size field usually lies before the buffer; writing it needs the
      // buffered bytes out first so that nothing is written twice.
      if (!h->Flush()) return MMIOERR_CANNOTWRITE;
      char field[4];
      PutLe32(field, static_cast<uint32_t>(size));
      ssize_t n;
      do {
        n = pwrite(h->fd, field, 4, ck->dwDataOffset - 4);
      } while (n < 0 && errno == EINTR);
      if (n != 4) return MMIOERR_CANNOTWRITE;
      ck->cksize = static_cast<uint32_t>(size);
    }
    ck->dwFlags &= ~MMIO_DIRTY;
  }
  int64_t end = int64_t{ck->dwDataOffset} + ck->cksize + (ck->cksize & 1);
  if (end != h->Position() && !h->SeekTo(end)) return MMIOERR_CANNOTWRITE;
  return 0;
}

MMRESULT mmioGetInfo(HMMIO h, MMIOINFO* info, uint32_t /*flags*/) {
  if (!h || !info) return MMIOERR_INVALIDFILE;
  if (!h->direct) return MMIOERR_UNBUFFERED;
  h->Describe(info);
  return 0;
}

MMRESULT mmioAdvance(HMMIO h, MMIOINFO* info, uint32_t flags) {
  if (!h || !info || flags != MMIO_WRITE) return MMIOERR_INVALIDFILE;
  if (!h->direct) return MMIOERR_UNBUFFERED;
  if (!h->InBuffer(info->pchNext)) return MMIOERR_INVALIDFILE;
  h->next = info->pchNext;
  if (!h->Flush()) return MMIOERR_CANNOTWRITE;
  h->Describe(info);
  return 0;
}

MMRESULT mmioSetInfo(HMMIO h, const MMIOINFO* info, uint32_t /*flags*/) {
  if (!h || !info) return MMIOERR_INVALIDFILE;
  if (!h->direct) return MMIOERR_UNBUFFERED;
  if (!h->InBuffer(info->pchNext)) return MMIOERR_INVALIDFILE;
  h->next = info->pchNext;
  return 0;
}

MMRESULT mmioClose(HMMIO h, uint32_t /*flags*/) {
  if (!h) return MMIOERR_INVALIDFILE;
  std::unique_ptr<MmioFile> f(h);
  MMRESULT r = f->Flush() ? 0 : MMIOERR_CANNOTWRITE;
  if (close(f->fd) != 0 && r == 0) r = MMIOERR_CANNOTCLOSE;
  return r;
}

}  // namespace platform
