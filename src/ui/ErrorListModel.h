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
    // Until Thaw, entries are not read from the view, whose rows may name records of a log
    // being loaded: the entry shown (`current`) keeps its text, the others show none.
    void Freeze(int current);
    void Thaw();

private:
    const TLogView& View;
    bool Frozen = false;
    int FrozenRow = -1;
    QVariant FrozenText;
};
