#include "ErrorListModel.h"

#include "LogView.h"
#include "QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QProxyStyle>

namespace {

// A drop-down list below the box, as on Windows. The popup style that some styles use instead
// measures the text of every entry before it opens: seconds for a log with many errors.
class TDropDownListStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int TErrorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Rows;
}

QVariant TErrorListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return {};
    // The view's rows were emptied (a close, the first load) with nothing to announce.
    if (static_cast<std::size_t>(index.row()) >= View.ErrorRows.size())
        return {};
    if (Frozen)
        return index.row() == FrozenRow ? FrozenText : QVariant();
    // Enough for any screen; a message of megabytes is never laid out whole.
    constexpr std::size_t MaxShownText = 2048;
    return ToQString(View.ErrorEntry(static_cast<std::size_t>(index.row()), MaxShownText));
}

void TErrorListModel::Reset() {
    beginResetModel();
    Rows = static_cast<int>(View.ErrorRows.size());
    endResetModel();
}

void TErrorListModel::Rebuilt(std::size_t kept) {
    const int rows = static_cast<int>(View.ErrorRows.size());
    if (kept != static_cast<std::size_t>(Rows) || rows < Rows)
        return Reset();
    if (rows == Rows)
        return;
    beginInsertRows({}, Rows, rows - 1);
    Rows = rows;
    endInsertRows();
}

void TErrorListModel::Freeze(int current) {
    FrozenRow = current;
    FrozenText = data(index(current), Qt::DisplayRole);
    Frozen = true;
}

void TErrorListModel::Thaw() {
    Frozen = false;
    FrozenText.clear();
}

QComboBox* MakeErrorListBox(TErrorListModel& model, QWidget* parent) {
    auto* box = new QComboBox(parent);
    auto* dropDownStyle = new TDropDownListStyle(QApplication::style()->name());
    dropDownStyle->setParent(box);
    box->setStyle(dropDownStyle);
    model.setParent(box);
    auto* view = new QListView(box);
    // Three hundred thousand entries are never measured one by one.
    view->setUniformItemSizes(true);
    box->setView(view);
    box->setModel(&model);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, Qt::red);
    palette.setColor(QPalette::ButtonText, Qt::red);
    box->setPalette(palette);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}
