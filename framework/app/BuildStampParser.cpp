/*
 * Turns a build-stamp block into the fields of a BuildStampInfo. parse() takes the size, reads the
 * version and then loops over one-character tags, handing the same reader to the method for each
 * tag, so every method must consume exactly its own value. Results go straight into the info, with
 * no rollback.
 */
#include "framework/app/BuildStampParser.h"

#include "platform/kvutils/MemoryStream.h"
#include "platform/kvutils/StringConversion.h"

#include <cstring>
#include <string>

namespace ORV {

namespace {

// The stream over a block starts after its size and its reserved 0, so the first value
// read is the stamp version.
constexpr std::size_t streamStart = 8;

// A string of zero bytes leaves the member at its default.
bool readText(KVutils::MemoryStreamReader& reader, std::wstring& member)
{
    std::string text;
    if (!reader.readString(text))
        return false;
    // Conversion happens only for text that is present, yet the read counts as a success either
    // way.
    if (!text.empty())
        member = KVutils::stringToWstring(text);
    return true;
}

} // namespace

BuildStampParser::BuildStampParser(void* block, BuildStampInfo& info)
    : m_block(block)
    , m_info(info)
{
}

std::int32_t BuildStampParser::getBuildStampSize() const
{
    if (m_block == nullptr)
        return 0;
    unsigned char bytes[4];
    std::memcpy(bytes, m_block, 4);
    // Built byte by byte, so neither alignment nor the machine's byte order matters: 10 01 00 00
    // in hex gives 0x110 = 272.
    return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8
        | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

bool BuildStampParser::parse()
{
    const std::int32_t size = getBuildStampSize();
    // Covers a null block, and a top bit that makes the size negative.
    if (size <= 0)
        return false;
    const KVutils::MemoryStream stream(m_block, static_cast<std::size_t>(size));
    KVutils::MemoryStreamReader reader(stream, streamStart);
    // Must come before the tags, since the layout of 'S' depends on it.
    if (!reader.readInt(m_info.m_buildStampVersion))
        return false;
    char tag = 0;
    if (!reader.readChar(tag))
        return false;
    while (tag != 'E') {
        bool ok = true;
        switch (tag) {
        case 'D': ok = readDate(reader); break;
        case 'T': ok = readTime(reader); break;
        case 'H': ok = readBuildHostInfo(reader); break;
        case 'S': ok = readSubversionInfo(reader); break;
        case 'I': ok = readBuildSpec(reader); break;
        case 'K': ok = readBuildID(reader); break;
        case 'N': ok = readBuildNumber(reader); break;
        default: break; // an unknown byte carries no value
        }
        // Fetches the next tag; running out of data before 'E' is a failure.
        if (!ok || !reader.readChar(tag))
            return false;
    }
    return true;
}

bool BuildStampParser::readDate(KVutils::MemoryStreamReader& reader)
{
    return readText(reader, m_info.m_buildDate);
}

bool BuildStampParser::readTime(KVutils::MemoryStreamReader& reader)
{
    return readText(reader, m_info.m_buildTime);
}

bool BuildStampParser::readBuildHostInfo(KVutils::MemoryStreamReader& reader)
{
    return readText(reader, m_info.m_buildHost);
}

bool BuildStampParser::readSubversionInfo(KVutils::MemoryStreamReader& reader)
{
    // Version 1 holds a string and the number, version 2 adds the codeline, and from 3 on the
    // leading string is gone. It is read here just to move past it.
    if (m_info.m_buildStampVersion < 3) {
        std::string dropped;
        if (!reader.readString(dropped))
            return false;
    }
    if (!reader.readInt(m_info.m_revisionNumber))
        return false;
    if (m_info.m_buildStampVersion > 1)
        return readText(reader, m_info.m_codeline);
    return true;
}

bool BuildStampParser::readBuildSpec(KVutils::MemoryStreamReader& reader)
{
    return readText(reader, m_info.m_buildSpec);
}

bool BuildStampParser::readBuildID(KVutils::MemoryStreamReader& reader)
{
    return readText(reader, m_info.m_buildID);
}

bool BuildStampParser::readBuildNumber(KVutils::MemoryStreamReader& reader)
{
    return reader.readInt(m_info.m_buildNumber);
}

} // namespace ORV
