#pragma once

// Picture headers built byte by byte, for the header reader and the loader's
// refusals: nothing here comes from a real file.

#include <cstdint>
#include <string>
#include <vector>

namespace media_test {

inline void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}
inline void put_le16(std::string& out, std::uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

// A PNG chunk with its CRC.
inline std::string png_chunk(const char* type, const std::string& data) {
  std::string body = std::string(type) + data;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : body) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  std::string out;
  put_be32(out, std::uint32_t(data.size()));
  out += body;
  put_be32(out, crc ^ 0xFFFFFFFFu);
  return out;
}

// A PNG that claims width × height RGBA pixels and holds almost no data: a
// decompression bomb when large.
inline std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", std::string(16, '\0')) +
         png_chunk("IEND", "");
}

// A GIF header with a logical screen and the given frames (left, top,
// width, height), each with one empty data sub-block.
struct GifFrame {
  std::uint32_t left, top, width, height;
};
inline std::string gif_with(std::uint32_t width, std::uint32_t height, const std::vector<GifFrame>& frames) {
  std::string out = "GIF89a";
  put_le16(out, width);
  put_le16(out, height);
  out += std::string("\x80\x00\x00", 3);  // a global table of 2 colours
  out += std::string(6, '\0');
  for (const GifFrame& f : frames) {
    out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // graphic control: 100 ms
    out += '\x2C';
    put_le16(out, f.left);
    put_le16(out, f.top);
    put_le16(out, f.width);
    put_le16(out, f.height);
    out += '\0';
    out += std::string("\x02\x02\x44\x01\x00", 5);  // code size 2, one sub-block, terminator
  }
  return out + '\x3B';
}

}  // namespace media_test
