// A test's temporary folder: made fresh, removed with everything in it (however deep, whatever
// its permissions) when it goes.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "remove_tree.h"

namespace test_trees {

class CTempDir {
public:
    // A folder named "tv-XXXXXX" under strBase, by default under $TMPDIR (or /tmp). Path() is
    // empty when it could not be made.
    explicit CTempDir(const std::string& strBase = {})
    {
        const char* pszTmp = std::getenv("TMPDIR");
        const std::string strIn = !strBase.empty() ? strBase : pszTmp != nullptr && *pszTmp ? pszTmp : "/tmp";
        std::string strTemplate = strIn + "/tv-XXXXXX";
        if (::mkdtemp(strTemplate.data()) != nullptr) m_strPath = strTemplate;
    }
    ~CTempDir()
    {
        if (!m_strPath.empty()) RemoveTree(m_strPath);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& strName) const { return m_strPath + "/" + strName; }

private:
    std::string m_strPath;
};

}  // namespace test_trees
