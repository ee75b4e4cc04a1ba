#include "provider/folder_query.h"

#include <algorithm>
#include <new>

#include "kit/exceptions.h"
#include "kit/lower.h"
#include "search/store_match.h"

std::vector<std::string> SplitTerms(const std::vector<std::string>& terms)
{
    std::vector<std::string> words;
    for (const std::string& strTerm : terms) {
        std::size_t nFrom = 0;
        while (nFrom <= strTerm.size()) {
            std::size_t nSpace = strTerm.find(' ', nFrom);
            if (nSpace == std::string::npos) nSpace = strTerm.size();
            if (nSpace > nFrom) words.push_back(strTerm.substr(nFrom, nSpace - nFrom));
            nFrom = nSpace + 1;
        }
    }
    return words;
}

CFolderAnswer MatchFolders(const std::string& strStore, const std::vector<std::string>& words, std::size_t nMax)
{
    CFolderAnswer answer;
    if (words.empty() || nMax == 0) return answer;
    std::vector<std::string> lowered;
    lowered.reserve(words.size());
    for (const std::string& strWord : words) lowered.push_back(ToLower(strWord));
    // The store is read for the longest word, the one its term index narrows most; the others
    // are then looked for in each match.
    const std::size_t nKey = static_cast<std::size_t>(
        std::max_element(lowered.begin(), lowered.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); }) -
        lowered.begin());
    std::string strLowered;
    try {
        MatchStoreFile(strStore, words[nKey], [&](std::string_view strEntry) {
            strLowered.clear();
            AppendLower(strEntry, strLowered);
            for (std::size_t i = 0; i < lowered.size(); ++i)
                if (i != nKey && strLowered.find(lowered[i]) == std::string::npos) return true;
            if (answer.paths.size() == nMax) {
                answer.bComplete = false;
                return false;
            }
            answer.paths.emplace_back(strEntry);
            return true;
        });
    } catch (const CError&) {
        // Missing, unreadable or damaged: the shell shows nothing of it.
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    return answer;
}

CFolderAnswer CFolderQuery::Match(const std::vector<std::string>& terms)
{
    std::vector<std::string> words = SplitTerms(terms);
    const std::optional<CFileIdentity> before = GetFileIdentity(m_strStore);
    if (m_bHaveLast && before && m_last.identity == before && m_lastWords == words) return m_last;

    CFolderAnswer answer = MatchFolders(m_strStore, words);
    ++m_nReads;
    // Kept for the next query only when the store is the same file before and after the read:
    // what was read is then that file's answer.
    const std::optional<CFileIdentity> after = GetFileIdentity(m_strStore);
    m_bHaveLast = before && after == before;
    answer.identity = m_bHaveLast ? before : std::nullopt;
    m_lastWords = std::move(words);
    m_last = answer;
    return answer;
}
