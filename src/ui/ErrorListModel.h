#pragma once
// The entries of the error list, derived from the view on demand: three hundred thousand errors
// cost no widget items, only their grid rows.

#include <QAbstractListModel>

class TLogView;

class TErrorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TErrorListModel(const TLogView& view, QObject* parent = nullptr)
        : QAbstractListModel(parent), View(view) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The view's error rows were rebuilt.
    void Reset();

private:
    const TLogView& View;
};
