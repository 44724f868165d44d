// VOLKIT's own names for the Windows error codes its calls meet, so that a failed effect in the
// log says why in the same words under Windows, Wine and the simulator (FormatMessage would give
// each system's own text, in its own language).
#pragma once

#include <string>

// "error 5, access denied"; "error 4321" for a code without a name here.
std::string ErrorText(long code);
