#pragma once
// The Russian keyboard layout (ЙЦУКЕН) over the Latin one (QWERTY): which Cyrillic letter each
// key carries. It lets the menus' Cyrillic accelerator letters answer while the Latin layout is
// active, by the key the letter is printed on.

namespace KeyboardLayout {

// The Cyrillic capital (Unicode) on the key that types `latin` in the Latin layout, either case;
// 0 for a key that carries no Cyrillic letter.
char16_t RussianLetterOnKey(char latin);

} // namespace KeyboardLayout
