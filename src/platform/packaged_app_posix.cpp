#include "platform/packaged_app.h"

namespace easelry::shell::native {

bool is_packaged_app() { return false; }

}  // namespace easelry::shell::native
