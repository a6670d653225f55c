/*
 * Turns a job's progress and outcome into what the window shows: status text and tone, Last error,
 * the activity log and a page's notable mark. Outcomes pass through show_outcome, which adds the
 * other-TV note and a page's outcome note when the reporting page is the one the shared
 * bookkeeping names. A failure stays in that bookkeeping, with its page, until a done outcome
 * clears it, so a reload can show it again.
 */
#include "main/status_line.h"

#include <QByteArray>

#include "main/window/shown_text.h"

namespace easelry::shell {

// The override in force before is kept, so nested ReportFor scopes unwind in reverse order.
ReportFor::ReportFor(WindowFacade& window, std::optional<Pages::Page> page)
    : window_(&window), before_(window.reportingOverride()) {
    window.setReportingOverride(page);
}

ReportFor::~ReportFor() {
    // Restores only while the window still exists; the QPointer is null once it is gone.
    if (window_) window_->setReportingOverride(before_);
}

const QString kOtherTvNote = QStringLiteral("This is a different TV from the one Easelry last used");

QString with_note(const QString& text, const QString& note) {
    // A note already in the text is not added again. Otherwise "Sent 3" becomes "Sent 3. " plus
    // the note, and "Sent 3." gets a single space.
    if (text.contains(note)) return text;
    return text + (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + note;
}

QString with_other_tv_note(const QString& text) { return with_note(text, kOtherTvNote); }

namespace {

bool reached_other_tv(const WindowFacade& window, const ShellContext& shared) {
    // No other-TV page recorded gives false, even when no page is reporting.
    const std::optional<Pages::Page>& page = shared.bookkeeping->other_tv_page;
    return page && page == window.reportingPage();
}

// The page that started the work keeps the note in view, also where it shows no outcomes.
QString show_outcome(WindowFacade& window, const ShellContext& shared, const QString& text, StatusKind::Value tone) {
    const bool other_tv = reached_other_tv(window, shared);
    QString shown = other_tv ? with_other_tv_note(text) : text;
    const ShellBookkeeping& books = *shared.bookkeeping;
    const bool noted = books.outcome_note_page && books.outcome_note_page == window.reportingPage();
    if (noted) shown = with_note(shown, books.outcome_note);
    window.setStatusText(shown);
    window.setStatusKind(tone);
    // The page status is marked only when a note was added and the window returns one here.
    if (PageStatus* page = window.reportingPageStatusUnlessHeld(); page && (other_tv || noted)) page->setNotable(true);
    return shown;
}

}  // namespace

void show_working_status(WindowFacade& window, const QString& text) {
    window.setBusy(true);
    window.setProgress(0.0f);
    window.setStatusText(text);
    window.setStatusKind(StatusKind::Working);
}

void show_done_status(WindowFacade& window, const ShellContext& shared, const QString& text) {
    // Cleared first, so a reload after this success reports up to date instead of an older
    // failure.
    shared.bookkeeping->standing_failure.clear();
    show_outcome(window, shared, text, StatusKind::Done);
    window.setLastError(QStringLiteral("None"));
}

void show_failed_status(WindowFacade& window, const ShellContext& shared, const QString& text) {
    ShellBookkeeping& books = *shared.bookkeeping;
    // The text is kept as shown, notes included, with its page, which show_reload_status compares
    // with the page then reporting.
    books.standing_failure = show_outcome(window, shared, text, StatusKind::Failed);
    books.standing_failure_page = window.reportingPage();
}

void show_reload_status(WindowFacade& window, const ShellContext& shared, bool in_view) {
    const QString kUpToDate = QStringLiteral("Collections are up to date");
    const ShellBookkeeping& books = *shared.bookkeeping;
    const QString& standing = books.standing_failure;
    const std::optional<Pages::Page> reporting = window.reportingPage();
    const PageStatus* page = window.reportingPageStatus();
    const bool at_work = page && page->tone() == StatusKind::Working;
    std::optional<ReportFor> elsewhere;
    // A page whose job is no longer working keeps its own result; until return, what follows goes
    // to no page's status.
    if (page && !at_work) elsewhere.emplace(window, Pages::kNoPage);
    if (standing.isEmpty()) {
        show_done_status(window, shared, kUpToDate);
        if (PageStatus* own = window.reportingPageStatusUnlessHeld(); own && in_view) own->setNotable(true);
        return;
    }
    // The failure of another page's job stays that page's: this page is told its own
    // outcome, and the window's line and Last error keep the failure.
    if (books.standing_failure_page != reporting) {
        // A page still at work is told it is up to date directly, while the failure below reaches
        // only the window's line.
        if (at_work) window.setPageStatus(*reporting, kUpToDate, StatusKind::Done);
        if (!elsewhere) elsewhere.emplace(window, Pages::kNoPage);
    }
    window.setStatusText(standing);
    window.setStatusKind(StatusKind::Failed);
}

void show_input_error(WindowFacade& window, const QString& message) {
    window.setBusy(false);
    window.setStatusText(QStringLiteral("Input required"));
    window.setStatusKind(StatusKind::Failed);
    window.setLastError(message);
    append_activity_line(window, QStringLiteral("ERROR Input: %1").arg(message));
}

QString activity_log_after(const QString& log, const QString& line) {
    QByteArray bytes = log.toUtf8();
    if (!bytes.isEmpty()) bytes += '\n';
    bytes += line.toUtf8();
    qsizetype start = bytes.size() > qsizetype(kActivityLogLimit) ? bytes.size() - qsizetype(kActivityLogLimit) : 0;
    while (start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) ++start;
    return QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
}

// One line each: a name cannot start a line of its own or turn the text of the next.
void append_activity_line(WindowFacade& window, const QString& line) {
    window.setActivityLog(activity_log_after(window.activityLog(), shown_line(line)));
}

}  // namespace easelry::shell
