#include "main/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace easelry::shell {

namespace {

// Debian's emoji face, then that of Windows.
const QStringList kEmojiFamilies = {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji")};

}  // namespace

Status register_fonts() {
    static const char* const faces[] = {"IBMPlexMono-Regular", "IBMPlexSans-Medium", "IBMPlexSans-Regular",
                                        "IBMPlexSans-SemiBold"};
    static bool registered = false;
    if (!registered) {
        for (const char* face : faces) {
            const QString path = QStringLiteral(":/easelry/fonts/%1.ttf").arg(QLatin1String(face));
            if (QFontDatabase::addApplicationFont(path) < 0)
                return Error(fmt::format("The font {} could not be registered", face));
        }
        registered = true;
    }
    // Names hold emoji that the Plex faces lack: those glyphs come from the system's
    // emoji face (Debian: fonts-noto-color-emoji) rather than an empty box.
    for (const char* family : {"IBM Plex Sans", "IBM Plex Mono"})
        QFont::insertSubstitutions(QLatin1String(family), kEmojiFamilies);
    QFont font(QStringLiteral("IBM Plex Sans"));
    font.setPixelSize(16);
    QGuiApplication::setFont(font);
    return {};
}

}  // namespace easelry::shell
