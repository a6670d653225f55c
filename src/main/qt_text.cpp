/*
 * Converts between Qt strings, UTF-8 std::string text and filesystem paths. Paths go through
 * path_text and path_from_text.
 */
#include "main/qt_text.h"

#include "common/utf8.h"

namespace easelry::shell {

// The explicit length lets a string_view without a terminating nul convert, and embedded nuls are
// kept.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string utf8(const QString& text) { return text.toStdString(); }

QString path_qtext(const std::filesystem::path& path) { return qtext(path_text(path)); }

std::filesystem::path qtext_path(const QString& text) { return path_from_text(utf8(text)); }

QByteArray path_bytes(const std::filesystem::path& path) {
#ifdef _WIN32
    return QByteArray::fromStdString(path_text(path));
#else
    // Not path_text: a name that is no UTF-8 must come back as the same file.
    return QByteArray::fromStdString(path.native());
#endif
}

std::filesystem::path bytes_path(const QByteArray& bytes) { return path_from_text(bytes.toStdString()); }

QString capitalize_first(const QString& text) {
    if (text.isEmpty()) return text;
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, so both are
    // upper-cased together; toUpper may also lengthen it, as "ß" becomes "SS".
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

}  // namespace easelry::shell
