#include "kvx2/src/KVX2Export.h"
