// The build date that the libraries' version strings carry: the last-write time of the file of
// the library (or program) this code is linked into, in local time as "%Y/%m/%d %H:%M:%S".
// The text lives in one static buffer that the next call overwrites: calls must not overlap.
// When the file cannot be found or read, the text is empty.
#pragma once

const char* GetModuleBuildDate();
