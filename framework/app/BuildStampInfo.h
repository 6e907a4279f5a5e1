/*
 * Keeps the facts of one build as plain values behind read-only getters, with BuildStampParser as
 * the friend that fills them in. A parse overwrites just the fields its block carries, so a getter
 * may still return its default afterwards. Validity depends on the version alone, which is read
 * first, so it can hold even when the rest of the parse failed.
 */
#pragma once

// The build facts an installed build carries in its executable.

#include "framework/app/ORVCoreExport.h"

#include <cstdint>
#include <string>

namespace ORV {

class ORVCORE_API BuildStampInfo
{
public:
    BuildStampInfo();
    BuildStampInfo(const BuildStampInfo&);
    BuildStampInfo& operator=(const BuildStampInfo&);
    ~BuildStampInfo();

    const std::wstring& getBuildDate() const { return m_buildDate; }
    const std::wstring& getBuildTime() const { return m_buildTime; }
    const std::wstring& getCodeline() const { return m_codeline; }
    const std::wstring& getBuildHost() const { return m_buildHost; }
    const std::wstring& getBuildSpec() const { return m_buildSpec; }
    const std::wstring& getBuildID() const { return m_buildID; }
    std::int32_t getBuildStampVersion() const { return m_buildStampVersion; }
    std::int32_t getRevisionNumber() const { return m_revisionNumber; }
    std::int32_t getBuildNumber() const { return m_buildNumber; }

    /// True once a stamp with a version above 0 was read.
    bool isValid() const { return m_buildStampVersion > 0; }

private:
    friend class BuildStampParser;

    std::wstring m_buildDate;
    std::wstring m_buildTime;
    std::wstring m_codeline;
    std::wstring m_buildHost;
    std::wstring m_buildSpec;
    // The one text without a placeholder: empty means no ID was read.
    std::wstring m_buildID;
    std::int32_t m_buildStampVersion;
    std::int32_t m_revisionNumber;
    std::int32_t m_buildNumber;
};

} // namespace ORV
