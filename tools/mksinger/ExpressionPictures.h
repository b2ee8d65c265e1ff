// The button pictures of the expression items (PNG files drawn by
// resources/icons/draw_buttons.py), compiled into the builder, each under its file name: the
// name of the item's preset with ".png". Constant data; any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace cx::singer {

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    size_t size;
};

const std::vector<EmbeddedFile>& ExpressionPictures();

}  // namespace cx::singer
