// Gives the shared test header a target to be compiled in.
#include "support/TestPch.h"
