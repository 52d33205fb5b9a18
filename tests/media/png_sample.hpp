#pragma once

// Real pictures of one colour, encoded by Qt, for the decoder and the
// loader.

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

}  // namespace media_test
