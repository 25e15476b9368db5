// The console's texts are the program's CP866 texts (see text/text.h).
#pragma once

#include "text/text.h"
