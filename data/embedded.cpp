// Anchors the data library; the arrays come from generated sources.
#include "data/embedded.h"
