#include "vsbridge/KVVSDTEExport.h"
