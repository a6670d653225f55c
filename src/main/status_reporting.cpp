/*
 * Helps the window's handlers report jobs and reach the worker: status and activity-log updates,
 * command sending, the TV address check, lookups in the UI caches, text and path conversions, and
 * posting work to the UI thread. The standing failure lives on the window itself. A failed outcome
 * sets it, and a done outcome or any command the worker accepts clears it. While it is set,
 * show_reload_status shows it in place of "up to date".
 */
#include "main/status_reporting.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <utility>

#include "tv/device/ipv4.h"

namespace easelry::shell {

void show_working_status(WindowFacade& window, const QString& text) {
    window.setBusy(true);
    window.setProgress(0.0f);
    window.setStatusText(text);
    window.setStatusKind(StatusKind::Working);
}

void show_done_status(WindowFacade& window, const QString& text) {
    window.setStandingFailure(QString());
    window.setStatusText(text);
    window.setStatusKind(StatusKind::Done);
    window.setLastError(QStringLiteral("None"));
}

void show_failed_status(WindowFacade& window, const QString& text) {
    window.setStandingFailure(text);
    window.setStatusText(text);
    window.setStatusKind(StatusKind::Failed);
}

void show_reload_status(WindowFacade& window) {
    // No failure since the last success or accepted command, so the reload is reported as a done
    // outcome.
    if (window.standingFailure().isEmpty()) {
        show_done_status(window, QStringLiteral("Collections are up to date"));
        return;
    }
    // Last error is left as the failure set it.
    window.setStatusText(window.standingFailure());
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

bool send_worker_command(WindowFacade& window, const worker::WorkerHandle& handle, worker::WorkerCommand command) {
    // Read before the move below, which leaves command moved-from.
    const bool connect = std::holds_alternative<worker::WorkerCommand::Connect>(command.value);
    if (auto sent = worker::send_worker_command(handle, std::move(command)); !sent) {
        // A refused send means the worker has stopped; the user sees an input error and nothing is
        // counted.
        show_input_error(window, qtext(worker::kWorkerStoppedMessage));
        return false;
    }
    // A connect is counted as still owed an answer only once the worker has taken it.
    if (connect) window.setConnectsWaiting(window.connectsWaiting() + 1);
    window.setStandingFailure(QString());
    return true;
}

Status try_send_command(const worker::WorkerHandle& handle, worker::WorkerCommand command) {
    // Unlike send_worker_command, a refused send comes back as an Error and the window is left
    // untouched.
    if (!handle.sender.send(std::move(command))) return Error("background worker is no longer available");
    return success();
}

QString trimmed_tv_address(const WindowFacade& window) { return window.tvAddress().trimmed(); }

std::optional<std::string> tv_address_for_command(WindowFacade& window) {
    QString address = trimmed_tv_address(window);
    if (address.isEmpty()) {
        show_input_error(window, QStringLiteral("Enter the TV IPv4 address first"));
        return std::nullopt;
    }
    // Nothing but an IPv4 address ever reaches a socket.
    if (!tv::parse_ipv4(utf8(address))) {
        show_input_error(window, QString::fromLatin1(kNotAnIpv4Address));
        return std::nullopt;
    }
    return utf8(address);
}

std::optional<std::string> current_collection_folder(const UiCaches& caches) { return caches.focus_collection.copy(); }

std::optional<library::Collection> current_collection(const UiCaches& caches) {
    auto folder = current_collection_folder(caches);
    if (!folder) return std::nullopt;
    // The matching collection is copied out of the callback; no focus or no collection with that
    // folder gives nothing.
    return caches.collections.with([&](const std::vector<library::Collection>& list) {
        for (const auto& c : list)
            if (c.folder == *folder) return std::optional<library::Collection>(c);
        return std::optional<library::Collection>();
    });
}

std::optional<library::Collection> collection_at(const UiCaches& caches, int row) {
    if (row < 0) return std::nullopt;
    return caches.collections.with([&](const std::vector<library::Collection>& list) {
        // Negative or past-the-end rows give nothing instead of an out-of-range index.
        if (static_cast<std::size_t>(row) >= list.size()) return std::optional<library::Collection>();
        return std::optional<library::Collection>(list[static_cast<std::size_t>(row)]);
    });
}

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string utf8(const QString& text) { return text.toStdString(); }

QString path_qtext(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    // Uses Qt's encoding for local file names, which encodeName in qtext_path reverses; on Windows
    // the native wide string is used as is.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path qtext_path(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

void post_to_ui(std::function<void()> f) {
    // Runs f later on the application object's thread through its event loop; without a
    // QCoreApplication it is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

}  // namespace easelry::shell
