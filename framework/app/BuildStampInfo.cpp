/*
 * Gives a new info its starting values, which stay wherever a stamp supplies nothing: placeholder
 * texts, an empty build ID and -1 for the three numbers.
 */
#include "framework/app/BuildStampInfo.h"

namespace ORV {

BuildStampInfo::BuildStampInfo()
    : m_buildDate(L"Unknown date")
    , m_buildTime(L"Unknown time")
    , m_codeline(L"Unknown codeline")
    , m_buildHost(L"Unknown build host")
    , m_buildSpec(L"Untyped")
    , m_buildStampVersion(-1)
    , m_revisionNumber(-1)
    , m_buildNumber(-1)
{
}

BuildStampInfo::BuildStampInfo(const BuildStampInfo&) = default;
BuildStampInfo& BuildStampInfo::operator=(const BuildStampInfo&) = default;
BuildStampInfo::~BuildStampInfo() = default;

} // namespace ORV
