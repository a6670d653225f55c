#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

// The window's lists. Each list is one model object for the window's life: its rows
// are replaced or changed in place, never the model itself, so views keep their place.
namespace easelry::shell {

// What QML sees of every list: the rows with their role names and a row count.
class RowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();
};

// A list of plain row records. `Row` gives its roles (`role_names()`, roles from
// Qt::UserRole + 1), `value(role)` and equality.
template <class Row>
class RowListModel : public RowModel {
public:
    explicit RowListModel(QObject* parent = nullptr) : RowModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
        return rows_[static_cast<std::size_t>(index.row())].value(role);
    }

    QHash<int, QByteArray> roleNames() const override { return Row::role_names(); }

    const std::vector<Row>& rows() const { return rows_; }
    const Row* row_at(int index) const {
        if (index < 0 || index >= rowCount()) return nullptr;
        return &rows_[static_cast<std::size_t>(index)];
    }

    // Takes the new rows. The same number of rows changes only the rows that differ,
    // told as one change per run of neighbouring rows (Select all is one, not 10,000);
    // another number resets the list.
    void set_rows(std::vector<Row> rows) {
        if (rows.size() == rows_.size()) {
            // No run open is the largest size: an optional here draws a false
            // "may be used uninitialized" from the optimiser.
            constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
            std::size_t run = kNoRun;
            auto tell = [&](std::size_t end) {
                if (run != kNoRun) emit dataChanged(index(static_cast<int>(run)), index(static_cast<int>(end - 1)));
                run = kNoRun;
            };
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i] == rows_[i]) {
                    tell(i);
                    continue;
                }
                rows_[i] = std::move(rows[i]);
                if (run == kNoRun) run = i;
            }
            tell(rows.size());
            rows_changed();
            return;
        }
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        emit countChanged();
        rows_changed();
    }

    // As set_rows, but tells the views of every row, changed or not: for rows whose
    // views hold a state of their own (a switch the user flipped) that must follow.
    void replace_all(std::vector<Row> rows) {
        if (rows.size() != rows_.size() || rows.empty()) {
            set_rows(std::move(rows));
            return;
        }
        rows_ = std::move(rows);
        emit dataChanged(index(0), index(rowCount() - 1));
        rows_changed();
    }

    // Changes one row in place; false when there is no such row.
    bool set_row(int index_in_list, Row row) {
        if (index_in_list < 0 || index_in_list >= rowCount()) return false;
        auto& slot = rows_[static_cast<std::size_t>(index_in_list)];
        if (slot == row) return true;
        slot = std::move(row);
        QModelIndex at = index(index_in_list);
        emit dataChanged(at, at);
        rows_changed();
        return true;
    }

    void clear() { set_rows({}); }

protected:
    // After every change of the rows; for what a model derives from them.
    virtual void rows_changed() {}

private:
    std::vector<Row> rows_;
};

}  // namespace easelry::shell
