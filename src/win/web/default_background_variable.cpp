#include "web/default_background_variable.h"

#include <windows.h>

#include "sys/wide_text.h"
#include "web/default_background.h"

namespace kestal::win {

void set_default_background_variable(Rgba colour) {
  // Should it not take, the colour still comes with each web view, only a moment later.
  ::SetEnvironmentVariableW(to_wide(default_background_variable).c_str(),
                            to_wide(default_background_value(colour)).c_str());
}

}  // namespace kestal::win
