// An image kept in the resource library as its pixels, so that reading it
// needs no decoding: the 8 bytes "ZOLVRAW1", then width, height, bytes per
// line and QImage::Format as little-endian 32-bit words, then height lines of
// pixels. The skin is kept this way: it is read at every start, and a PNG of
// it costs an inflate and a row filter per line.
//
// Any thread.
#ifndef RESOURCES_RAW_IMAGE_H
#define RESOURCES_RAW_IMAGE_H

#include <QByteArray>
#include <QImage>

// The bytes of image in the form above (an image of any format Qt can hold).
QByteArray RawImageBytes(const QImage& image);

// Whether data begins as an image in the form above does.
bool IsRawImage(const uchar* data, qsizetype size);

// The image that data holds, sharing data's memory (which must stay valid
// and unchanged while the image or its copies live); a null image when data
// is not a whole image in the form above.
QImage RawImageView(const uchar* data, qsizetype size);

#endif  // RESOURCES_RAW_IMAGE_H
