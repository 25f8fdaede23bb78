#include "textfile.h"

#include "files.h"

namespace platform {

TextFile::~TextFile() {
  Close();
}

bool TextFile::Open(const char* path) {
  Close();
  std::FILE* file = OpenRegularFileStream(path);
  if (file == nullptr) return false;
  file_ = file;
  ended_ = false;
  return true;
}

void TextFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  ended_ = true;
}

int TextFile::NextChar() {
  if (file_ == nullptr || ended_) return -1;
  int c = std::getc(file_);
  if (c == EOF || c == 0x1A) {
    ended_ = true;
    return -1;
  }
  if (c == '\r') {
    const int next = std::getc(file_);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file_);
  }
  return c;
}

bool TextFile::ReadLine(std::string& piece, std::size_t maxChars) {
  piece.clear();
  if (maxChars == 0) maxChars = 1;
  while (piece.size() < maxChars) {
    const int c = NextChar();
    if (c < 0) break;
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

}  // namespace platform
