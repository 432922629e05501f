#include "LayoutAccelerators.h"

#include "KeyboardLayout.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// The accelerator letter of a caption, as Qt reads it: the capital after "&"; 0 for none.
char16_t Accelerator(const QAction* action) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
    return mnemonic.isEmpty() ? u'\0' : static_cast<char16_t>(mnemonic[0].key());
}

// The Cyrillic letter the event's key carries in the Russian layout, when the event comes from
// the Latin layout and `actions` hold that letter, and not the key's own, as an accelerator.
char16_t CyrillicAccelerator(const QKeyEvent& key, const QList<QAction*>& actions) {
    const int code = key.key();
    if (code <= 0 || code > 0x7F)
        return u'\0';
    const char latin = static_cast<char>(code);
    const char16_t letter = KeyboardLayout::RussianLetterOnKey(latin);
    if (letter == u'\0')
        return u'\0';
    const char16_t own = QChar(QLatin1Char(latin)).toUpper().unicode();
    bool found = false;
    for (const QAction* action : actions) {
        if (!action->isVisible())
            continue;
        const char16_t accelerator = Accelerator(action);
        if (accelerator == own)
            return u'\0';
        found = found || accelerator == letter;
    }
    return found ? letter : u'\0';
}

} // namespace

TLayoutAccelerators::TLayoutAccelerators(QMainWindow& window, std::initializer_list<QMenu*> popups)
    : QObject(&window), Window(window) {
    window.installEventFilter(this);
    QMenuBar* bar = window.menuBar();
    bar->installEventFilter(this);
    for (QAction* item : bar->actions())
        if (QMenu* menu = item->menu())
            menu->installEventFilter(this);
    for (QMenu* popup : popups)
        popup->installEventFilter(this);
}

bool TLayoutAccelerators::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QMenuBar* bar = Window.menuBar();
    if (watched == &Window) {
        // Alt and a key that reached the window unused: the menu of the bar it names opens.
        if (key->modifiers() != Qt::AltModifier)
            return false;
        const char16_t letter = CyrillicAccelerator(*key, bar->actions());
        if (letter == u'\0')
            return false;
        for (QAction* item : bar->actions())
            if (item->isVisible() && item->isEnabled() && Accelerator(item) == letter) {
                bar->setActiveAction(item);
                return true;
            }
        return false;
    }
    // An open menu, or the bar in keyboard mode: the key is passed on as the Cyrillic letter,
    // and the menu does with it what it does with a letter typed in the Russian layout.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr)
        return false;
    char16_t letter = CyrillicAccelerator(*key, widget->actions());
    // A letter no item of an open menu has may name another menu of the bar, which the menu
    // passes the key on to.
    if (letter == u'\0' && qobject_cast<QMenu*>(widget) != nullptr)
        letter = CyrillicAccelerator(*key, bar->actions());
    if (letter == u'\0')
        return false;
    QKeyEvent translated(QEvent::KeyPress, letter, key->modifiers(),
                         QString(QChar(letter)).toLower(), key->isAutoRepeat(), key->count());
    QApplication::sendEvent(widget, &translated);
    return true;
}
