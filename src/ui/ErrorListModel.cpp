#include "ErrorListModel.h"

#include "LogView.h"
#include "QtText.h"

int TErrorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(View.ErrorRows.size());
}

QVariant TErrorListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return {};
    return ToQString(View.ErrorEntry(static_cast<std::size_t>(index.row())));
}

void TErrorListModel::Reset() {
    beginResetModel();
    endResetModel();
}
