#pragma once

// Reads a build-stamp block: a 32-bit little-endian size (the whole block), a reserved 0,
// the stamp version, then tagged fields up to the tag 'E'. Nothing past the block's own
// size is ever read.

#include "framework/app/BuildStampInfo.h"
#include "framework/app/ORVCoreExport.h"

#include <cstdint>

namespace KVutils {
class MemoryStreamReader;
}

namespace ORV {

class ORVCORE_API BuildStampParser
{
public:
    /// Neither pointer is owned; both must outlive the parser.
    BuildStampParser(void* block, BuildStampInfo& info);

    /// The block's first field; 0 for a null block.
    std::int32_t getBuildStampSize() const;
    /// Fills the info; true when the end tag was reached. Fields read before a failure stay.
    bool parse();

private:
    bool readDate(KVutils::MemoryStreamReader& reader);
    bool readTime(KVutils::MemoryStreamReader& reader);
    bool readBuildHostInfo(KVutils::MemoryStreamReader& reader);
    bool readSubversionInfo(KVutils::MemoryStreamReader& reader);
    bool readBuildSpec(KVutils::MemoryStreamReader& reader);
    bool readBuildID(KVutils::MemoryStreamReader& reader);
    bool readBuildNumber(KVutils::MemoryStreamReader& reader);

    const void* m_block;
    BuildStampInfo& m_info;
};

} // namespace ORV
