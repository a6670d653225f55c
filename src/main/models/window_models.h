#pragma once

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "main/models/row_model.h"
#include "main/models/window_rows.h"

// One model type per list of the window.
namespace easelry::shell {

// Each list declares `count` again: QML's tools do not follow a template base class
// up to RowModel.
class TvListModel : public RowListModel<TvListItem> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using RowListModel::RowListModel;
};

class CollectionListModel : public RowListModel<CollectionItem> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using RowListModel::RowListModel;
};

class ImageListModel : public RowListModel<ImageItem> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using RowListModel::RowListModel;
};

class TvArtworkListModel : public RowListModel<TvArtworkItem> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using RowListModel::RowListModel;
};

class TextListModel : public RowListModel<TextItem> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using RowListModel::RowListModel;
};

// The artwork grid: each row is itself a list of artwork tiles (role `tiles`). The row
// models belong to this model and are reused while the grid keeps its shape.
class ArtGridRowsModel : public RowModel {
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
