#pragma once

#include <filesystem>

#include <QString>

#include "common/result.h"

// Opening things in other programs: a folder in the file manager, the download page in
// the browser.
namespace easelry::shell::desktop {

// Windows starts the explorer by its absolute path in the Windows folder (never a bare
// program name that the search path could resolve elsewhere); other systems hand the
// folder to the desktop's handler of local folders.
Status open_folder(const std::filesystem::path& folder);

// Opens `url` only when it is an absolute https address with a host; anything else is
// refused with an error (the caller logs it) and never reaches the desktop.
Status open_download_page(const QString& url);

}  // namespace easelry::shell::desktop
