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

    /// One message of 8-bit text; null is ignored.
    virtual void log(int level, const char* text) = 0;
    /// One message of wide text; null is ignored.
    virtual void log(int level, const wchar_t* text) = 0;
    virtual void log(int level, const std::wstring& text) = 0;
    /// A message formatted with the project formatter (Format.h meanings).
    virtual void logf(int level, const wchar_t* format, ...) = 0;
};

} // namespace KVutils
