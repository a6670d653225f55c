#pragma once

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "main/models/row_model.h"
#include "main/models/window_rows.h"

// One model type per list of the window.
namespace easelry::shell {

// moc and the QML tools see a list's QObject base, by its full name (the type
// registrar does not look names up in the namespace): the template in between adds no
// meta-object, so the lists' `count` and their QObject nature reach the linter.
#ifdef Q_MOC_RUN
#define EASELRY_ROW_LIST(Row) easelry::shell::RowModel
#else
#define EASELRY_ROW_LIST(Row) RowListModel<Row>
#endif

class TvListModel : public EASELRY_ROW_LIST(TvListItem) {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using RowListModel::RowListModel;
};

class CollectionListModel : public EASELRY_ROW_LIST(CollectionItem) {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using RowListModel::RowListModel;
};

class ImageListModel : public EASELRY_ROW_LIST(ImageItem) {
    Q_OBJECT
    QML_ANONYMOUS
    // How many of the listed rows are selected.
    Q_PROPERTY(int selectedCount READ selected_count NOTIFY selectedCountChanged)
public:
    using RowListModel::RowListModel;

    int selected_count() const { return selected_count_; }

signals:
    void selectedCountChanged();

protected:
    void rows_changed() override;

private:
    int selected_count_ = 0;
};

class TvArtworkListModel : public EASELRY_ROW_LIST(TvArtworkItem) {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using RowListModel::RowListModel;
};

class TextListModel : public EASELRY_ROW_LIST(TextItem) {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using RowListModel::RowListModel;
};

// The artwork grid: each row is itself a list of artwork tiles (role `tiles`). The row
// models belong to this model and are reused while the grid keeps its shape.
class ArtGridRowsModel : public easelry::shell::RowModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { TilesRole = Qt::UserRole + 1 };

    explicit ArtGridRowsModel(QObject* parent = nullptr);
    ~ArtGridRowsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The tiles of one grid row; nullptr past the end.
    TvArtworkListModel* row_at(int index) const;

    void set_rows(std::vector<std::vector<TvArtworkItem>> rows);
    void clear() { set_rows({}); }

private:
    std::vector<std::unique_ptr<TvArtworkListModel>> rows_;
};

}  // namespace easelry::shell
