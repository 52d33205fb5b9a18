#pragma once

// Real pictures encoded by Qt, for the decoder and the loader: pictures of
// one colour in any format Qt writes, and a JPEG that carries an
// orientation tag.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace media_test {

// Empty when Qt has no writer for `format`.
inline QByteArray picture_of(int width, int height, const char* format, QColor color = QColor(40, 160, 90)) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return {};
  return bytes;
}

inline QByteArray png_of(int width, int height, QColor color = QColor(40, 160, 90)) {
  return picture_of(width, height, "PNG", color);
}

// A JPEG stored `width` × `height` whose Exif orientation tag (1 to 8) tells
// a viewer how to turn it; 6 stands it upright by a quarter turn clockwise,
// so it is seen `height` wide. The Exif block is written byte by byte
// after the start marker.
inline QByteArray jpeg_oriented(int width, int height, int orientation) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  // "Exif\0\0", a big-endian TIFF header, one IFD with one entry: the
  // orientation (tag 0x0112, SHORT, count 1), and no next IFD.
  const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                          QByteArray("\x01\x12\0\x03\0\0\0\x01", 8) + QByteArray(1, '\0') +
                          QByteArray(1, char(orientation)) + QByteArray(2, '\0') + QByteArray(4, '\0');
  const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
  const int length = int(exif.size()) + 2;
  const QByteArray segment =
      QByteArray("\xFF\xE1", 2) + QByteArray(1, char(length >> 8)) + QByteArray(1, char(length & 0xFF)) + exif;
  return jpeg.left(2) + segment + jpeg.mid(2);
}

}  // namespace media_test
