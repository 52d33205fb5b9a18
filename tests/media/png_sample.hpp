#pragma once

// A real PNG picture of one colour, encoded by Qt, for the decoder and the
// loader.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace media_test {

inline QByteArray png_of(int width, int height, QColor color = QColor(40, 160, 90)) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace media_test
