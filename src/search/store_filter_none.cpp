// The store's term filter where it is not built (Windows): no store has one. Opening one always
// fails and building one writes nothing, so every answer comes from reading the whole store.
#include "search/store_filter.h"

bool GetStoreIdentity(const CString&, CStoreIdentity&) { return false; }

bool CStoreFilter::Open(const CString&, const CStoreIdentity&) { return false; }

std::vector<std::size_t> CStoreFilter::GetCandidates(std::string_view) const { return {}; }

bool CStoreFilter::Build(const CString&, const CStoreIdentity&, std::string_view) { return false; }

std::string CStoreFilter::PathFor(const CString& strStore) { return strStore.Str() + ".grams"; }

CStoreFilter::~CStoreFilter() = default;
