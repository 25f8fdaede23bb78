// liborfeola_tags.so: the TagLib reader behind ReadSongTags, loaded at the
// first song whose tags are asked for (song_tags.cpp), so that a start of the
// player neither loads nor relocates TagLib. It exports only its entry.
#include "song_tags_module.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

struct Picture {
  TagLib::ByteVector data;
  QString mimeType;
};

QString Text(const TagLib::String& text) {
  return QString::fromStdString(text.to8Bit(true)).trimmed();
}

// The best picture of a list: the front cover, else the first.
template <typename List, typename TypeOf>
const typename List::ConstIterator::value_type* FrontOf(const List& pictures, TypeOf type) {
  const typename List::ConstIterator::value_type* first = nullptr;
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    if (type(*it)) return &*it;
    if (first == nullptr) first = &*it;
  }
  return first;
}

Picture FromXiph(TagLib::Ogg::XiphComment* comment) {
  if (comment == nullptr) return {};
  const auto pictures = comment->pictureList();
  const auto* best = FrontOf(pictures, [](TagLib::FLAC::Picture* p) {
    return p->type() == TagLib::FLAC::Picture::FrontCover;
  });
  if (best == nullptr) return {};
  return {(*best)->data(), Text((*best)->mimeType())};
}

Picture FromId3v2(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return {};
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  const auto* best = FrontOf(frames, [](TagLib::ID3v2::Frame* f) {
    auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
    return picture != nullptr && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover;
  });
  auto* picture =
      best != nullptr ? dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(*best) : nullptr;
  if (picture == nullptr) return {};
  return {picture->picture(), Text(picture->mimeType())};
}

Picture FromMp4(TagLib::MP4::Tag* tag) {
  if (tag == nullptr || !tag->contains("covr")) return {};
  const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
  if (covers.isEmpty()) return {};
  const TagLib::MP4::CoverArt& cover = covers.front();
  return {cover.data(), cover.format() == TagLib::MP4::CoverArt::PNG
                            ? QStringLiteral("image/png")
                            : QStringLiteral("image/jpeg")};
}

// The embedded picture of the formats that carry one.
Picture PictureOf(TagLib::File* file) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) return FromId3v2(mpeg->ID3v2Tag(false));
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    const auto pictures = flac->pictureList();
    const auto* best = FrontOf(pictures, [](TagLib::FLAC::Picture* p) {
      return p->type() == TagLib::FLAC::Picture::FrontCover;
    });
    if (best != nullptr) return {(*best)->data(), Text((*best)->mimeType())};
    return FromXiph(flac->xiphComment(false));
  }
  if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) return FromXiph(vorbis->tag());
  if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) return FromXiph(opus->tag());
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) return FromMp4(mp4->tag());
  return {};
}

// Writes the picture into folder under a name made from its content, unless
// it is there already; the path, or empty when it cannot be written.
QString WriteOnce(const Picture& picture, const QString& folder) {
  if (picture.data.isEmpty()) return {};
  const QByteArray bytes(picture.data.data(), static_cast<qsizetype>(picture.data.size()));
  const QString extension = picture.mimeType.contains("png", Qt::CaseInsensitive) ? "png" : "jpg";
  const QString name =
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) + '.' +
      extension;
  const QString path = QDir(folder).filePath(name);
  if (QFile::exists(path)) return path;
  if (!QDir().mkpath(folder)) return {};
  // Written whole under a temporary name and renamed: a reader never sees
  // half a picture.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return {};
  return path;
}

}  // namespace

void OrfeolaReadSongTags(const QString& path, const QString& artFolder, SongTags& tags) {
  const QByteArray name = QFile::encodeName(path);
  TagLib::FileRef file(name.constData(), false);
  if (file.isNull()) return;
  if (const TagLib::Tag* tag = file.tag()) {
    tags.artist = Text(tag->artist());
    tags.album = Text(tag->album());
    tags.genre = Text(tag->genre());
    tags.trackNumber = static_cast<int>(tag->track());
  }
  tags.artPath = WriteOnce(PictureOf(file.file()), artFolder);
}
