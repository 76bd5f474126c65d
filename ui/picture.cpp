// Pictures given pixel by pixel.
#include "ui/picture.h"

#include <stdexcept>

namespace ui {

Picture Picture::FromPalette(int width, int height, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& indices) {
  // The sign tests come first, since a negative size would turn into a huge size_t. Widening
  // before the multiplication keeps the product out of int range limits.
  if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * height)
    throw std::invalid_argument("picture: index count does not match its size");
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.reserve(indices.size());
  for (uint8_t index : indices) {
    // A palette of 4 entries takes indices 0 to 3.
    if (index >= palette.size()) throw std::invalid_argument("picture: index outside the palette");
    picture.pixels.push_back(palette[index]);
  }
  return picture;
}

Picture WithBottomLeftTransparent(Picture picture) {
  if (!picture.Valid()) return picture;
  // A copy, because the loop also clears this very pixel. Alpha counts in the comparison.
  const uint32_t key = picture.At(0, picture.height - 1);
  for (uint32_t& pixel : picture.pixels)
    if (pixel == key) pixel = 0;
  return picture;
}

}  // namespace ui
