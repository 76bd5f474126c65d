#include "app/folder_picture.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace app {

namespace {

// The 16 standard colours, in their usual order.
const std::vector<uint32_t> kPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// One character per pixel: "." light grey (the transparent background),
// "#" black outline, "Y" yellow, "W" white highlight, "o" olive shade.
constexpr std::array<std::string_view, 16> kRows = {
    "................", "................", "................", "..####..........",
    ".#WWWW#.........", ".#WYYYW#######..", ".#WYYYYYYYYYY#..", ".#WYY##########.",
    ".#WY#YYYYYYYYYY#", ".#W#YYYYYYYYYo#.", ".#Y#YYYYYYYYYo#.", ".##YYYYYYYYYo#..",
    ".##oooooooooo#..", ".############...", "................", "................",
};

uint8_t ColourOf(char c) {
  switch (c) {
    case '#':
      return 0;
    case 'o':
      return 3;
    case 'Y':
      return 11;
    case 'W':
      return 15;
    default:
      return 7;
  }
}

}  // namespace

ui::Picture FolderPicture() {
  std::vector<uint8_t> indices;
  indices.reserve(16 * 16);
  for (const std::string_view row : kRows) {
    for (const char c : row) indices.push_back(ColourOf(c));
  }
  return ui::Picture::FromPalette(16, 16, kPalette, indices);
}

}  // namespace app
