// The width an icon was drawn at, read back from its bitmaps; 0 for no icon.
#pragma once

#include <windows.h>

namespace kestal::test {

inline int icon_width(HICON icon) {
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  const int width = ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap) ? bitmap.bmWidth : 0;
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return width;
}

}  // namespace kestal::test
