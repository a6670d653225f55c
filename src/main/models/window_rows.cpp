/*
 * Maps each row record's fields to the roles QML binds by name: role_names gives each role number
 * its name, and value returns the field for a role number, or an empty QVariant for a role the
 * record lacks. RowListModel's data and roleNames call these two, so a field added to a record
 * needs its enum role, its name here and its case in value.
 */
#include "main/models/window_rows.h"

namespace easelry::shell {

// The names are what the QML delegates bind to, so renaming one here breaks those bindings.
QHash<int, QByteArray> TvListItem::role_names() {
    return {{DetailsRole, "details"},
            {AddressRole, "address"},
            {NameRole, "name"},
            {IsFrameRole, "isFrame"},
            {ReachableRole, "reachable"}};
}

QVariant TvListItem::value(int role) const {
    switch (role) {
        case DetailsRole: return details;
        case AddressRole: return address;
        case NameRole: return name;
        case IsFrameRole: return is_frame;
        case ReachableRole: return reachable;
        // An unknown role gives an invalid QVariant, which data() passes on unchanged.
        default: return {};
    }
}

QHash<int, QByteArray> CollectionItem::role_names() {
    return {{FolderRole, "folder"}, {NameRole, "name"}, {ImageCountRole, "imageCount"}, {InRotationRole, "inRotation"}};
}

QVariant CollectionItem::value(int role) const {
    switch (role) {
        case FolderRole: return folder;
        case NameRole: return name;
        case ImageCountRole: return image_count;
        case InRotationRole: return in_rotation;
        default: return {};
    }
}

// Nine roles, one per field, in the enum's order.
QHash<int, QByteArray> ImageItem::role_names() {
    return {{CollectionRole, "collection"},
            {DimensionsRole, "dimensions"},
            {FileNameRole, "fileName"},
            {HistoryRole, "history"},
            {PathRole, "path"},
            {ThumbnailRole, "thumbnail"},
            {OnTvRole, "onTv"},
            {SelectedRole, "selected"},
            {UnreadableRole, "unreadable"}};
}

QVariant ImageItem::value(int role) const {
    switch (role) {
        case CollectionRole: return collection;
        case DimensionsRole: return dimensions;
        case FileNameRole: return file_name;
        case HistoryRole: return history;
        case PathRole: return path;
        case ThumbnailRole: return thumbnail;
        case OnTvRole: return on_tv;
        case SelectedRole: return selected;
        case UnreadableRole: return unreadable;
        default: return {};
    }
}

QHash<int, QByteArray> TvArtworkItem::role_names() {
    return {{ContentIdRole, "contentId"},
            {DetailsRole, "details"},
            {MatteIdRole, "matteId"},
            {MatteLabelRole, "matteLabel"},
            {StatusRole, "status"},
            {ThumbnailRole, "thumbnail"},
            {ArtworkIndexRole, "artworkIndex"},
            {DisplayedNowRole, "displayedNow"},
            {OwnedRole, "owned"}};
}

QVariant TvArtworkItem::value(int role) const {
    switch (role) {
        case ContentIdRole: return content_id;
        case DetailsRole: return details;
        case MatteIdRole: return matte_id;
        case MatteLabelRole: return matte_label;
        case StatusRole: return status;
        case ThumbnailRole: return thumbnail;
        // Role and field names differ only here: the field is `index`, the role `artworkIndex`.
        case ArtworkIndexRole: return index;
        case DisplayedNowRole: return displayed_now;
        case OwnedRole: return owned;
        default: return {};
    }
}

QHash<int, QByteArray> TextItem::role_names() { return {{TextRole, "text"}}; }

// One role only; any other role, Qt::DisplayRole included, gives an invalid QVariant.
QVariant TextItem::value(int role) const { return role == TextRole ? QVariant(text) : QVariant(); }

}  // namespace easelry::shell
