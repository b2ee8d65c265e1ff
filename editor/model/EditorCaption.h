// The caption of the editor's message boxes. Header only.
#pragma once

inline constexpr const char* kEditorCaption = "CANTORIX Editor";
