#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

// The records of the window's lists, one struct per kind of row. Role names are the
// rows' field names in lowerCamelCase.
namespace easelry::shell {

// One discovered television.
struct TvListItem {
    QString details;
    QString address;
    QString name;
    bool is_frame = false;
    bool reachable = false;

    enum Role { DetailsRole = Qt::UserRole + 1, AddressRole, NameRole, IsFrameRole, ReachableRole };
    static QHash<int, QByteArray> role_names();
    QVariant value(int role) const;
    bool operator==(const TvListItem&) const = default;
};

// One collection.
struct CollectionItem {
    QString folder;
    QString name;
    int image_count = 0;
    bool in_rotation = false;

    enum Role { FolderRole = Qt::UserRole + 1, NameRole, ImageCountRole, InRotationRole };
    static QHash<int, QByteArray> role_names();
    QVariant value(int role) const;
    bool operator==(const CollectionItem&) const = default;
};

// One image tile of the picked collection. `thumbnail` is an image source for QML
// (empty when there is none).
struct ImageItem {
    QString collection;
    QString dimensions;
    QString file_name;
    QString history;
    QString path;
    QString thumbnail;
    bool on_tv = false;
    bool selected = false;
    // The file cannot be read or decoded: `dimensions` says so instead.
    bool unreadable = false;

    enum Role {
        CollectionRole = Qt::UserRole + 1,
        DimensionsRole,
        FileNameRole,
        HistoryRole,
        PathRole,
        ThumbnailRole,
        OnTvRole,
        SelectedRole,
        UnreadableRole
    };
    static QHash<int, QByteArray> role_names();
    QVariant value(int role) const;
    bool operator==(const ImageItem&) const = default;
};

// One artwork on the television. `index` is the row's place in the whole artwork list
// (also inside a grid row); QML sees it as `artworkIndex`, since a delegate's own
// `index` is its place in the model at hand.
struct TvArtworkItem {
    QString content_id;
    QString details;
    QString matte_id;
    QString matte_label;
    QString status = QStringLiteral("Loading...");
    QString thumbnail;
    int index = 0;
    bool displayed_now = false;
    bool owned = false;

    enum Role {
        ContentIdRole = Qt::UserRole + 1,
        DetailsRole,
        MatteIdRole,
        MatteLabelRole,
        StatusRole,
        ThumbnailRole,
        ArtworkIndexRole,
        DisplayedNowRole,
        OwnedRole
    };
    static QHash<int, QByteArray> role_names();
    QVariant value(int role) const;
    bool operator==(const TvArtworkItem&) const = default;
};

// One line of a list of texts (the "Move to" list). QML sees `text`, and `modelData`.
struct TextItem {
    QString text;

    enum Role { TextRole = Qt::UserRole + 1 };
    static QHash<int, QByteArray> role_names();
    QVariant value(int role) const;
    bool operator==(const TextItem&) const = default;
};

}  // namespace easelry::shell
