/*
 * Joins the heading, a blank line and both bounds into one text (1 and 16 end it in "min : 1, max
 * : 16"), then shows it with an OK button, an exclamation icon and an empty title.
 */
#include "editor/controls/InvalidParameter.h"

#include <string>

#include "platform/MessageBox.h"

void ShowInvalidRange(std::string_view what, int minimum, int maximum)
{
    const std::string text =
        std::string(what) + "\n\nmin : " + std::to_string(minimum) + ", max : " + std::to_string(maximum);
    cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

void ShowInvalidParameter(int minimum, int maximum)
{
    ShowInvalidRange("Invalid Parameter !", minimum, maximum);
}
