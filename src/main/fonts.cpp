#include "main/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace easelry::shell {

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
    QFont font(QStringLiteral("IBM Plex Sans"));
    font.setPixelSize(16);
    QGuiApplication::setFont(font);
    return {};
}

}  // namespace easelry::shell
