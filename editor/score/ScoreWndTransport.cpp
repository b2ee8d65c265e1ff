// The score window's transport and playback.
#include "editor/score/ScoreWnd.h"

bool CScoreWnd::OnTransportCommand(int id)
{
    (void)id;
    return false;
}
