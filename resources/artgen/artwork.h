// The artwork of the resource library, drawn with QPainter: the skin bitmap
// 2500, the songs list's type strip 2501, the program icon 500 and the type
// icons 501-507. The build's generator (artgen.cpp) writes them into the
// resource library at ratio 1; the player draws the skin again for the
// device pixel ratio of its screen, so that lines, text and glyphs stay sharp
// at any scale.
//
// Any thread, with a QGuiApplication (fonts); the drawing takes some tens of
// milliseconds.
#ifndef RESOURCES_ARTWORK_H
#define RESOURCES_ARTWORK_H

#include <QImage>

// The skin for a device pixel ratio: skin_layout's kSkinWidth x kSkinHeight
// logical pixels, with that ratio set. Each logical rectangle of the layout
// covers skin_layout::DeviceRect of it, so that at ratio 2 every control's
// image is exactly twice its size.
QImage DrawSkin(qreal ratio);

// The songs list's seven 16-pixel type images on magenta.
QImage DrawListStrip();
// The program icon, drawn on its own at each size.
QImage DrawProgramIcon(int size);
// The type icon of a song type (0-6) at size pixels.
QImage DrawTypeIcon(int type, int size);

#endif  // RESOURCES_ARTWORK_H
