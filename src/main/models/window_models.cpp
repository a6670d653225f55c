/*
 * Gives behaviour beyond RowListModel to two models: the image list keeps a selected count that
 * follows every change of its rows, and the artwork grid owns one tile list model per grid row and
 * hands each to QML as an object through its single `tiles` role. The grid reuses its row models
 * across set_rows calls, so a view bound to a grid row keeps it while the number of rows stays.
 */
#include "main/models/window_models.h"

namespace easelry::shell {

void ImageListModel::rows_changed() {
    int selected = 0;
    for (const ImageItem& row : rows())
        if (row.selected) ++selected;
    // Signals only on a real change of the count, so a set_rows that leaves the selection alone
    // emits nothing.
    if (selected == selected_count_) return;
    selected_count_ = selected;
    emit selectedCountChanged();
}

ArtGridRowsModel::ArtGridRowsModel(QObject* parent) : RowModel(parent) {}

ArtGridRowsModel::~ArtGridRowsModel() = default;

int ArtGridRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ArtGridRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (role != TilesRole) return {};
    // The row model stays owned by the grid; only its pointer is passed.
    return QVariant::fromValue<QObject*>(rows_[static_cast<std::size_t>(index.row())].get());
}

QHash<int, QByteArray> ArtGridRowsModel::roleNames() const { return {{TilesRole, "tiles"}}; }

TvArtworkListModel* ArtGridRowsModel::row_at(int index) const {
    if (index < 0 || index >= rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(index)].get();
}

void ArtGridRowsModel::set_rows(std::vector<std::vector<TvArtworkItem>> rows) {
    const int old_count = rowCount();
    const int new_count = static_cast<int>(rows.size());
    // Rows that stay keep their model and change in place.
    const int kept = std::min(old_count, new_count);
    for (int i = 0; i < kept; ++i)
        rows_[static_cast<std::size_t>(i)]->set_rows(std::move(rows[static_cast<std::size_t>(i)]));
    // Example: 5 rows to 3 changes rows 0–2 in place and removes 3–4; 3 rows to 5 changes 0–2 in
    // place and inserts 3–4 as new models.
    if (new_count < old_count) {
        beginRemoveRows(QModelIndex(), new_count, old_count - 1);
        rows_.resize(static_cast<std::size_t>(new_count));
        endRemoveRows();
        emit countChanged();
    } else if (new_count > old_count) {
        beginInsertRows(QModelIndex(), old_count, new_count - 1);
        for (int i = old_count; i < new_count; ++i) {
            auto tiles = std::make_unique<TvArtworkListModel>(this);
            tiles->set_rows(std::move(rows[static_cast<std::size_t>(i)]));
            rows_.push_back(std::move(tiles));
        }
        endInsertRows();
        emit countChanged();
    }
}

}  // namespace easelry::shell
