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

#include <functional>
#include <vector>

#include "main/fonts.h"
#include "main/list_rows.h"
#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/theme.h"
#include "main/window/window_facade.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

using easelry::shell::DialogState;
using easelry::shell::HintState;
using easelry::shell::Theme;
using easelry::shell::WindowFacade;

// What the Qt Quick tests may do beyond QML: switch the look, reset the hint, and see
// which answers and refreshes the window raised. The dialog's handlers close it and
// note the answer, as the shell's do.
class TestHooks : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList answers READ answers NOTIFY answersChanged)
    Q_PROPERTY(int refreshes READ refreshes NOTIFY refreshesChanged)
    // The page callbacks raised (saveSettings, saveAutomation, runRotationNow, openDataFolder,
    // openDownloadPage, cancelAfterCurrentItem, and the TV and TV Art pages' with their
    // arguments: "applyArtSetting motion_timer off", "selectTvArtwork 3"), in order.
    Q_PROPERTY(QStringList raised READ raised NOTIFY raisedChanged)

public:
    explicit TestHooks(WindowFacade* facade) : QObject(facade), facade_(facade) {
        DialogState* dialog = facade->dialog();
        dialog->handlers().confirm = [this, dialog] { answer(dialog, QStringLiteral("confirm")); };
        dialog->handlers().cancel = [this, dialog] { answer(dialog, QStringLiteral("cancel")); };
        facade->callbacks().refresh_tv_art = [this] {
            ++refreshes_;
            emit refreshesChanged();
        };
        hook_collections_page();
        WindowCallbacksRecorder record{this};
        facade->callbacks().save_settings = record("saveSettings");
        facade->callbacks().save_automation = record("saveAutomation");
        facade->callbacks().run_rotation_now = record("runRotationNow");
        facade->callbacks().open_data_folder = record("openDataFolder");
        facade->callbacks().open_download_page = record("openDownloadPage");
        facade->callbacks().cancel_after_current_item = record("cancelAfterCurrentItem");
        auto& c = facade->callbacks();
        c.sync_collections = record("syncCollections");
        c.mirror_collections = record("mirrorCollections");
        c.delete_duplicates = record("deleteDuplicates");
        c.remove_mattes = record("removeMattes");
        c.display_artwork = record("displayArtwork");
        c.delete_tv_artwork = record("deleteTvArtwork");
        c.select_tv_artwork = [this](int tile) { note(QStringLiteral("selectTvArtwork %1").arg(tile)); };
        c.art_grid_width_changed = [this](double width) { note(QStringLiteral("artGridWidthChanged %1").arg(width)); };
        c.find_tv = record("findTv");
        c.connect_tv = record("connectTv");
        c.read_art_settings = record("readArtSettings");
        c.use_discovered_tv = [this](int row) { note(QStringLiteral("useDiscoveredTv %1").arg(row)); };
        c.set_art_mode = [this](bool on) { note(QStringLiteral("setArtMode %1").arg(on ? "true" : "false")); };
        c.apply_art_setting = [this](const QString& key, const QString& value) {
            note(QStringLiteral("applyArtSetting %1 %2").arg(key, value));
        };
    }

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

    QStringList answers() const { return answers_; }
    int refreshes() const { return refreshes_; }
    QStringList raised() const { return raised_; }

    Q_INVOKABLE void clearRaised() {
        raised_.clear();
        emit raisedChanged();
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
    Q_INVOKABLE void clearAnswers() {
        answers_.clear();
        emit answersChanged();
    }
    Q_INVOKABLE void resetWindow() {
        facade_->setPageTransition(false);
        facade_->setCurrentPage(0);
        facade_->setShownPage(0);
        facade_->dialog()->setOpen(false);
        refreshes_ = 0;
        emit refreshesChanged();
        clearAnswers();
    }
    // The next request to show when the current one is answered (a chained dialog).
    Q_INVOKABLE void chainNext(bool has_input) { chain_ = has_input ? 2 : 1; }

    // The Collections page: its lists from plain records, and the callbacks it raised
    // ("selectCollection 1", "refreshImageList", ...). The two selection callbacks
    // answer as the shell does: the rows change and the count follows.
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
    QStringList calls() const { return calls_; }
    Q_INVOKABLE void clearCalls() {
        calls_.clear();
        emit callsChanged();
    }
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

signals:
    void answersChanged();
    void refreshesChanged();
    void callsChanged();
    void raisedChanged();

private:
    void call(const QString& what) {
        calls_ << what;
        emit callsChanged();
    }
    void hook_collections_page() {
        auto& c = facade_->callbacks();
        c.select_collection = [this](int row) { call(QStringLiteral("selectCollection %1").arg(row)); };
        c.refresh_image_list = [this] {
            call(QStringLiteral("refreshImageList %1 / %2").arg(facade_->searchText(), facade_->imageFilter()));
        };
        c.create_collection = [this] { call(QStringLiteral("createCollection")); };
        c.rename_collection = [this] { call(QStringLiteral("renameCollection")); };
        c.delete_collection = [this] { call(QStringLiteral("deleteCollection")); };
        c.set_collection_rotation = [this](int row, bool on) {
            call(QStringLiteral("setCollectionRotation %1 %2").arg(row).arg(on ? "true" : "false"));
        };
        c.add_images = [this] { call(QStringLiteral("addImages")); };
        c.import_folder = [this] { call(QStringLiteral("importFolder")); };
        c.rescan_library = [this] { call(QStringLiteral("rescanLibrary")); };
        c.remove_images = [this] { call(QStringLiteral("removeImages")); };
        c.move_images = [this] { call(QStringLiteral("moveImages %1").arg(facade_->targetCollection())); };
        c.upload_selected = [this](bool show) {
            call(QStringLiteral("uploadSelected %1").arg(show ? "true" : "false"));
        };
        c.set_image_selected = [this](int row) {
            call(QStringLiteral("setImageSelected %1").arg(row));
            if (const auto* tile = facade_->images()->row_at(row)) {
                auto changed = *tile;
                changed.selected = !changed.selected;
                facade_->images()->set_row(row, changed);
                facade_->setSelectedImageCount(facade_->images()->selected_count());
            }
        };
        c.set_all_images_selected = [this](bool on) {
            call(QStringLiteral("setAllImagesSelected %1").arg(on ? "true" : "false"));
            auto rows = facade_->images()->rows();
            for (auto& row : rows) row.selected = on;
            facade_->images()->set_rows(std::move(rows));
            facade_->setSelectedImageCount(facade_->images()->selected_count());
        };
    }

    // Makes a callback that notes its name.
    struct WindowCallbacksRecorder {
        TestHooks* hooks;
        std::function<void()> operator()(const char* name) const {
            return [h = hooks, name] { h->note(QString::fromLatin1(name)); };
        }
    };
    void note(const QString& call) {
        raised_ << call;
        emit raisedChanged();
    }

    void answer(DialogState* dialog, const QString& what) {
        // The answer is taken with the dialog already closed, as the shell does it.
        dialog->setOpen(false);
        answers_ << what + (dialog->open() ? QStringLiteral(" while open") : QString());
        emit answersChanged();
        if (chain_) {
            dialog->setHasInput(chain_ == 2);
            dialog->setTitle(QStringLiteral("Next"));
            dialog->setOpen(true);
            chain_ = 0;
        }
    }

    WindowFacade* facade_;
    QStringList calls_;
    QStringList answers_;
    QStringList raised_;
    int refreshes_ = 0;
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
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "easelry_qml", nullptr, &setup);
}

#include "qml_test_main.moc"
