/*
 * Implements the facade's non-inline parts: the single live instance, the masking of a secret, and
 * the per-page status rules. A page's status is written freely or held: a held failure blocks
 * ordinary writes until that page's own report ends it or a new hold replaces it. Every text
 * written to a page passes through without_hidden and shown_line. The shell must construct the
 * facade before QML loads it, since create() only hands out the existing object.
 */
#include "main/window/window_facade.h"

#include <QJSEngine>
#include <QtGlobal>

namespace easelry::shell {

namespace {

WindowFacade* g_instance = nullptr;

}  // namespace

WindowFacade::WindowFacade(QObject* parent)
    : QObject(parent),
      dialog_(new DialogState(this)),
      move_targets_(new TextListModel(this)),
      collections_(new CollectionListModel(this)),
      discovered_tvs_(new TvListModel(this)),
      images_(new ImageListModel(this)),
      art_grid_rows_(new ArtGridRowsModel(this)),
      tv_artworks_(new TvArtworkListModel(this)) {
    for (auto& page : page_status_) page = new PageStatus(this);
    g_instance = this;
}

WindowFacade::~WindowFacade() {
    // Cleared only when it still points here, so destroying an older facade leaves a newer one
    // registered.
    if (g_instance == this) g_instance = nullptr;
}

WindowFacade* WindowFacade::instance() { return g_instance; }

void WindowFacade::set_hidden_text(const QString& secret) {
    // The empty secret and any shorter than six characters turn masking off.
    hidden_ = secret.size() >= 6 ? secret : QString();
    // Each current text is passed back through its setter, so text already shown is masked; assign
    // emits only when masking changed it.
    setActivityLog(activity_log_);
    setStatusText(status_text_);
    setLastError(last_error_);
    for (PageStatus* page : page_status_) {
        page->setText(without_hidden(page->text()));
        page->setCause(without_hidden(page->cause()));
    }
}

PageStatus* WindowFacade::statusOf(int page) const {
    // Any index outside the page range, negative included, gives null, so callers must check.
    return page >= 0 && page < static_cast<int>(page_status_.size()) ? page_status_[static_cast<std::size_t>(page)]
                                                                     : nullptr;
}

PageStatus* WindowFacade::reportingPageStatus() const {
    const auto page = reportingPage();
    return page ? statusOf(*page) : nullptr;
}

PageStatus* WindowFacade::reportingPageStatusUnlessHeld() const {
    PageStatus* page = reportingPageStatus();
    return page && !page->held() ? page : nullptr;
}

void WindowFacade::endHeldFailureIfOwnReport() {
    // Only a report made under an override (a handler or a dialog's answer) releases the hold;
    // worker reports leave it.
    if (PageStatus* page = reportingPageStatus(); page && reporting_override_) page->setHeld(false);
}

void WindowFacade::setPageStatus(Pages::Page page, const QString& text, StatusKind::Value tone, const QString& cause) {
    PageStatus* status = statusOf(page);
    if (status && !status->held()) write_page_status(*status, text, tone, cause);
}

void WindowFacade::holdPageFailure(Pages::Page page, const QString& text, const QString& cause) {
    PageStatus* status = statusOf(page);
    if (!status) return;
    write_page_status(*status, text, StatusKind::Failed, cause);
    status->setHeld(true);
}

void WindowFacade::write_page_status(PageStatus& status, const QString& text, StatusKind::Value tone,
                                     const QString& cause) {
    status.setText(shown_line(without_hidden(text)));
    status.setTone(tone, shown_line(without_hidden(cause)));
}

void WindowFacade::endAdvice(const QString& advice) {
    for (PageStatus* page : page_status_)
        if (page->advice() == advice) page->setAdvice(QString());
}

void WindowFacade::setWorkPage(std::optional<Pages::Page> page) {
    if (page == work_page_) return;
    // The old page's busy flag is cleared here, because later setBusy calls reach only the new
    // reporting page.
    if (work_page_) statusOf(*work_page_)->setBusy(false);
    work_page_ = page;
}

QString WindowFacade::failure_cause() const { return last_error_ == QLatin1String("None") ? QString() : last_error_; }

QString WindowFacade::without_hidden(const QString& text) const {
    if (hidden_.isEmpty() || !text.contains(hidden_)) return text;
    // The copy leaves the argument untouched; every occurrence is replaced, e.g. "key abcdef" with
    // secret "abcdef" becomes "key (hidden)".
    return QString(text).replace(hidden_, QStringLiteral("(hidden)"));
}

WindowFacade* WindowFacade::create(QQmlEngine*, QJSEngine*) {
    if (!g_instance) {
        qCritical("WindowFacade: the shell has not made the window facade before loading QML");
        return nullptr;
    }
    // C++ ownership keeps the QML engine from deleting the facade the shell owns.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace easelry::shell
