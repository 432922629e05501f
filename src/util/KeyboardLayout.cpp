#include "KeyboardLayout.h"

#include <string_view>

namespace KeyboardLayout {

char16_t RussianLetterOnKey(char latin) {
    // The Latin layout's characters, and the letters on the same keys in the Russian one.
    static constexpr std::string_view Latin = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
    static constexpr std::u16string_view Russian = u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
    static_assert(Latin.size() == Russian.size());
    if (latin >= 'A' && latin <= 'Z')
        latin = static_cast<char>(latin - 'A' + 'a');
    const std::size_t at = Latin.find(latin);
    return at == std::string_view::npos ? u'\0' : Russian[at];
}

} // namespace KeyboardLayout
