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
    g_instance = this;
}

WindowFacade::~WindowFacade() {
    if (g_instance == this) g_instance = nullptr;
}

WindowFacade* WindowFacade::instance() { return g_instance; }

void WindowFacade::set_hidden_text(const QString& secret) {
    hidden_ = secret.size() >= 6 ? secret : QString();
    setActivityLog(activity_log_);
    setStatusText(status_text_);
    setLastError(last_error_);
}

QString WindowFacade::without_hidden(const QString& text) const {
    if (hidden_.isEmpty() || !text.contains(hidden_)) return text;
    return QString(text).replace(hidden_, QStringLiteral("(hidden)"));
}

WindowFacade* WindowFacade::create(QQmlEngine*, QJSEngine*) {
    if (!g_instance) {
        qCritical("WindowFacade: the shell has not made the window facade before loading QML");
        return nullptr;
    }
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void WindowFacade::findTv() {
    if (callbacks_.find_tv) callbacks_.find_tv();
}

void WindowFacade::connectTv() {
    if (callbacks_.connect_tv) callbacks_.connect_tv();
}

void WindowFacade::useDiscoveredTv(int row) {
    if (callbacks_.use_discovered_tv) callbacks_.use_discovered_tv(row);
}

void WindowFacade::setArtMode(bool on) {
    if (callbacks_.set_art_mode) callbacks_.set_art_mode(on);
}

void WindowFacade::readArtSettings() {
    if (callbacks_.read_art_settings) callbacks_.read_art_settings();
}

void WindowFacade::applyArtSetting(const QString& key, const QString& value) {
    if (callbacks_.apply_art_setting) callbacks_.apply_art_setting(key, value);
}

void WindowFacade::rescanLibrary() {
    if (callbacks_.rescan_library) callbacks_.rescan_library();
}

void WindowFacade::selectCollection(int row) {
    if (callbacks_.select_collection) callbacks_.select_collection(row);
}

void WindowFacade::refreshImageList() {
    if (callbacks_.refresh_image_list) callbacks_.refresh_image_list();
}

void WindowFacade::createCollection() {
    if (callbacks_.create_collection) callbacks_.create_collection();
}

void WindowFacade::renameCollection() {
    if (callbacks_.rename_collection) callbacks_.rename_collection();
}

void WindowFacade::deleteCollection() {
    if (callbacks_.delete_collection) callbacks_.delete_collection();
}

void WindowFacade::setCollectionRotation(int row, bool included) {
    if (callbacks_.set_collection_rotation) callbacks_.set_collection_rotation(row, included);
}

void WindowFacade::addImages() {
    if (callbacks_.add_images) callbacks_.add_images();
}

void WindowFacade::importFolder() {
    if (callbacks_.import_folder) callbacks_.import_folder();
}

void WindowFacade::removeImages() {
    if (callbacks_.remove_images) callbacks_.remove_images();
}

void WindowFacade::moveImages() {
    if (callbacks_.move_images) callbacks_.move_images();
}

void WindowFacade::setImageSelected(int row) {
    if (callbacks_.set_image_selected) callbacks_.set_image_selected(row);
}

void WindowFacade::setAllImagesSelected(bool selected) {
    if (callbacks_.set_all_images_selected) callbacks_.set_all_images_selected(selected);
}

void WindowFacade::uploadSelected(bool show_first) {
    if (callbacks_.upload_selected) callbacks_.upload_selected(show_first);
}

void WindowFacade::cancelAfterCurrentItem() {
    if (callbacks_.cancel_after_current_item) callbacks_.cancel_after_current_item();
}

void WindowFacade::refreshTvArt() {
    if (callbacks_.refresh_tv_art) callbacks_.refresh_tv_art();
}

void WindowFacade::syncCollections() {
    if (callbacks_.sync_collections) callbacks_.sync_collections();
}

void WindowFacade::mirrorCollections() {
    if (callbacks_.mirror_collections) callbacks_.mirror_collections();
}

void WindowFacade::deleteDuplicates() {
    if (callbacks_.delete_duplicates) callbacks_.delete_duplicates();
}

void WindowFacade::removeMattes() {
    if (callbacks_.remove_mattes) callbacks_.remove_mattes();
}

void WindowFacade::selectTvArtwork(int tile) {
    if (callbacks_.select_tv_artwork) callbacks_.select_tv_artwork(tile);
}

void WindowFacade::displayArtwork() {
    if (callbacks_.display_artwork) callbacks_.display_artwork();
}

void WindowFacade::deleteTvArtwork() {
    if (callbacks_.delete_tv_artwork) callbacks_.delete_tv_artwork();
}

void WindowFacade::artGridWidthChanged(double width) {
    if (callbacks_.art_grid_width_changed) callbacks_.art_grid_width_changed(width);
}

void WindowFacade::saveSettings() {
    if (callbacks_.save_settings) callbacks_.save_settings();
}

void WindowFacade::saveAutomation() {
    if (callbacks_.save_automation) callbacks_.save_automation();
}

void WindowFacade::runRotationNow() {
    if (callbacks_.run_rotation_now) callbacks_.run_rotation_now();
}

void WindowFacade::openDataFolder() {
    if (callbacks_.open_data_folder) callbacks_.open_data_folder();
}

void WindowFacade::openDownloadPage() {
    if (callbacks_.open_download_page) callbacks_.open_download_page();
}

}  // namespace easelry::shell
