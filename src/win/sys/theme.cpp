/*
 * Reads the current user's light-theme setting from the registry and leaves the choice of colour
 * to theme_ground_colour_from.
 */
#include "sys/theme.h"

#include <windows.h>

#include "look/theme.h"

namespace kestal::win {

Rgba theme_ground_colour() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  // A missing value, or one that is no DWORD, is passed on as nullopt, distinct from a stored 0.
  if (status != ERROR_SUCCESS) return theme_ground_colour_from(std::nullopt);
  return theme_ground_colour_from(static_cast<std::uint32_t>(value));
}

}  // namespace kestal::win
