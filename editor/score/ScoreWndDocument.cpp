// The score window's document and file commands.
#include "editor/score/ScoreWnd.h"

bool CScoreWnd::OnDocumentCommand(int id)
{
    (void)id;
    return false;
}
