#include "editor/controls/InvalidParameter.h"

#include <string>

#include "platform/MessageBox.h"

void ShowInvalidParameter(int minimum, int maximum)
{
    const std::string text =
        "Invalid Parameter !\n\nmin : " + std::to_string(minimum) + ", max : " + std::to_string(maximum);
    cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}
