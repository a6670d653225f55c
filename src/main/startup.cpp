#include "main/startup.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/settings.h"
#include "main/dialogs/dialogs.h"
#include "main/file_drops.h"
#include "main/handlers/image_handlers.h"
#include "main/handlers/settings_handlers.h"
#include "main/images/local_thumbnails.h"
#include "main/images/tv_thumbnail_provider.h"
#include "main/platform/error_box.h"
#include "main/platform/system_desktop.h"
#include "main/qt_text.h"
#include "main/registrations.h"
#include "main/status_line.h"
#include "main/window/theme.h"
#include "main/window_hooks.h"
#include "main/window_placement.h"
#include "main/worker_commands.h"
#include "main/worker_events.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

namespace easelry::shell {

namespace {

// The settings record that the import of the earlier folder `library` started.
bool earlier_import_started(const data::Settings& settings, const QString& library) {
    const QString started = qtext(settings.library_import_started).trimmed();
    return !started.isEmpty() && qtext_path(started) == qtext_path(library);
}

}  // namespace

Shell::Shell(ShellOptions options) : options_(std::move(options)) {
    if (!options_.error_box) options_.error_box = desktop::show_error_box;
}

Shell::~Shell() { shut_down(); }

QQuickWindow* Shell::quick_window() const {
    if (!engine_ || engine_->rootObjects().isEmpty()) return nullptr;
    return qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
}

Result<Shell::Started> Shell::start() {
    if (!options_.desktop) return Error("Easelry was started without its desktop services");
    if (claim_instance() == Claim::HandedOver) return Started::Ended;
    if (!open_data_folder()) return Started::Ended;
    const data::Settings settings = load_settings();
    make_window(settings);
    if (Status loaded = load_qml(); !loaded) return loaded.error();
    connect_desktop(settings);
    if (Status started = start_worker(); !started) return started.error();
    wire_window(settings);
    queue_first_commands(settings);
    arm_timers(settings);
    return Started::Running;
}

// One instance per user.
Shell::Claim Shell::claim_instance() {
    instance_ = options_.desktop->single_instance();
    return instance_ && instance_->hand_over_to_running_instance() ? Claim::HandedOver : Claim::Ours;
}

// The data folder, the log (and with it the panic box), and the earlier program's settings.
bool Shell::open_data_folder() {
    const ErrorBox& box = options_.error_box;
    auto paths = options_.program_folder.empty() ? data::resolve_data_paths()
                                                 : data::resolve_data_paths_under(options_.program_folder);
    if (!paths) {
        box(QStringLiteral("Easelry could not start"), shown_line(qtext(paths.error().text)));
        return false;
    }
    // One instance per data folder, also where the single-instance pipe could not tell:
    // the second reads no record there and writes no log line. Nor does a start that
    // could take no lock, which could be that second one.
    platform::DataFolderClaim claim = platform::lock_data_folder(paths->data_dir, options_.data_folder_wait);
    if (claim.outcome == platform::DataFolderClaim::Outcome::InUse) {
        box(QStringLiteral("Easelry could not start"),
            shown_line(qtext(fmt::format("Another Easelry is already running with the data folder {}. Only one "
                                         "Easelry at a time can use a data folder: close the other one first.",
                                         path_text(paths->data_dir)))));
        return false;
    }
    if (claim.outcome == platform::DataFolderClaim::Outcome::Unlocked) {
        box(QStringLiteral("Easelry could not start"),
            shown_line(qtext(fmt::format("{}. Easelry does not start without that lock: two at once would write over "
                                         "each other's records.",
                                         claim.problem))));
        return false;
    }
    data_lock_ = std::move(claim.lock);
    env_.paths = *paths;
    if (auto opened = log::init_log(paths->log_file); !opened) {
        box(QStringLiteral("Easelry logging is unavailable"), shown_line(qtext(opened.error().text)));
    } else {
        install_panic_box(box);
    }
    if (!claim.problem.empty()) log::info(claim.problem);
    auto imported = options_.local_app_data ? data::import_earlier_settings(*paths, *options_.local_app_data)
                                            : data::import_earlier_settings(*paths);
    if (!imported) log::error(fmt::format("The earlier settings were not imported: {}", imported.error().text));
    return true;
}

// A damaged file stays as it is until the first save moves it aside, which is at the
// latest the window placement saved when the window closes. The start-up entry decides
// both start-up switches.
data::Settings Shell::load_settings() {
    data::Settings settings = data::default_settings();
    if (auto loaded = data::load_settings(env_.paths)) {
        settings = std::move(*loaded);
        if (auto keys = data::take_left_out_keys(env_.paths.settings_file))
            options_.error_box(
                QStringLiteral("Some Easelry settings were left out"),
                QStringLiteral("Settings this version does not know were left out (%1): together they hold more than "
                               "%2 values.\n\nEaselry goes on with the settings it knows. The whole file is kept "
                               "aside as a \"settings.json.corrupt-\" copy the next time settings are saved, at the "
                               "latest when the Easelry window is closed.")
                    .arg(shown_line(qtext(*keys)))
                    .arg(data::kMaxKeptUnknownValues));
    } else {
        options_.error_box(
            QStringLiteral("Easelry settings are invalid"),
            QStringLiteral("%1\n\nEaselry starts with the default settings. The damaged file is moved aside as a "
                           "\"settings.json.corrupt-\" copy the next time settings are saved, at the latest when the "
                           "Easelry window is closed.")
                .arg(shown_line(qtext(loaded.error().text))));
    }
    const platform::StartupEntryState state = options_.desktop->read_startup_entry();
    settings.start_with_windows = state.found;
    settings.start_minimized = state.found && state.minimized;
    if (state.found) (void)options_.desktop->sync_startup_entry(true, settings.start_minimized);
    return settings;
}

// The facade with the shared records, the desktop and the window's properties.
void Shell::make_window(const data::Settings& settings) {
    window_ = std::make_unique<WindowFacade>(nullptr);
    env_.shared.window = window_.get();
    env_.shared.settings->replace(settings);
    window_->set_hidden_text(qtext(settings.token));
    env_.shared.stay_in_tray->store(settings.rotation_enabled);
    env_.desktop = options_.desktop;
    env_.follow_settings = [this](const data::Settings& saved) { follow_settings(saved); };
    set_window_properties(settings);
    // Before the window is loaded: its first frame is drawn in the stored look, with
    // no colour animating from the other one.
    apply_theme(settings.theme, *Theme::instance(), nullptr, *options_.desktop);
    gate_ = std::make_shared<EventGate>(window_.get());
    background_ = std::make_shared<BackgroundWork>(gate_);
    env_.background = background_;
}

// The QML window with its image providers, unless the test runs the facade alone.
Status Shell::load_qml() {
    if (!options_.load_window) return success();
    if (auto look = prepare_application_look(); !look) log::error(look.error().text);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // A cached thumbnail that does not decode is told in the activity log.
    tv_thumbnails_ =
        new TvThumbnailProvider(env_.paths.tv_thumbnails_dir,
                                [gate = gate_, weak = QPointer<WindowFacade>(window_.get())](const QString& line) {
                                    gate->post([weak, line] {
                                        if (weak) append_activity_line(*weak, line);
                                    });
                                });
    engine_->addImageProvider(QLatin1String(kTvThumbnailProviderId), tv_thumbnails_);
    local_thumbnails_ = new LocalThumbnailProvider(env_.paths.thumbnails_dir);
    engine_->addImageProvider(QLatin1String(kLocalThumbnailProvider), local_thumbnails_);
    engine_->load(QUrl(QStringLiteral("qrc:/qt/qml/Easelry/MainWindow.qml")));
    if (!quick_window()) return Error("The main window could not be created");
    return success();
}

// The tray icon (shown while the daily rotation is on), the system's request to end and
// later launches.
void Shell::connect_desktop(const data::Settings& settings) {
    tray_ = options_.desktop->make_tray_icon({[this] { show_window(); }, [this] { quit(); }});
    if (tray_) tray_->set_visible(settings.rotation_enabled);
    // The system's request to end quits as Exit does, so the placement is saved. Later
    // launches are turned away at once, before the event loop (busy, maybe) hears of it.
    termination_watch_ = options_.desktop->watch_termination(
        [instance = instance_.get()] {
            if (instance) instance->stop_listening();
        },
        [this] { quit(); });
    // Later launches show this window.
    if (instance_) {
        instance_->listen([gate = gate_, this] {
            // The pipe's thread has logged the request already.
            gate->post([this] { show_window(); });
        });
    }
}

// The worker; its events come back through the gate.
Status Shell::start_worker() {
    worker::WorkerOptions worker_options = options_.worker;
    if (!worker_options.sync_startup_entry)
        worker_options.sync_startup_entry = [desktop = options_.desktop](bool enable, bool minimized) {
            return desktop->sync_startup_entry(enable, minimized);
        };
    auto shared = std::make_shared<ShellContext>(env_.shared);
    worker::WorkerContext context;
    context.shell_handles = shared;
    context.sink = [gate = gate_](worker::WorkerEvent event, const std::shared_ptr<void>& handles) {
        auto ctx = std::static_pointer_cast<ShellContext>(handles);
        gate->post([event = std::move(event), ctx] {
            if (!ctx->window) return;
            run_guarded("worker event", [&] { apply_worker_event(*ctx->window, *ctx, event); });
        });
    };
    // The worker goes on from the settings read here: the file is parsed once.
    auto spawned =
        worker::spawn_worker(env_.paths, std::move(context), std::move(worker_options), env_.shared.settings->copy());
    if (!spawned) {
        report_shell_panic(panic_description(SourceLocation::current(), spawned.error().text));
        return spawned.error();
    }
    env_.worker = std::move(*spawned);
    worker_exit_ = env_.worker.exit;
    started_ = true;
    return success();
}

// Dialog answers, window callbacks, file drops and the close request; then showing, and
// hiding again when started minimized into the tray. The connections of answers and
// callbacks end with their context, which shut-down deletes.
void Shell::wire_window(const data::Settings& settings) {
    handler_context_ = std::make_unique<QObject>();
    wire_dialog_callbacks(*window_, *handler_context_);
    for (const std::string& name : register_window_callbacks(*window_, env_, *handler_context_))
        log::error(fmt::format("The window's {} has no handler", name));
    QQuickWindow* w = quick_window();
    if (!w) return;
    // Files dropped on the window import into the picked collection.
    // The handler environment is read at the drop, never copied into the filter: a
    // copy would hold the worker's queue open past shut-down.
    install_file_drops(*w, [this, weak = QPointer<WindowFacade>(window_.get())](auto paths) {
        if (!weak) return;
        ReportFor reporting(*weak, Pages::Collections);
        run_guarded("file drop", [&] { handle_file_drop(*weak, env_, paths); });
    });
    // The close request saves the placement, then hides into the tray while the daily
    // rotation runs, else ends; showing applies the theme and the placement.
    CloseHooks hooks;
    hooks.save_placement = [this] { save_placement(); };
    hooks.stay_in_tray = [flag = env_.shared.stay_in_tray] { return flag->load(); };
    hooks.quit = [this] { quit(); };
    hooks.tray = tray_.get();
    open_main_window(*w, settings, *options_.desktop, std::move(hooks));
    // As for a close, only a tray icon on show is a way back to a hidden window.
    const bool minimized = options_.arguments.contains(QStringLiteral("--minimized"));
    const bool tray_shown = tray_ && tray_->shown();
    if (minimized && settings.start_minimized && settings.rotation_enabled && tray_shown) w->hide();
}

// The offer to import the earlier artwork folder, and the update check unless a store
// handles updates.
void Shell::arm_timers(const data::Settings& settings) {
    const QString library = qtext(settings.library_path).trimmed();
    if (!library.isEmpty()) {
        const bool started = earlier_import_started(settings, library);
        QPointer<WindowFacade> weak(window_.get());
        QTimer::singleShot(options_.legacy_import_delay, this, [this, weak, library, started] {
            if (!weak || shut_down_) return;
            ReportFor reporting(*weak, Pages::Collections);
            run_guarded("offer_legacy_import", [&] { offer_legacy_import(*weak, env_, qtext_path(library), started); });
        });
    }
    if (options_.desktop->is_packaged_app()) {
        log::info("Store copy: update check left to the Store");
    } else {
        options_.desktop->start_update_check(
            [gate = gate_, weak = QPointer<WindowFacade>(window_.get())](QString version, QString url) {
                gate->post([weak, version, url] {
                    if (!weak) return;
                    weak->setAvailableVersion(version);
                    weak->setUpdateUrl(url);
                });
            });
    }
}

void Shell::set_window_properties(const data::Settings& s) {
    WindowFacade& w = *window_;
    w.setAppVersion(QString::fromLatin1(log::kVersion));
    w.setTvAddress(qtext(s.tv_ip));
    w.setRotationEnabled(s.rotation_enabled);
    w.setRotationTime(qtext(s.rotation_time));
    w.setSelectionOrder(s.selection == "sequential" ? QStringLiteral("Sequential")
                                                    : QStringLiteral("Random, no repeats"));
    w.setRetentionCount(shown_retention(s.tv_retention));
    w.setStartWithWindows(s.start_with_windows);
    w.setStartMinimized(s.start_minimized);
    w.setRemoveMatte(s.no_matte_by_default);
    w.setTheme(capitalize_first(qtext(s.theme)));
    w.setDataFolder(path_qtext(env_.paths.data_dir));
    w.setCollectionsFolder(path_qtext(env_.paths.collections_dir));
}

void Shell::follow_settings(const data::Settings& settings) {
    if (tray_) tray_->set_visible(settings.rotation_enabled);
    apply_theme(settings.theme, *Theme::instance(), quick_window(), *options_.desktop);
}

void Shell::queue_first_commands(const data::Settings& settings) {
    const QString address = qtext(settings.tv_ip).trimmed();
    {
        // The connection and its hint are the TV page's; the first scan is the Collections page's.
        ReportFor reporting(*window_, Pages::Tv);
        if (!address.isEmpty()) {
            show_working_status(*window_, QStringLiteral("Connecting to the saved TV"));
            send_worker_command(*window_, env_.shared, env_.worker, worker::WorkerCommand::Connect{utf8(address)});
        } else {
            window_->setStatusText(QStringLiteral("Enter a TV IP or use Find TV"));
            window_->setStatusKind(StatusKind::Idle);
        }
    }
    queue_quietly(env_.worker, Pages::Collections, worker::WorkerCommand::RescanLibrary{});
}

void Shell::quit() {
    // A launch from now on waits for this process to end: the event loop may still run
    // a while before it returns.
    if (instance_) instance_->stop_listening();
    QCoreApplication::quit();
}

void Shell::show_window() {
    if (QQuickWindow* w = quick_window()) show_main_window(*w, *options_.desktop, Theme::instance()->dark());
}

void Shell::save_placement() {
    // Only the window's part of the latest record is written: a newer address or
    // pairing saved by the worker is never replaced by the window's older copy.
    data::Settings copy = env_.shared.settings->copy();
    data::WindowPlacement placement =
        quick_window() ? read_window_placement(*quick_window(), copy.window) : copy.window;
    if (auto saved = data::save_window_placement(env_.paths, placement, copy); !saved)
        log::error(fmt::format("Could not save the window placement: {}", saved.error().text));
    else env_.shared.settings->with([&](data::Settings& s) { s.window = saved->window; });
}

int Shell::run() {
    int status = QCoreApplication::exec();
    shut_down();
    return status;
}

void Shell::shut_down() {
    if (shut_down_ || !window_) return;
    shut_down_ = true;
    // First of all: a launch from now on waits for this process to end instead of
    // asking a window that is about to go.
    if (instance_) instance_->stop_listening();
    if (started_) save_placement();
    if (gate_) gate_->close();
    // The worker's queue closes for every clone of its handle (an open dialog's answer
    // holds one), so its loop ends once the running command returns; a running job
    // drops its television transfer and stops.
    worker::stop_worker(env_.worker);
    // No handler runs from here on, and the copies of the handle they hold go.
    handler_context_.reset();
    env_ = HandlerEnv{};
    const auto deadline = std::chrono::steady_clock::now() + options_.shutdown_wait;
    bool done_with_data = true;
    if (worker_exit_ && !worker_exit_->wait_for(options_.shutdown_wait)) {
        log::info("The background worker was still busy at exit");
        done_with_data = false;
    }
    worker_exit_.reset();
    // The pool's answers go nowhere now that the gate is closed; its reads of the data
    // folder end before a waiting launch takes over, within what is left of the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (background_ && !background_->wait_for(left)) {
        log::info("A comparison was still running at exit");
        done_with_data = false;
    }
    background_.reset();
    // No decode of the window's images runs past here, however long the engine keeps
    // its providers, and the engine's reader is given the answers before it ends.
    constexpr std::chrono::milliseconds kAnswersWait{5000};
    if (tv_thumbnails_) tv_thumbnails_->close(kAnswersWait);
    if (local_thumbnails_) local_thumbnails_->close(kAnswersWait);
    // Before the pipe: the watch's thread may still stop it.
    termination_watch_.reset();
    // The worker and the pool are done with the data folder: a waiting launch may take
    // over. One still busy keeps the folder until the process has ended.
    if (done_with_data) data_lock_.release();
    instance_.reset();
    tray_.reset();
    tv_thumbnails_ = nullptr;
    local_thumbnails_ = nullptr;
    engine_.reset();
    window_.reset();
}

namespace {

QtMessageHandler toolkit_messages = nullptr;

// A fatal toolkit error while the program starts (no usable display: the platform
// plugin fails in QApplication's constructor) ends as every other start-up failure
// does, with status 1 and its text, instead of an abort.
void start_up_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        toolkit_messages(type, context, message);
        return;
    }
    std::cerr << "Error: " << message.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString() << std::endl;
    std::_Exit(1);
}

}  // namespace

int run_app(int argc, char** argv) {
    toolkit_messages = qInstallMessageHandler(start_up_message);
    QApplication app(argc, argv);
    // A hidden window (in the tray) does not end the program; only a quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Easelry"));
    QApplication::setApplicationVersion(QString::fromLatin1(log::kVersion));
    ShellOptions options;
    options.arguments = QApplication::arguments();
    options.desktop = std::make_shared<desktop::SystemDesktop>();
    Shell shell(std::move(options));
    auto started = shell.start();
    qInstallMessageHandler(toolkit_messages);
    if (!started) {
        std::cerr << "Error: " << started.error().text << '\n';
        return 1;
    }
    if (*started == Shell::Started::Ended) return 0;
    return shell.run();
}

}  // namespace easelry::shell
