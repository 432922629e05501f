/*
 * Appends the marked-only word to a description while that filter is on.
 */
#include "MarkedFilter.h"

#include "Cp1251.h"

void TMarkedFilter::AppendDescription(std::string& description) const {
    static const std::string word = Cp1251::FromUtf8(" отмеченные");
    if (IsOn())
        description += word;
}
