#include "framework/app/ORVCoreExport.h"
