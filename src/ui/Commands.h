#pragma once
// The menus as tables of commands: each row is one item (its caption, key, check mark, enabled
// rule and the handler it runs), so that adding a command is adding a row. The form lists its
// rows; this unit makes the items, connects them and keeps their marks and enabled states.

#include <QAction>
#include <QMenu>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

// One row of a menu's table; a row without a caption is a separator.
struct TCommand {
    enum class TCheck { None, Off, On };
    // The form's member that keeps the item; none for a separator.
    QAction** Item = nullptr;
    const char* Caption = nullptr; // UTF-8
    // The item's key; a popup item only shows it beside its caption (the main menu's item
    // carries it, so that one press runs the handler once).
    const char* Key = nullptr;
    TCheck Check = TCheck::None;
    // Runs on a click, with the item (its check mark already flipped); none: the form reads the
    // mark when it needs it.
    std::function<void(QAction*)> Run{};
    // Whether the item can be chosen now; none: always. Asked by UpdateEnabled.
    std::function<bool()> Enabled{};
    // Its state until the rule is first asked.
    bool StartsEnabled = true;
    // Whether its mark is set; none: only a click sets it. Asked by UpdateChecks.
    std::function<bool()> Checked{};
    // What the handler needs to know of the item (the filter kinds it stands for).
    QString Data{};
};

class TCommands {
public:
    // `owner` holds the connections.
    explicit TCommands(QObject& owner) : Owner(owner) {}

    // Adds the rows to `menu`, in order. In a popup (`popup`), keys are only shown.
    void Add(QMenu& menu, std::initializer_list<TCommand> rows, bool popup = false);
    // Sets every item that has an enabled rule from it.
    void UpdateEnabled();
    // Sets every item that has a check rule from it.
    void UpdateChecks();

private:
    struct TRules {
        QAction* Item;
        std::function<bool()> Enabled;
        std::function<bool()> Checked;
    };
    QAction* Make(QMenu& menu, const TCommand& row, bool popup);

    QObject& Owner;
    std::vector<TRules> Rules;
};
