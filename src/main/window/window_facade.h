#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

#include "main/models/window_models.h"
#include "main/window/dialog_state.h"
#include "main/window/page_status.h"
#include "main/window/pages.h"
#include "main/window/shown_text.h"
#include "main/window/status_kind.h"

class QQmlEngine;
class QJSEngine;

// The window as the shell sees it: every public property of the main window with its
// default, every callback as a signal that the shell connects to its handler, and the
// window's lists as models that live as long as the facade. QML binds to it
// as the singleton WindowFacade; the shell's handlers read and write only this object,
// so they run without QML in tests.
namespace easelry::shell {

class WindowFacade : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString activityLog READ activityLog WRITE setActivityLog NOTIFY activityLogChanged)
    Q_PROPERTY(QString artApiVersion READ artApiVersion WRITE setArtApiVersion NOTIFY artApiVersionChanged)
    Q_PROPERTY(QString appVersion READ appVersion WRITE setAppVersion NOTIFY appVersionChanged)
    Q_PROPERTY(QString artApiStatus READ artApiStatus WRITE setArtApiStatus NOTIFY artApiStatusChanged)
    Q_PROPERTY(QString artModeState READ artModeState WRITE setArtModeState NOTIFY artModeStateChanged)
    Q_PROPERTY(bool artModeOn READ artModeOn WRITE setArtModeOn NOTIFY artModeOnChanged)
    Q_PROPERTY(QString artSettingsResponse READ artSettingsResponse WRITE setArtSettingsResponse NOTIFY
                   artSettingsResponseChanged)
    Q_PROPERTY(QString tvAuthentication READ tvAuthentication WRITE setTvAuthentication NOTIFY tvAuthenticationChanged)
    Q_PROPERTY(bool brightnessSensor READ brightnessSensor WRITE setBrightnessSensor NOTIFY brightnessSensorChanged)
    Q_PROPERTY(QString brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool batchRunning READ batchRunning WRITE setBatchRunning NOTIFY batchRunningChanged)
    Q_PROPERTY(easelry::shell::TextListModel* moveTargets READ moveTargets CONSTANT)
    Q_PROPERTY(easelry::shell::CollectionListModel* collections READ collections CONSTANT)
    Q_PROPERTY(QString dataFolder READ dataFolder WRITE setDataFolder NOTIFY dataFolderChanged)
    Q_PROPERTY(bool tvConnected READ tvConnected WRITE setTvConnected NOTIFY tvConnectedChanged)
    Q_PROPERTY(
        QString collectionsFolder READ collectionsFolder WRITE setCollectionsFolder NOTIFY collectionsFolderChanged)
    Q_PROPERTY(QString tvDeviceName READ tvDeviceName WRITE setTvDeviceName NOTIFY tvDeviceNameChanged)
    Q_PROPERTY(easelry::shell::TvListModel* discoveredTvs READ discoveredTvs CONSTANT)
    Q_PROPERTY(QString tvAddress READ tvAddress WRITE setTvAddress NOTIFY tvAddressChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString imageFilter READ imageFilter WRITE setImageFilter NOTIFY imageFilterChanged)
    Q_PROPERTY(easelry::shell::ImageListModel* images READ images CONSTANT)
    Q_PROPERTY(QString imageSummary READ imageSummary WRITE setImageSummary NOTIFY imageSummaryChanged)
    Q_PROPERTY(QString tvModel READ tvModel WRITE setTvModel NOTIFY tvModelChanged)
    Q_PROPERTY(
        QString motionSensitivity READ motionSensitivity WRITE setMotionSensitivity NOTIFY motionSensitivityChanged)
    Q_PROPERTY(QString sleepTimer READ sleepTimer WRITE setSleepTimer NOTIFY sleepTimerChanged)
    Q_PROPERTY(int targetCollection READ targetCollection WRITE setTargetCollection NOTIFY targetCollectionChanged)
    Q_PROPERTY(bool removeMatte READ removeMatte WRITE setRemoveMatte NOTIFY removeMatteChanged)
    Q_PROPERTY(easelry::shell::Pages::Page currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    // While the library is scanned: what the scan has done ("Indexing collections: ..."),
    // and its fraction (0 until the number of images is known). Empty otherwise.
    Q_PROPERTY(QString scanStatus READ scanStatus WRITE setScanStatus NOTIFY scanStatusChanged)
    Q_PROPERTY(float scanProgress READ scanProgress WRITE setScanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(QString tvReachable READ tvReachable WRITE setTvReachable NOTIFY tvReachableChanged)
    Q_PROPERTY(bool tvArtRefreshPending READ tvArtRefreshPending WRITE setTvArtRefreshPending NOTIFY
                   tvArtRefreshPendingChanged)
    Q_PROPERTY(int retentionCount READ retentionCount WRITE setRetentionCount NOTIFY retentionCountChanged)
    Q_PROPERTY(bool rotationEnabled READ rotationEnabled WRITE setRotationEnabled NOTIFY rotationEnabledChanged)
    Q_PROPERTY(QString rotationTime READ rotationTime WRITE setRotationTime NOTIFY rotationTimeChanged)
    // Why the last automation save refused the rotation time; empty while it stands.
    Q_PROPERTY(
        QString rotationTimeError READ rotationTimeError WRITE setRotationTimeError NOTIFY rotationTimeErrorChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(
        int selectedCollection READ selectedCollection WRITE setSelectedCollection NOTIFY selectedCollectionChanged)
    Q_PROPERTY(
        int selectedImageCount READ selectedImageCount WRITE setSelectedImageCount NOTIFY selectedImageCountChanged)
    Q_PROPERTY(
        QString selectedArtworkId READ selectedArtworkId WRITE setSelectedArtworkId NOTIFY selectedArtworkIdChanged)
    Q_PROPERTY(QString selectedArtworkDetails READ selectedArtworkDetails WRITE setSelectedArtworkDetails NOTIFY
                   selectedArtworkDetailsChanged)
    Q_PROPERTY(bool selectedArtworkOwned READ selectedArtworkOwned WRITE setSelectedArtworkOwned NOTIFY
                   selectedArtworkOwnedChanged)
    Q_PROPERTY(QString selectionOrder READ selectionOrder WRITE setSelectionOrder NOTIFY selectionOrderChanged)
    Q_PROPERTY(easelry::shell::Pages::Page shownPage READ shownPage WRITE setShownPage NOTIFY shownPageChanged)
    Q_PROPERTY(bool startMinimized READ startMinimized WRITE setStartMinimized NOTIFY startMinimizedChanged)
    Q_PROPERTY(bool startWithWindows READ startWithWindows WRITE setStartWithWindows NOTIFY startWithWindowsChanged)
    Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
    Q_PROPERTY(easelry::shell::StatusKind::Value statusKind READ statusKind WRITE setStatusKind NOTIFY statusKindChanged)
    Q_PROPERTY(bool pageTransition READ pageTransition WRITE setPageTransition NOTIFY pageTransitionChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(int totalImageCount READ totalImageCount WRITE setTotalImageCount NOTIFY totalImageCountChanged)
    Q_PROPERTY(easelry::shell::ArtGridRowsModel* artGridRows READ artGridRows CONSTANT)
    Q_PROPERTY(int artGridColumns READ artGridColumns WRITE setArtGridColumns NOTIFY artGridColumnsChanged)
    Q_PROPERTY(easelry::shell::TvArtworkListModel* tvArtworks READ tvArtworks CONSTANT)
    Q_PROPERTY(bool tvArtLoaded READ tvArtLoaded WRITE setTvArtLoaded NOTIFY tvArtLoadedChanged)
    Q_PROPERTY(bool thumbnailsLoaded READ thumbnailsLoaded WRITE setThumbnailsLoaded NOTIFY thumbnailsLoadedChanged)
    Q_PROPERTY(QString updateUrl READ updateUrl WRITE setUpdateUrl NOTIFY updateUrlChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion WRITE setAvailableVersion NOTIFY availableVersionChanged)
    Q_PROPERTY(easelry::shell::DialogState* dialog READ dialog CONSTANT)

public:
    // The facade is made by the shell (or a test), never by the QML engine.
    explicit WindowFacade(QObject* parent);
    ~WindowFacade() override;

    // The facade that exists now, handed to QML as its singleton.
    static WindowFacade* create(QQmlEngine* engine, QJSEngine* js_engine);
    static WindowFacade* instance();

    // A secret (the pairing token) that the status line, the last error and the
    // activity log never show: it is replaced by "(hidden)" wherever it would appear.
    // Texts shorter than six characters are not hidden (they would blot out words).
    void set_hidden_text(const QString& secret);
    DialogState* dialog() const { return dialog_; }

    // What each page shows of the jobs started on it; `page` is a Pages value (QML hands
    // it over as a number). The reporting page, whose status the window's report writes
    // too (setStatusText, ...): the page of the handler that runs, else the page whose
    // work the worker is doing (setWorkPage). A report for no page (Pages::kNoPage)
    // leaves every page as it is.
    Q_INVOKABLE easelry::shell::PageStatus* statusOf(int page) const;
    std::optional<Pages::Page> reportingPage() const { return reporting_override_ ? *reporting_override_ : work_page_; }
    // The reporting page's status, whatever it holds: what busy and progress write.
    PageStatus* reportingPageStatus() const;
    // The reporting page's status where a report's text, tone and cause may write it:
    // none while that page holds a failure of its own.
    PageStatus* reportingPageStatusUnlessHeld() const;
    // A report made for the reporting page itself (its handler or a dialog's answer)
    // ends the failure that page holds; the worker's reports leave it.
    void endHeldFailureIfOwnReport();
    // Writes the status of `page` alone, the window's status line staying as it is: what
    // a page shows of work that was not its own (the TV page follows the connection).
    // A page that holds a failure of its own keeps it.
    void setPageStatus(Pages::Page page, const QString& text, StatusKind::Value tone, const QString& cause = {});
    // Writes a failure to `page` that the page holds until the user's next job there, in
    // place of any it held before.
    void holdPageFailure(Pages::Page page, const QString& text, const QString& cause);
    // Ends `advice` wherever a page shows it: what it told to do is done.
    void endAdvice(const QString& advice);
    // The worker began work for `page`; the page whose work ended is no longer busy.
    void setWorkPage(std::optional<Pages::Page> page);
    // Set while a handler runs or a report that is not the worker's is made; the scope
    // (ReportFor, status_line.h) puts the one before back. Empty: no override, the
    // worker's page reports; holding Pages::kNoPage: the report is no page's.
    using ReportingOverride = std::optional<std::optional<Pages::Page>>;
    ReportingOverride reportingOverride() const { return reporting_override_; }
    void setReportingOverride(ReportingOverride value) { reporting_override_ = value; }

    QString activityLog() const { return activity_log_; }
    QString artApiVersion() const { return art_api_version_; }
    QString appVersion() const { return app_version_; }
    QString artApiStatus() const { return art_api_status_; }
    QString artModeState() const { return art_mode_state_; }
    bool artModeOn() const { return art_mode_on_; }
    QString artSettingsResponse() const { return art_settings_response_; }
    QString tvAuthentication() const { return tv_authentication_; }
    bool brightnessSensor() const { return brightness_sensor_; }
    QString brightness() const { return brightness_; }
    bool busy() const { return busy_; }
    bool batchRunning() const { return batch_running_; }
    TextListModel* moveTargets() const { return move_targets_; }
    CollectionListModel* collections() const { return collections_; }
    QString dataFolder() const { return data_folder_; }
    bool tvConnected() const { return tv_connected_; }
    QString collectionsFolder() const { return collections_folder_; }
    QString tvDeviceName() const { return tv_device_name_; }
    TvListModel* discoveredTvs() const { return discovered_tvs_; }
    QString tvAddress() const { return tv_address_; }
    QString lastError() const { return last_error_; }
    QString imageFilter() const { return image_filter_; }
    ImageListModel* images() const { return images_; }
    QString imageSummary() const { return image_summary_; }
    QString tvModel() const { return tv_model_; }
    QString motionSensitivity() const { return motion_sensitivity_; }
    QString sleepTimer() const { return sleep_timer_; }
    int targetCollection() const { return target_collection_; }
    bool removeMatte() const { return remove_matte_; }
    Pages::Page currentPage() const { return current_page_; }
    float progress() const { return progress_; }
    QString scanStatus() const { return scan_status_; }
    float scanProgress() const { return scan_progress_; }
    QString tvReachable() const { return tv_reachable_; }
    bool tvArtRefreshPending() const { return tv_art_refresh_pending_; }
    int retentionCount() const { return retention_count_; }
    bool rotationEnabled() const { return rotation_enabled_; }
    QString rotationTime() const { return rotation_time_; }
    QString rotationTimeError() const { return rotation_time_error_; }
    QString searchText() const { return search_text_; }
    int selectedCollection() const { return selected_collection_; }
    int selectedImageCount() const { return selected_image_count_; }
    QString selectedArtworkId() const { return selected_artwork_id_; }
    QString selectedArtworkDetails() const { return selected_artwork_details_; }
    bool selectedArtworkOwned() const { return selected_artwork_owned_; }
    QString selectionOrder() const { return selection_order_; }
    Pages::Page shownPage() const { return shown_page_; }
    bool startMinimized() const { return start_minimized_; }
    bool startWithWindows() const { return start_with_windows_; }
    QString statusText() const { return status_text_; }
    StatusKind::Value statusKind() const { return status_kind_; }
    bool pageTransition() const { return page_transition_; }
    QString theme() const { return theme_; }
    int totalImageCount() const { return total_image_count_; }
    ArtGridRowsModel* artGridRows() const { return art_grid_rows_; }
    int artGridColumns() const { return art_grid_columns_; }
    TvArtworkListModel* tvArtworks() const { return tv_artworks_; }
    bool tvArtLoaded() const { return tv_art_loaded_; }
    bool thumbnailsLoaded() const { return thumbnails_loaded_; }
    QString updateUrl() const { return update_url_; }
    QString availableVersion() const { return available_version_; }

    // The window's report of a job. Each of these five also writes the status of the
    // reporting page (reportingPage): busy and progress always; the text, the tone and,
    // under a failure, the cause unless the page holds a failure of its own, which the
    // page's own report ends first.
    void setStatusText(const QString& value) {
        assign(status_text_, shown_line(without_hidden(value)), &WindowFacade::statusTextChanged);
        endHeldFailureIfOwnReport();
        if (PageStatus* page = reportingPageStatusUnlessHeld()) page->setText(status_text_);
    }
    void setStatusKind(StatusKind::Value value) {
        assign(status_kind_, value, &WindowFacade::statusKindChanged);
        endHeldFailureIfOwnReport();
        if (PageStatus* page = reportingPageStatusUnlessHeld()) page->setTone(value, failure_cause());
    }
    void setLastError(const QString& value) {
        assign(last_error_, shown_line(without_hidden(value)), &WindowFacade::lastErrorChanged);
        endHeldFailureIfOwnReport();
        if (PageStatus* page = reportingPageStatusUnlessHeld(); page && page->tone() == StatusKind::Failed)
            page->setCause(failure_cause());
    }
    void setBusy(bool value) {
        assign(busy_, value, &WindowFacade::busyChanged);
        if (PageStatus* page = reportingPageStatus()) page->setBusy(value);
    }
    void setProgress(float value) {
        assign(progress_, value, &WindowFacade::progressChanged);
        if (PageStatus* page = reportingPageStatus()) page->setProgress(value);
    }

    void setActivityLog(const QString& value) {
        assign(activity_log_, without_hidden(value), &WindowFacade::activityLogChanged);
    }
    void setArtApiVersion(const QString& value) {
        assign(art_api_version_, shown_line(value), &WindowFacade::artApiVersionChanged);
    }
    void setAppVersion(const QString& value) { assign(app_version_, value, &WindowFacade::appVersionChanged); }
    void setArtApiStatus(const QString& value) { assign(art_api_status_, value, &WindowFacade::artApiStatusChanged); }
    void setArtModeState(const QString& value) {
        assign(art_mode_state_, shown_line(value), &WindowFacade::artModeStateChanged);
    }
    void setArtModeOn(bool value) { assign(art_mode_on_, value, &WindowFacade::artModeOnChanged); }
    void setArtSettingsResponse(const QString& value) {
        assign(art_settings_response_, shown_line(value), &WindowFacade::artSettingsResponseChanged);
    }
    void setTvAuthentication(const QString& value) {
        assign(tv_authentication_, shown_line(value), &WindowFacade::tvAuthenticationChanged);
    }
    void setBrightnessSensor(bool value) { assign(brightness_sensor_, value, &WindowFacade::brightnessSensorChanged); }
    void setBrightness(const QString& value) { assign(brightness_, value, &WindowFacade::brightnessChanged); }
    void setBatchRunning(bool value) { assign(batch_running_, value, &WindowFacade::batchRunningChanged); }
    void setDataFolder(const QString& value) {
        assign(data_folder_, shown_line(value), &WindowFacade::dataFolderChanged);
    }
    void setTvConnected(bool value) { assign(tv_connected_, value, &WindowFacade::tvConnectedChanged); }
    void setCollectionsFolder(const QString& value) {
        assign(collections_folder_, shown_line(value), &WindowFacade::collectionsFolderChanged);
    }
    void setTvDeviceName(const QString& value) {
        assign(tv_device_name_, shown_line(value), &WindowFacade::tvDeviceNameChanged);
    }
    void setTvAddress(const QString& value) { assign(tv_address_, value, &WindowFacade::tvAddressChanged); }
    void setImageFilter(const QString& value) { assign(image_filter_, value, &WindowFacade::imageFilterChanged); }
    void setImageSummary(const QString& value) {
        assign(image_summary_, shown_line(value), &WindowFacade::imageSummaryChanged);
    }
    void setTvModel(const QString& value) { assign(tv_model_, shown_line(value), &WindowFacade::tvModelChanged); }
    void setMotionSensitivity(const QString& value) {
        assign(motion_sensitivity_, value, &WindowFacade::motionSensitivityChanged);
    }
    void setSleepTimer(const QString& value) { assign(sleep_timer_, value, &WindowFacade::sleepTimerChanged); }
    void setTargetCollection(int value) { assign(target_collection_, value, &WindowFacade::targetCollectionChanged); }
    void setRemoveMatte(bool value) { assign(remove_matte_, value, &WindowFacade::removeMatteChanged); }
    void setCurrentPage(Pages::Page value) { assign(current_page_, value, &WindowFacade::currentPageChanged); }
    void setScanStatus(const QString& value) { assign(scan_status_, value, &WindowFacade::scanStatusChanged); }
    void setScanProgress(float value) { assign(scan_progress_, value, &WindowFacade::scanProgressChanged); }
    void setTvReachable(const QString& value) {
        assign(tv_reachable_, shown_line(value), &WindowFacade::tvReachableChanged);
    }
    void setTvArtRefreshPending(bool value) {
        assign(tv_art_refresh_pending_, value, &WindowFacade::tvArtRefreshPendingChanged);
    }
    void setRetentionCount(int value) { assign(retention_count_, value, &WindowFacade::retentionCountChanged); }
    void setRotationEnabled(bool value) { assign(rotation_enabled_, value, &WindowFacade::rotationEnabledChanged); }
    void setRotationTime(const QString& value) { assign(rotation_time_, value, &WindowFacade::rotationTimeChanged); }
    void setRotationTimeError(const QString& value) {
        assign(rotation_time_error_, value, &WindowFacade::rotationTimeErrorChanged);
    }
    void setSearchText(const QString& value) { assign(search_text_, value, &WindowFacade::searchTextChanged); }
    void setSelectedCollection(int value) {
        assign(selected_collection_, value, &WindowFacade::selectedCollectionChanged);
    }
    void setSelectedImageCount(int value) {
        assign(selected_image_count_, value, &WindowFacade::selectedImageCountChanged);
    }
    void setSelectedArtworkId(const QString& value) {
        assign(selected_artwork_id_, value, &WindowFacade::selectedArtworkIdChanged);
    }
    void setSelectedArtworkDetails(const QString& value) {
        assign(selected_artwork_details_, shown_line(value), &WindowFacade::selectedArtworkDetailsChanged);
    }
    void setSelectedArtworkOwned(bool value) {
        assign(selected_artwork_owned_, value, &WindowFacade::selectedArtworkOwnedChanged);
    }
    void setSelectionOrder(const QString& value) {
        assign(selection_order_, value, &WindowFacade::selectionOrderChanged);
    }
    void setShownPage(Pages::Page value) { assign(shown_page_, value, &WindowFacade::shownPageChanged); }
    void setStartMinimized(bool value) { assign(start_minimized_, value, &WindowFacade::startMinimizedChanged); }
    void setStartWithWindows(bool value) { assign(start_with_windows_, value, &WindowFacade::startWithWindowsChanged); }
    void setPageTransition(bool value) { assign(page_transition_, value, &WindowFacade::pageTransitionChanged); }
    void setTheme(const QString& value) { assign(theme_, value, &WindowFacade::themeChanged); }
    void setTotalImageCount(int value) { assign(total_image_count_, value, &WindowFacade::totalImageCountChanged); }
    void setArtGridColumns(int value) { assign(art_grid_columns_, value, &WindowFacade::artGridColumnsChanged); }
    void setTvArtLoaded(bool value) { assign(tv_art_loaded_, value, &WindowFacade::tvArtLoadedChanged); }
    void setThumbnailsLoaded(bool value) { assign(thumbnails_loaded_, value, &WindowFacade::thumbnailsLoadedChanged); }
    void setUpdateUrl(const QString& value) { assign(update_url_, value, &WindowFacade::updateUrlChanged); }
    void setAvailableVersion(const QString& value) {
        assign(available_version_, shown_line(value), &WindowFacade::availableVersionChanged);
    }

signals:
    // What the window asks of the shell: QML raises each like a method call, and the
    // shell connects each to its handler (src/main/registrations.cpp). A few read like
    // setters or change signals but are asks too: setArtMode, setCollectionRotation,
    // setImageSelected and setAllImagesSelected set nothing here (the shell's handler
    // does the work), and artGridWidthChanged reports the grid's new width to the shell.
    void findTv();
    void connectTv();
    void useDiscoveredTv(int row);
    void setArtMode(bool on);
    void readArtSettings();
    void applyArtSetting(const QString& key, const QString& value);
    void rescanLibrary();
    void selectCollection(int row);
    void refreshImageList();
    void createCollection();
    void renameCollection();
    void deleteCollection();
    void setCollectionRotation(int row, bool included);
    void addImages();
    void importFolder();
    void removeImages();
    void moveImages();
    void setImageSelected(int row);
    void setAllImagesSelected(bool selected);
    void uploadSelected(bool show_last);
    void cancelAfterCurrentItem();
    void refreshTvArt();
    // The refresh that showing the TV Art page starts: the user asked for nothing.
    void refreshTvArtOnShow();
    void syncCollections();
    void mirrorCollections();
    void deleteDuplicates();
    void removeMattes();
    void selectTvArtwork(int tile);
    void displayArtwork();
    void deleteTvArtwork();
    void artGridWidthChanged(double width);
    // The Settings page's save; saveAutomation() is the Automation page's.
    void saveSettings();
    void saveAutomation();
    void runRotationNow();
    void openDataFolder();
    void openDownloadPage();

    // Property changes.
    void activityLogChanged();
    void artApiVersionChanged();
    void appVersionChanged();
    void artApiStatusChanged();
    void artModeStateChanged();
    void artModeOnChanged();
    void artSettingsResponseChanged();
    void tvAuthenticationChanged();
    void brightnessSensorChanged();
    void brightnessChanged();
    void busyChanged();
    void batchRunningChanged();
    void dataFolderChanged();
    void tvConnectedChanged();
    void collectionsFolderChanged();
    void tvDeviceNameChanged();
    void tvAddressChanged();
    void lastErrorChanged();
    void imageFilterChanged();
    void imageSummaryChanged();
    void tvModelChanged();
    void motionSensitivityChanged();
    void sleepTimerChanged();
    void targetCollectionChanged();
    void removeMatteChanged();
    void currentPageChanged();
    void progressChanged();
    void scanStatusChanged();
    void scanProgressChanged();
    void tvReachableChanged();
    void tvArtRefreshPendingChanged();
    void retentionCountChanged();
    void rotationEnabledChanged();
    void rotationTimeChanged();
    void rotationTimeErrorChanged();
    void searchTextChanged();
    void selectedCollectionChanged();
    void selectedImageCountChanged();
    void selectedArtworkIdChanged();
    void selectedArtworkDetailsChanged();
    void selectedArtworkOwnedChanged();
    void selectionOrderChanged();
    void shownPageChanged();
    void startMinimizedChanged();
    void startWithWindowsChanged();
    void statusTextChanged();
    void statusKindChanged();
    void pageTransitionChanged();
    void themeChanged();
    void totalImageCountChanged();
    void artGridColumnsChanged();
    void tvArtLoadedChanged();
    void thumbnailsLoadedChanged();
    void updateUrlChanged();
    void availableVersionChanged();

private:
    QString without_hidden(const QString& text) const;
    void write_page_status(PageStatus& status, const QString& text, StatusKind::Value tone, const QString& cause);
    // The last error as a page's cause line: nothing for "None".
    QString failure_cause() const;

    template <class T>
    void assign(T& member, const T& value, void (WindowFacade::*changed)()) {
        if (member == value) return;
        member = value;
        emit(this->*changed)();
    }

    DialogState* dialog_;
    std::array<PageStatus*, Pages::kPageCount> page_status_{};
    std::optional<Pages::Page> work_page_;
    ReportingOverride reporting_override_;
    QString hidden_;

    QString activity_log_ = QStringLiteral("");
    QString art_api_version_ = QStringLiteral("Unknown");
    QString app_version_ = QStringLiteral("");
    QString art_api_status_ = QStringLiteral("Not checked");
    QString art_mode_state_ = QStringLiteral("Unknown");
    bool art_mode_on_ = false;
    QString art_settings_response_ = QStringLiteral("Not queried");
    QString tv_authentication_ = QStringLiteral("Not connected");
    bool brightness_sensor_ = false;
    QString brightness_ = QStringLiteral("0");
    bool busy_ = false;
    bool batch_running_ = false;
    TextListModel* move_targets_;
    CollectionListModel* collections_;
    QString data_folder_ = QStringLiteral("");
    bool tv_connected_ = false;
    QString collections_folder_ = QStringLiteral("");
    QString tv_device_name_ = QStringLiteral("Unknown");
    TvListModel* discovered_tvs_;
    QString tv_address_ = QStringLiteral("");
    QString last_error_ = QStringLiteral("None");
    QString image_filter_ = QStringLiteral("All artwork");
    ImageListModel* images_;
    QString image_summary_ = QStringLiteral("No library indexed");
    QString tv_model_ = QStringLiteral("Unknown");
    QString motion_sensitivity_ = QStringLiteral("2");
    QString sleep_timer_ = QStringLiteral("Off");
    int target_collection_ = -1;
    bool remove_matte_ = true;
    Pages::Page current_page_ = Pages::Tv;
    float progress_ = 0.0f;
    QString scan_status_;
    float scan_progress_ = 0.0f;
    QString tv_reachable_ = QStringLiteral("Not checked");
    bool tv_art_refresh_pending_ = false;
    int retention_count_ = 10;
    bool rotation_enabled_ = false;
    QString rotation_time_ = QStringLiteral("07:00");
    QString rotation_time_error_;
    QString search_text_ = QStringLiteral("");
    int selected_collection_ = -1;
    int selected_image_count_ = 0;
    QString selected_artwork_id_ = QStringLiteral("");
    QString selected_artwork_details_ = QStringLiteral("");
    bool selected_artwork_owned_ = false;
    QString selection_order_ = QStringLiteral("Random, no repeats");
    Pages::Page shown_page_ = Pages::Tv;
    bool start_minimized_ = false;
    bool start_with_windows_ = false;
    QString status_text_ = QStringLiteral("Ready");
    StatusKind::Value status_kind_ = StatusKind::Idle;
    bool page_transition_ = false;
    QString theme_ = QStringLiteral("System");
    int total_image_count_ = 0;
    ArtGridRowsModel* art_grid_rows_;
    int art_grid_columns_ = 2;
    TvArtworkListModel* tv_artworks_;
    bool tv_art_loaded_ = false;
    bool thumbnails_loaded_ = false;
    QString update_url_ = QStringLiteral("");
    QString available_version_ = QStringLiteral("");
};

}  // namespace easelry::shell
