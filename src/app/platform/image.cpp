#include "app/platform/image.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QString>

namespace app::platform {
namespace {

// Larger files are not pictures of this program.
constexpr qint64 kMaxFileBytes = 64 << 20;

}  // namespace

std::shared_ptr<Image> Image::from_encoded(QByteArray encoded, QSize size, std::optional<CapInsets> caps) {
  auto image = std::make_shared<Image>();
  image->encoded_ = std::move(encoded);
  image->size_ = size;
  image->caps = caps;
  return image;
}

const QImage& Image::pixels() const {
  if (pixels_.isNull() && !encoded_.isEmpty()) {
    QBuffer buffer;
    buffer.setData(encoded_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pixels_ = reader.read();
  }
  return pixels_;
}

void Image::release_pixels() const {
  if (!encoded_.isEmpty()) pixels_ = QImage();
}

ImageRef load_image(const std::string& path, std::optional<CapInsets> caps) {
  const QString qpath = QString::fromUtf8(path.data(), qsizetype(path.size()));
  if (qpath.toUtf8() != QByteArray(path.data(), qsizetype(path.size()))) return nullptr;
  QFile file(qpath);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return nullptr;
  QByteArray encoded = file.readAll();
  // The header says whether this is a picture and how large, without
  // decoding it. The file's suffix names the format to try first: guessing
  // it asks every image format plugin in turn, loading each.
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::ReadOnly);
  QSize size;
  {
    QImageReader named(&buffer, QFileInfo(qpath).suffix().toLower().toLatin1());
    if (named.canRead()) size = named.size();
  }
  if (!size.isValid()) {
    buffer.seek(0);
    QImageReader guessed(&buffer);
    if (!guessed.canRead()) return nullptr;
    size = guessed.size();
  }
  if (!size.isValid() || size.isEmpty()) return nullptr;
  buffer.close();
  return Image::from_encoded(std::move(encoded), size, caps);
}

}  // namespace app::platform
