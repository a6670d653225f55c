#pragma once

#include <filesystem>
#include <functional>
#include <vector>

class QMimeData;
class QObject;
class QWindow;

// Files and folders dropped on the main window from the file manager.
namespace easelry::shell {

using DropHandler = std::function<void(std::vector<std::filesystem::path> paths)>;

// The local paths among the dropped items, in the order given; anything that is not
// a local file (a web address, text) is left out.
std::vector<std::filesystem::path> dropped_local_paths(const QMimeData& data);

// Accepts drags that carry local files and hands each drop's paths to `on_drop`
// through the event loop, never from inside the drop itself. Returns the filter
// (owned by the window).
QObject* install_file_drops(QWindow& window, DropHandler on_drop);

}  // namespace easelry::shell
