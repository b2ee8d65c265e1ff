// The demo song's conversion: a Standard MIDI File with lyric events opened as the editor opens
// a plain file, every track with notes taken, each with the singer its bank select (controller
// 32) and program change name, as the user would choose them in the Open Options dialog, its
// lyrics converted into phonetic symbols (a lyric its singer cannot say fails the run), moved
// by whole measures to start after the default pre-measures, and saved as a sequence MIDI file
// with the default stream settings. One thread; failures are
// reported in the text.
#pragma once

#include <string>

class CArdelDBManager;

// 0 on success; otherwise the reason in error.
int ConvertDemoSong(const std::string& in, const std::string& out, CArdelDBManager& database, std::string& error);
