// A small picture given pixel by pixel, as a button glyph is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

struct Picture {
  int width = 0;
  int height = 0;
  // 0xAARRGGBB, row by row from the top, width * height entries.
  std::vector<uint32_t> pixels;

  // Palette picture: each index selects an entry of `palette` (0xAARRGGBB);
  // indices outside the palette are an error (std::invalid_argument).
  static Picture FromPalette(int width, int height, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& indices);

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Valid() const {
    return width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * height;
  }
};

// The picture as a glyph shows it: every pixel of the bottom-left pixel's
// colour becomes fully transparent (0x00000000). An invalid picture is
// returned unchanged.
Picture WithBottomLeftTransparent(Picture picture);

// The picture drawn `width` by `height` pixels, each new pixel the colour of
// the one it falls on (no blending, so a transparent pixel stays wholly
// transparent and the glyph's edges stay sharp). An invalid picture or size
// gives an invalid picture.
Picture ScaledTo(const Picture& picture, int width, int height);

}  // namespace ui
