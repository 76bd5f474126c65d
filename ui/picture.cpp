// Pictures given pixel by pixel.
#include "ui/picture.h"

#include <stdexcept>

namespace ui {

Picture Picture::FromPalette(int width, int height, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& indices) {
  // The cast makes the product a size_t, so large sizes do not overflow int. A 4 by 2 picture
  // needs exactly 8 indices.
  if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * height)
    throw std::invalid_argument("picture: index count does not match its size");
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.reserve(indices.size());
  for (uint8_t index : indices) {
    if (index >= palette.size()) throw std::invalid_argument("picture: index outside the palette");
    picture.pixels.push_back(palette[index]);
  }
  return picture;
}

Picture WithBottomLeftTransparent(Picture picture) {
  if (!picture.Valid()) return picture;
  // Copied before the loop, which overwrites the corner pixel too. All 32 bits are compared, so
  // the same colour with another alpha value stays.
  const uint32_t key = picture.At(0, picture.height - 1);
  for (uint32_t& pixel : picture.pixels)
    if (pixel == key) pixel = 0;
  return picture;
}

Picture ScaledTo(const Picture& picture, int width, int height) {
  if (!picture.Valid() || width <= 0 || height <= 0) return Picture{};
  Picture scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.pixels.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // The source pixel under the new one's centre.
    const int from_y = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * picture.height / (2 * height));
    for (int x = 0; x < width; ++x) {
      // Widening 2 columns to 4 reads source columns 0, 0, 1, 1; shrinking 4 to 2 reads 1 and 3.
      // The last x gives less than picture.width, so At stays within the row.
      const int from_x = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * picture.width / (2 * width));
      scaled.pixels.push_back(picture.At(from_x, from_y));
    }
  }
  return scaled;
}

}  // namespace ui
