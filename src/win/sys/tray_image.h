#pragma once
#include <cstdint>
#include <vector>

#include "sys/unique_handle.h"

namespace kestal::win {

// The tray icon's image: the program's icon group 1 at the small-icon size, or the drawn
// stand-by when the program file has no such icon. Never fails.
UniqueIcon tray_image();

// The same image at the large-icon size, for notices, which Windows shows larger than the icon.
UniqueIcon notice_image();

// The program's icon group 1 at n x n pixels, or the drawn stand-by when the program file has
// no such icon. Never fails.
UniqueIcon program_image(int n);

// An icon made from n x n RGBA pixels, rows from the top; empty only if the system refuses.
UniqueIcon icon_from_rgba(int n, const std::vector<std::uint8_t>& rgba);

// The small-icon size the tray image is made for (16 when the system reports nonsense).
int small_icon_size();
// The large-icon size the notice image is made for (32 when the system reports nonsense).
int large_icon_size();

}  // namespace kestal::win
