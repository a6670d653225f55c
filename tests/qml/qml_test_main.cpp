#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

#include <cstdio>
#include <string>
#include <vector>

#include "main/fonts.h"
#include "main/list_rows.h"
#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/theme.h"
#include "main/window/window_facade.h"
#include "support/image_objects.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

using easelry::shell::DialogState;
using easelry::shell::HintState;
using easelry::shell::Theme;
using easelry::shell::WindowFacade;

// What the Qt Quick tests may do beyond QML: switch the look, reset the hint and fill
// the window's lists. The tests watch the window's signals with SignalSpy; the few
// that the page under test needs answered are answered here as the shell does: the
// dialog's answers close it (and may chain the next), and the two selection signals
// change the rows and the count.
class TestHooks : public QObject {
    Q_OBJECT

public:
    explicit TestHooks(WindowFacade* facade) : QObject(facade), facade_(facade) {
        DialogState* dialog = facade->dialog();
        connect(dialog, &DialogState::confirm, this, [this, dialog] { answer(dialog); });
        connect(dialog, &DialogState::cancel, this, [this, dialog] { answer(dialog); });
        answer_selections();
    }

    // What the window is told from now on is the work of `page` (a Pages value).
    Q_INVOKABLE void setWorkPage(int page) { facade_->setWorkPage(static_cast<easelry::shell::Pages::Page>(page)); }
    // How to go on after the failure that `page` shows, as the shell tells it.
    Q_INVOKABLE void setAdvice(int page, const QString& text) { facade_->statusOf(page)->setAdvice(text); }

    // `count` television artworks "MY_F0001", ... in the window's list and grid.
    Q_INVOKABLE void setTvArtworks(int count) {
        std::vector<easelry::shell::TvArtworkItem> rows;
        for (int i = 1; i <= count; ++i) {
            easelry::shell::TvArtworkItem row;
            row.content_id = QStringLiteral("MY_F%1").arg(i, 4, 10, QLatin1Char('0'));
            row.details = QStringLiteral("3840 x 2160  |  MY-C0002  |  2026:01:01 00:00:00");
            row.matte_label = QStringLiteral("No matte");
            rows.push_back(row);
        }
        easelry::shell::set_tv_artwork_rows(*facade_, std::move(rows));
    }

    // The collection list with `count` rows named "Collection N".
    Q_INVOKABLE void setCollectionCount(int count) {
        std::vector<easelry::shell::CollectionItem> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({QStringLiteral("c%1").arg(i), QStringLiteral("Collection %1").arg(i), 0, true});
        facade_->collections()->set_rows(rows);
    }
    // Rows of the discovered-television list: objects with name, details, address,
    // isFrame and reachable.
    Q_INVOKABLE void setDiscoveredTvs(const QVariantList& rows) {
        std::vector<easelry::shell::TvListItem> items;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            items.push_back({m.value("details").toString(), m.value("address").toString(), m.value("name").toString(),
                             m.value("isFrame").toBool(), m.value("reachable").toBool()});
        }
        facade_->discoveredTvs()->set_rows(std::move(items));
    }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void clearClipboard() { QGuiApplication::clipboard()->clear(); }

    // The pointer to (x, y) of the item; TestCase's own mouseMove gives no hover here.
    Q_INVOKABLE void hover(QQuickItem* item, qreal x, qreal y) {
        if (!item || !item->window()) return;
        QTest::mouseMove(item->window(), item->mapToScene(QPointF(x, y)).toPoint());
    }
    Q_INVOKABLE void setDark(bool dark) { Theme::instance()->set_dark(dark); }
    Q_INVOKABLE void resetHint() { HintState::instance()->reset(); }
    Q_INVOKABLE void setHintDelay(int ms) { HintState::instance()->set_delay_ms(ms); }
    Q_INVOKABLE void resetWindow() {
        facade_->setPageTransition(false);
        facade_->setCurrentPage(easelry::shell::Pages::Tv);
        facade_->setShownPage(easelry::shell::Pages::Tv);
        facade_->dialog()->setOpen(false);
    }
    // The next request to show when the current one is answered (a chained dialog).
    Q_INVOKABLE void chainNext(bool has_input) { chain_ = has_input ? 2 : 1; }

    // The Collections page's lists from plain records.
    Q_INVOKABLE void setCollections(const QVariantList& rows) {
        std::vector<easelry::shell::CollectionItem> items;
        std::vector<easelry::shell::TextItem> names;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            items.push_back({m.value("folder").toString(), m.value("name").toString(), m.value("imageCount").toInt(),
                             m.value("inRotation").toBool()});
            names.push_back({m.value("name").toString()});
        }
        facade_->moveTargets()->set_rows(std::move(names));
        facade_->collections()->replace_all(std::move(items));
    }
    Q_INVOKABLE void setImages(const QVariantList& rows) {
        std::vector<easelry::shell::ImageItem> items;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            easelry::shell::ImageItem item;
            item.collection = m.value("collection").toString();
            item.dimensions = m.value("dimensions", QStringLiteral("3840 x 2160")).toString();
            item.file_name = m.value("fileName").toString();
            item.history = m.value("history", QStringLiteral("Never displayed")).toString();
            item.path = QStringLiteral("/data/collections/") + item.collection + QLatin1Char('/') + item.file_name;
            item.on_tv = m.value("onTv").toBool();
            item.selected = m.value("selected").toBool();
            item.unreadable = m.value("unreadable").toBool();
            items.push_back(item);
        }
        facade_->images()->set_rows(std::move(items));
        facade_->setSelectedImageCount(facade_->images()->selected_count());
    }

