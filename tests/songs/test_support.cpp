#include "test_support.h"

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace songs_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orfeola-songs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders made read-only by a test must be writable again to be removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScriptedMessageBoxes::ScriptedMessageBoxes(platform::MsgBoxAnswer answer) {
  previous_ = platform::SetMessageBoxHandler([this, answer](const platform::MsgBoxRequest& r) {
    requests_.push_back(r);
    return answer;
  });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  platform::SetMessageBoxHandler(previous_);
}

QPixmap MakeTypeIconStrip() {
  QImage strip(7 * 16, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  for (int i = 0; i < 7; ++i) {
    const QColor colour = QColor::fromHsv(i * 50, 255, 200);
    for (int y = 2; y < 14; ++y) {
      for (int x = 2; x < 14; ++x) strip.setPixelColor(i * 16 + x, y, colour);
    }
  }
  return QPixmap::fromImage(strip);
}

}  // namespace songs_test
