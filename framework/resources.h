// Pictures the program draws for itself (bitmaps, icons), registered by number at start and
// fetched by the number a template or a dialog names.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <functional>

namespace fw {

void RegisterBitmap(int id, std::function<QPixmap()> make);
void RegisterIcon(int id, std::function<QIcon()> make);
// The picture, made on first use; an empty one when none is registered.
QPixmap Bitmap(int id);
QIcon Icon(int id);

} // namespace fw
