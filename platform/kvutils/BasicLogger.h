#pragma once

// The logging interface every part of the program logs through. The framework's logger
// implements it; libraries that are handed a logger only see this face.

#include "platform/kvutils/KVUtilsExport.h"

#include <string>

namespace KVutils {

class KVUTILS_API BasicLogger
{
public:
    /// Message levels, passed as a plain int; other values are allowed and carry no name.
    enum Level { Info = 0, Warning = 1, Error = 2, Debug = 3, StdOut = 4 };

    virtual ~BasicLogger();

    /// One message of wide text; null is ignored. The one operation every logger must give.
    virtual void log(int level, const wchar_t* text) = 0;
    /// One message of 8-bit (UTF-8) text; by default widened and logged as wide text.
    virtual void log(int level, const char* text);
    virtual void log(int level, const std::wstring& text);
    /// A message formatted with the project formatter (Format.h meanings), at most 1023
    /// characters; by default formatted and logged as wide text.
    virtual void logf(int level, const wchar_t* format, ...);
};

} // namespace KVutils
