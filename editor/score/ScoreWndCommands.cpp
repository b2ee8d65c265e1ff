// The score window's command table.
#include "editor/score/ScoreWnd.h"
