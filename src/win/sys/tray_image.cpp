#include "sys/tray_image.h"

#include <windows.h>

#include <cstring>

#include "ground/internal_error.h"
#include "look/standby_icon.h"

namespace kestal::win {

int small_icon_size() {
  const int n = ::GetSystemMetrics(SM_CXSMICON);
  return n < 1 ? 16 : n;
}

UniqueIcon icon_from_rgba(int n, const std::vector<std::uint8_t>& rgba) {
  // Four bytes per pixel: n = 16 needs exactly 1024. The copy loop relies on this to stay within
  // the bitmap.
  if (n < 1 || rgba.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4) return UniqueIcon();
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = n;
  header.bV5Height = -n;  // rows from the top, as the pixels come
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  UniqueGdiObject colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                            nullptr, 0));
  ::ReleaseDC(nullptr, screen);
  if (!colour || !bits) return UniqueIcon();
  auto* out = static_cast<std::uint8_t*>(bits);
  // RGBA becomes BGRA, the order the masks give in little-endian memory: red's 0x00ff0000 is the
  // third byte.
  for (std::size_t k = 0; k < rgba.size(); k += 4) {
    out[k + 0] = rgba[k + 2];
    out[k + 1] = rgba[k + 1];
    out[k + 2] = rgba[k + 0];
    out[k + 3] = rgba[k + 3];
  }
  UniqueGdiObject mask(::CreateBitmap(n, n, 1, 1, nullptr));
  if (!mask) return UniqueIcon();
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = static_cast<HBITMAP>(colour.get());
  info.hbmMask = static_cast<HBITMAP>(mask.get());
  // The system copies both bitmaps into the icon, so colour and mask can be freed on return.
  return UniqueIcon(::CreateIconIndirect(&info));
}

int large_icon_size() {
  const int n = ::GetSystemMetrics(SM_CXICON);
  return n < 1 ? 32 : n;
}

// The program's icon group 1 at n x n pixels, or the drawn stand-by.
UniqueIcon program_image(int n) {
  // Loaded without LR_SHARED, the icon belongs to this code and UniqueIcon may destroy it.
  UniqueIcon loaded(static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, n, n, LR_DEFAULTCOLOR)));
  if (loaded) return loaded;
  UniqueIcon drawn = icon_from_rgba(n, draw_standby_icon(n));
  check_invariant(static_cast<bool>(drawn), "the drawn tray image could not be made into an icon");
  return drawn;
}

UniqueIcon tray_image() { return program_image(small_icon_size()); }

UniqueIcon notice_image() { return program_image(large_icon_size()); }

}  // namespace kestal::win
