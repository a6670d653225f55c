#pragma once

// Whether the program runs as a packaged (Store) app, which leaves updates to the Store.
namespace easelry::platform {

// Windows: the process has a package identity. Elsewhere: never.
bool is_packaged_app();

}  // namespace easelry::platform