private:
    void answer_selections() {
        connect(facade_, &WindowFacade::setImageSelected, this, [this](int row) {
            if (const auto* tile = facade_->images()->row_at(row)) {
                auto changed = *tile;
                changed.selected = !changed.selected;
                facade_->images()->set_row(row, changed);
                facade_->setSelectedImageCount(facade_->images()->selected_count());
            }
        });
        connect(facade_, &WindowFacade::setAllImagesSelected, this, [this](bool on) {
            auto rows = facade_->images()->rows();
            for (auto& row : rows) row.selected = on;
            facade_->images()->set_rows(std::move(rows));
            facade_->setSelectedImageCount(facade_->images()->selected_count());
        });
    }

    // The answer is taken with the dialog already closed, as the shell does it.
    void answer(DialogState* dialog) {
        dialog->setOpen(false);
        if (chain_) {
            dialog->setHasInput(chain_ == 2);
            dialog->setTitle(QStringLiteral("Next"));
            dialog->setOpen(true);
            chain_ = 0;
        }
    }

    WindowFacade* facade_;
    int chain_ = 0;
};

// Makes the window's module importable and gives the tests one facade and the hooks.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        if (!easelry::shell::register_fonts()) qFatal("the embedded fonts did not register");
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath("qrc:/qt/qml");
        // One facade for the run: QML holds the first one it was given.
        if (!facade_) {
            facade_ = new WindowFacade(this);
            hooks_ = new TestHooks(facade_);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("testHooks"), hooks_);
    }

private:
    WindowFacade* facade_ = nullptr;
    TestHooks* hooks_ = nullptr;
};

// The runner would make a QGuiApplication; with Widgets linked, QTest's pointer helpers
// take the application for a QApplication, so the run has one.
int main(int argc, char** argv) {
    int status = 0;
    {
        QApplication app(argc, argv);
        QTEST_SET_MAIN_SOURCE_PATH
        Setup setup;
        status = quick_test_main_with_setup(argc, argv, "easelry_qml", nullptr, &setup);
    }
    // Nothing the window made of the image library outlives the tests.
    if (const std::string alive = easelry::testing::live_image_objects(); !alive.empty()) {
        fprintf(stderr, "image-library objects still alive after the tests:%s\n", alive.c_str());
        return 1;
    }
    return status;
}

#include "qml_test_main.moc"
