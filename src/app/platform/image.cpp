#include "app/platform/image.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QString>

namespace app::platform {

ImageRef load_image(const std::string& path, std::optional<CapInsets> caps) {
  const QString qpath = QString::fromUtf8(path.data(), qsizetype(path.size()));
  if (qpath.toUtf8() != QByteArray(path.data(), qsizetype(path.size()))) return nullptr;
  QImageReader reader(qpath);
  QImage pixels = reader.read();
  if (pixels.isNull()) return nullptr;
  auto image = std::make_shared<Image>();
  image->pixels = std::move(pixels);
  image->caps = caps;
  return image;
}

ImageRef image_from_data(const QByteArray& bytes) {
  // The limit is the process's: it also bounds the frames a movie decodes
  // later from the same bytes.
  QImageReader::setAllocationLimit(kImageAllocationLimitMegabytes);
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
  QImage pixels = reader.read();
  if (pixels.isNull()) return nullptr;
  auto image = std::make_shared<Image>();
  image->pixels = std::move(pixels);
  if (animated && reader.canRead()) image->frames = std::make_shared<const QByteArray>(bytes);
  return image;
}

}  // namespace app::platform
