#include "ticker_x11_surface.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>

struct TickerX11Surface::Connection {
  xcb_connection_t* c;
};

namespace {

constexpr int kMaxPixmapWidth = 32767;

// The visual of a depth-24 or depth-32 true-colour window whose pixels are
// 0x??RRGGBB in 32 bits of the host's byte order, as Format_RGB32 holds them.
bool HoldsRgb32(xcb_connection_t* c, xcb_window_t window, uint8_t* depthOut) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const bool lsbHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != lsbHost) return false;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  bool ok = attributes != nullptr && geometry != nullptr &&
            (geometry->depth == 24 || geometry->depth == 32);
  if (ok) {
    ok = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
      if (formats.data->depth == geometry->depth)
        ok = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
  }
  bool visualOk = false;
  if (ok) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem && !visualOk;
         xcb_screen_next(&screens))
      for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
           xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
          if (visuals.data->visual_id == attributes->visual)
            visualOk = visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                       visuals.data->blue_mask == 0xff;
  }
  if (visualOk) *depthOut = geometry->depth;
  std::free(attributes);
  std::free(geometry);
  return visualOk;
}

}  // namespace

std::unique_ptr<TickerX11Surface> TickerX11Surface::Make(uintptr_t window, QSize size) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || window == 0 || size.isEmpty())
    return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr || xcb_connection_has_error(c)) return nullptr;
  const auto id = static_cast<xcb_window_t>(window);
  uint8_t depth = 0;
  if (!HoldsRgb32(c, id, &depth)) return nullptr;
  const xcb_gcontext_t gc = xcb_generate_id(c);
  // Black with a full alpha byte where the window has one; no exposure
  // events, as the source is always a pixmap that the server holds whole.
  const uint32_t values[] = {depth == 32 ? 0xff000000u : 0u, 0};
  xcb_create_gc(c, gc, id, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  return std::unique_ptr<TickerX11Surface>(
      new TickerX11Surface(new Connection{c}, id, gc, depth, size));
}

TickerX11Surface::TickerX11Surface(Connection* x, uint32_t window, uint32_t gc, uint8_t depth,
                                   QSize size)
    : x_(x), window_(window), gc_(gc), depth_(depth), size_(size) {}

TickerX11Surface::~TickerX11Surface() {
  FreeText();
  xcb_free_gc(x_->c, gc_);
  xcb_flush(x_->c);
  delete x_;
}

void TickerX11Surface::FreeText() {
  if (text_ != 0) xcb_free_pixmap(x_->c, text_);
  text_ = 0;
  textWidth_ = 0;
}

void TickerX11Surface::PutImage(uint32_t drawable, const QImage& image, int x, int y) {
  // Rows in pieces that each fit in one request.
  const uint32_t maxBytes = xcb_get_maximum_request_length(x_->c) * 4u;
  const auto rowBytes = static_cast<uint32_t>(image.bytesPerLine());
  const int rowsPerRequest =
      std::max(1, static_cast<int>((maxBytes - 64) / std::max<uint32_t>(rowBytes, 1)));
  for (int row = 0; row < image.height(); row += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, image.height() - row);
    xcb_put_image(x_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc_,
                  static_cast<uint16_t>(image.width()), static_cast<uint16_t>(rows),
                  static_cast<int16_t>(x), static_cast<int16_t>(y + row), 0, depth_,
                  rowBytes * static_cast<uint32_t>(rows), image.constScanLine(row));
  }
}

bool TickerX11Surface::SetText(const QImage& text) {
  FreeText();
  if (text.isNull()) return true;
  margin_ = size_.width() + 2;
  const int width = text.width() + 2 * margin_;
  if (width > kMaxPixmapWidth) return false;
  text_ = xcb_generate_id(x_->c);
  textWidth_ = text.width();
  const auto h = static_cast<uint16_t>(size_.height());
  xcb_create_pixmap(x_->c, depth_, text_, window_, static_cast<uint16_t>(width), h);
  const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(width), h};
  xcb_poly_fill_rectangle(x_->c, text_, gc_, 1, &all);
  const QImage rows = text.convertToFormat(QImage::Format_RGB32)
                          .copy(0, 0, text.width(), std::min(text.height(), size_.height()));
  PutImage(text_, rows, margin_, 0);
  xcb_flush(x_->c);
  return true;
}

void TickerX11Surface::ShowText(int x) {
  const auto w = static_cast<uint16_t>(size_.width()), h = static_cast<uint16_t>(size_.height());
  if (text_ == 0 || x >= size_.width() || x + textWidth_ <= 0) {
    const xcb_rectangle_t all{0, 0, w, h};
    xcb_poly_fill_rectangle(x_->c, window_, gc_, 1, &all);
  } else {
    xcb_copy_area(x_->c, text_, window_, gc_, static_cast<int16_t>(margin_ - x), 0, 0, 0, w, h);
  }
  xcb_flush(x_->c);
}

void TickerX11Surface::ShowFrame(const QImage& frame) {
  PutImage(window_, frame.convertToFormat(QImage::Format_RGB32), 0, 0);
  xcb_flush(x_->c);
}
