#include "app/window_fixture.h"

#include <functional>

#include <QTest>

#include "main/window/hint_state.h"
#include "main/window/theme.h"

namespace easelry::testing {

namespace {

// Accessible.name lives on the item's attached object, a child of the item.
QString accessible_name(const QQuickItem* item) {
    for (const QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    return {};
}

QQuickItem* find_in(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (accessible_name(item) == name) return item;
    const auto children = item->childItems();
    // Later children lie on top: search them first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem* found = find_in(*it, name)) return found;
    return nullptr;
}

}  // namespace

void WindowTest::SetUp() {
    shell::HintState::instance()->reset();
    shell::Theme::instance()->set_dark(false);
    facade_ = std::make_unique<shell::WindowFacade>(nullptr);
    facade_->setAppVersion(QStringLiteral("0.15.1"));
    facade_->setDataFolder(QString::fromStdString(data_.path().string()));
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine_->load(QUrl(QStringLiteral("qrc:/qt/qml/Easelry/MainWindow.qml")));
    ASSERT_FALSE(engine_->rootObjects().isEmpty()) << "the window did not load";
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    ASSERT_NE(window_, nullptr);
    window_->resize(1180, 760);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, kWait));
}

void WindowTest::TearDown() {
    engine_.reset();
    facade_.reset();
    shell::HintState::instance()->reset();
}

QQuickItem* WindowTest::find(const QString& name) const { return find_in(window_->contentItem(), name); }

QPoint WindowTest::centre(const QString& name) const {
    QQuickItem* item = find(name);
    EXPECT_NE(item, nullptr) << "no control named " << name.toStdString();
    if (!item) return {};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void WindowTest::click(const QString& name) {
    const QPoint at = centre(name);
    QTest::mouseMove(window_, at);
    QTest::mouseClick(window_, Qt::LeftButton, {}, at);
}

void WindowTest::hover(const QString& name) { QTest::mouseMove(window_, centre(name)); }

void WindowTest::move_pointer(QPoint to) { QTest::mouseMove(window_, to); }

void WindowTest::show_page(int index) {
    facade_->setCurrentPage(index);
    facade_->setShownPage(index);
    facade_->setPageTransition(false);
}

}  // namespace easelry::testing
