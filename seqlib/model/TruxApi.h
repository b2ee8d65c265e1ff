// Visibility of the sequence class library's classes: the library exports whole classes, so
// every class the editor uses is marked TRUX_API; everything else stays hidden.
#pragma once

#define TRUX_API __attribute__((visibility("default")))
