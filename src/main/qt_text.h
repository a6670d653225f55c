#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

// Text between the core (UTF-8 and filesystem paths, as common/utf8.h reads them) and
// Qt's strings. Plain functions of their arguments: the image providers call them on
// their pool threads.
namespace easelry::shell {

QString qtext(std::string_view text);
std::string utf8(const QString& text);

// A path as the window shows it, and the path such a text names.
QString path_qtext(const std::filesystem::path& path);
std::filesystem::path qtext_path(const QString& text);

// A path as bytes that name it exactly (its own bytes; UTF-8 on Windows), for an
// image source that must lead back to the same file, and the path of such bytes.
QByteArray path_bytes(const std::filesystem::path& path);
std::filesystem::path bytes_path(const QByteArray& bytes);

// The first character in its full upper-case form, the rest unchanged.
QString capitalize_first(const QString& text);

}  // namespace easelry::shell
