#include "app/platform/image.hpp"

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

}  // namespace app::platform
