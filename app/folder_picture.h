// The picture of the browse button: an opened yellow folder.
#pragma once

#include "ui/picture.h"

namespace app {

// 16 x 16 pixels in the 16 standard colours. The background is light grey,
// the colour of the bottom-left pixel, which the button shows transparent.
ui::Picture FolderPicture();

}  // namespace app
