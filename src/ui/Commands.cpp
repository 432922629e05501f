/*
 * Turns table rows into menu actions and keeps the rules of those that have any beside their
 * action. The two update methods walk that list later, so a rule has no effect until one of them
 * is called.
 */
#include "Commands.h"

#include "QtText.h"

void TCommands::Add(QMenu& menu, std::initializer_list<TCommand> rows, bool popup) {
    for (const TCommand& row : rows) {
        if (row.Caption == nullptr) {
            menu.addSeparator();
            continue;
        }
        QAction* item = Make(menu, row, popup);
        if (row.Item != nullptr)
            *row.Item = item;
        // The list holds bare pointers to actions the menu owns, so the menu must outlive the
        // updates.
        if (row.Enabled || row.Checked)
            Rules.push_back({item, row.Enabled, row.Checked});
    }
}

QAction* TCommands::Make(QMenu& menu, const TCommand& row, bool popup) {
    QAction* item = menu.addAction(Ru(row.Caption));
    if (row.Key != nullptr) {
        const QKeySequence key(QString::fromLatin1(row.Key));
        // Qt shows text after a tab in the shortcut column without registering the key.
        if (popup)
            item->setText(item->text() + "\t" + key.toString(QKeySequence::NativeText));
        else
            item->setShortcut(key);
    }
    if (row.Check != TCommand::TCheck::None) {
        item->setCheckable(true);
        item->setChecked(row.Check == TCommand::TCheck::On);
    }
    item->setEnabled(row.StartsEnabled);
    if (!row.Data.isEmpty())
        item->setData(row.Data);
    // Qt flips the mark before `triggered`, so the handler reads the new state from its item.
    if (row.Run)
        QObject::connect(item, &QAction::triggered, &Owner, [item, run = row.Run] { run(item); });
    return item;
}

void TCommands::UpdateEnabled() {
    for (const TRules& rules : Rules)
        if (rules.Enabled)
            rules.Item->setEnabled(rules.Enabled());
}

void TCommands::UpdateChecks() {
    // setChecked does not emit triggered, so refreshing a mark does not run the row's handler.
    for (const TRules& rules : Rules)
        if (rules.Checked)
            rules.Item->setChecked(rules.Checked());
}
