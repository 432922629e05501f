#pragma once
// Menu accelerators that answer in either keyboard layout. Qt matches an accelerator by the
// character a key types, so the Cyrillic letters of the menus answer only while the Russian
// layout is active. This turns Alt and a key of the Latin layout into the Cyrillic letter that
// key carries in the Russian one: Alt+A opens "&Файл". A key whose own Latin letter is an
// accelerator in the same menu keeps it.

#include <QObject>
#include <initializer_list>

class QEvent;
class QMainWindow;
class QMenu;

class TLayoutAccelerators : public QObject {
public:
    // Watches `window` and its menu bar with every menu on it, and the popup menus `popups`.
    TLayoutAccelerators(QMainWindow& window, std::initializer_list<QMenu*> popups);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow& Window;
};
