/*
 * Draws the program's tray picture and keeps the notification-area icon with its menu.
 * render_tray_image paints an embedded SVG onto a transparent 256-pixel canvas. It then shrinks
 * the canvas to 32 pixels with a separable Lanczos-3 filter whose weights come from lanczos_taps.
 * AppTrayIcon builds its menu before the icon that uses it. It turns menu choices and left clicks
 * into its show_requested and exit_requested signals.
 */
#include "main/platform/tray_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace easelry::shell::desktop {

namespace {

// Matches the SVG's viewBox, so the drawing renders one to one onto the canvas.
constexpr int kCanvas = 256;
constexpr int kIconSize = 32;

constexpr char kDrawing[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
<rect x="0" y="0" width="256" height="256" rx="52" fill="#1769AA"/>
<rect x="42" y="48" width="172" height="132" rx="14" fill="#F8FAFC"/>
<path d="M60 154l42-44 28 27 22-22 44 39H60z" fill="#65A9E8"/>
<circle cx="166" cy="88" r="15" fill="#F1B24A"/>
<path d="M86 207h74" fill="none" stroke="#F8FAFC" stroke-width="14" stroke-linecap="round"/>
<path d="M144 190l18 17-18 17" fill="none" stroke="#F8FAFC" stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)";

// Normalized sinc, sin(πx)/(πx); at zero it returns the limit 1 instead of dividing 0 by 0.
double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Lanczos-3 weights of the source samples for each target sample, widened by the
// scale factor as a reduction needs.
struct Taps {
    int first;
    std::vector<double> weights;
};

// Each output pixel's centre is mapped back into the source, and its window reaches three lobes
// times the scale on each side, clipped to the source. For 256 to 32 the scale is 8 and the
// support 24; t = 0 has centre 4 and takes s = 0..28, and t = 16 has centre 132 and takes s =
// 108..156.
std::vector<Taps> lanczos_taps(int source, int target) {
    const double scale = static_cast<double>(source) / target;
    const double support = 3.0 * scale;
    std::vector<Taps> taps(static_cast<std::size_t>(target));
    for (int t = 0; t < target; ++t) {
        const double centre = (t + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int last = std::min(source - 1, static_cast<int>(std::ceil(centre + support)));
        Taps& tap = taps[static_cast<std::size_t>(t)];
        tap.first = first;
        double sum = 0;
        for (int s = first; s <= last; ++s) {
            const double x = (s + 0.5 - centre) / scale;
            const double w = std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
            tap.weights.push_back(w);
            sum += w;
        }
        // Normalizing makes every tap set sum to 1, also where an edge clipped the window, so a
        // flat colour stays flat.
        for (double& w : tap.weights) w /= sum;
    }
    return taps;
}

// Premultiplied ARGB in, premultiplied ARGB out; separable, rows first.
QImage lanczos3(const QImage& source, int size) {
    const int sw = source.width();
    const int sh = source.height();
    const auto columns = lanczos_taps(sw, size);
    const auto rows = lanczos_taps(sh, size);
    // The horizontal pass result, sh rows by `size` columns, is kept in doubles so the vertical
    // pass sums unrounded values.
    std::vector<std::array<double, 4>> across(static_cast<std::size_t>(size) * sh);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            std::array<double, 4> sum{};
            const Taps& tap = columns[static_cast<std::size_t>(x)];
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const QRgb p = line[tap.first + static_cast<int>(k)];
                const double w = tap.weights[k];
                sum[0] += w * qRed(p), sum[1] += w * qGreen(p), sum[2] += w * qBlue(p), sum[3] += w * qAlpha(p);
            }
            across[static_cast<std::size_t>(y) * size + x] = sum;
        }
    }
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const Taps& tap = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < size; ++x) {
            std::array<double, 4> sum{};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const auto& p = across[static_cast<std::size_t>(tap.first + static_cast<int>(k)) * size + x];
                for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * p[c];
            }
            // Lanczos' negative lobes can push sums below 0 or above 255, hence the clamp.
            const auto channel = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
            const int alpha = channel(sum[3]);
            // Ringing must not leave a colour brighter than its own coverage.
            line[x] = qRgba(std::min(channel(sum[0]), alpha), std::min(channel(sum[1]), alpha),
                            std::min(channel(sum[2]), alpha), alpha);
        }
    }
    return out;
}

}  // namespace

QImage render_tray_image() {
    QSvgRenderer renderer{QByteArray(kDrawing)};
    // An SVG that does not parse gives a null image.
    if (!renderer.isValid()) return {};
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter has its own block so that it ends before the canvas is scaled.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, kCanvas, kCanvas));
    }
    // The conversion to RGBA8888 un-premultiplies the colours.
    return lanczos3(canvas, kIconSize).convertToFormat(QImage::Format_RGBA8888);
}

// The menu exists before the icon, which takes it as its context menu; the object names let each
// action be found by name.
AppTrayIcon::AppTrayIcon(const QImage& image, bool visible, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()) {
    QAction* show = menu_->addAction(QStringLiteral("Show Easelry"));
    show->setObjectName(QStringLiteral("show"));
    menu_->addSeparator();
    QAction* exit = menu_->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("exit"));
    connect(show, &QAction::triggered, this, &AppTrayIcon::show_requested);
    connect(exit, &QAction::triggered, this, &AppTrayIcon::exit_requested);

    icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(image)));
    icon_->setToolTip(QStringLiteral("Easelry"));
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click; double clicks, middle clicks and the menu's own click do nothing more.
        if (reason == QSystemTrayIcon::Trigger) emit show_requested();
    });
    icon_->setVisible(visible);
}

AppTrayIcon::~AppTrayIcon() {
    // The icon leaves the notification area before its menu goes.
    icon_.reset();
}

void AppTrayIcon::set_visible(bool visible) { icon_->setVisible(visible); }

// A visible icon counts only where a system tray exists, since without one nothing is shown.
bool AppTrayIcon::shown() const { return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace easelry::shell::desktop
