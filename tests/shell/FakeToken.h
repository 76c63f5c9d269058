// The process token as the administrator check reads it, made up for a test:
// Everyone and a second group (Administrators for a member, else Users) with
// the given attributes, and the elevation (-1: the system cannot answer it).
#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

#include "core/SystemUtil.h"

struct TokenFacts {
    bool member = false;
    DWORD attributes = 0;
    int elevated = -1;
};

// A token with an administrator's groups in full, and one filtered for a
// program run without elevation (Administrators kept for deny only).
constexpr DWORD kGroupEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
constexpr TokenFacts kFullAdminToken = {true, kGroupEnabled | SE_GROUP_OWNER, 1};
constexpr TokenFacts kFilteredAdminToken = {true, SE_GROUP_USE_FOR_DENY_ONLY, 0};

// Replaces the token query of the administrator check while it lives.
class ScopedToken {
public:
    explicit ScopedToken(const TokenFacts& facts) : m_saved(CSystemUtil::s_getTokenInformation) {
        Set(facts);
        CSystemUtil::s_getTokenInformation = &Query;
    }
    ~ScopedToken() { CSystemUtil::s_getTokenInformation = m_saved; }

    void Set(const TokenFacts& facts) {
        s_facts = facts;
        s_asked.clear();
    }
    bool AskedFor(TOKEN_INFORMATION_CLASS what) const {
        for (TOKEN_INFORMATION_CLASS asked : s_asked)
            if (asked == what) return true;
        return false;
    }

private:
    static BOOL WINAPI Query(HANDLE, TOKEN_INFORMATION_CLASS what, LPVOID data, DWORD size, PDWORD needed) {
        s_asked.push_back(what);
        if (what == TokenElevation) {
            if (s_facts.elevated < 0 || size < sizeof(TOKEN_ELEVATION)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            static_cast<TOKEN_ELEVATION*>(data)->TokenIsElevated = static_cast<DWORD>(s_facts.elevated);
            *needed = sizeof(TOKEN_ELEVATION);
            return TRUE;
        }
        if (what != TokenGroups) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The list of two groups, then their SIDs.
        constexpr DWORD kSid = SECURITY_MAX_SID_SIZE;
        constexpr DWORD kTotal = sizeof(TOKEN_GROUPS) + sizeof(SID_AND_ATTRIBUTES) + 2 * kSid;
        *needed = kTotal;
        if (!data || size < kTotal) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        BYTE* bytes = static_cast<BYTE*>(data);
        auto* list = reinterpret_cast<SID_AND_ATTRIBUTES*>(bytes + offsetof(TOKEN_GROUPS, Groups));
        BYTE* sids = bytes + sizeof(TOKEN_GROUPS) + sizeof(SID_AND_ATTRIBUTES);
        DWORD sidSize = kSid;
        CreateWellKnownSid(WinWorldSid, nullptr, sids, &sidSize);
        sidSize = kSid;
        CreateWellKnownSid(s_facts.member ? WinBuiltinAdministratorsSid : WinBuiltinUsersSid, nullptr, sids + kSid,
                           &sidSize);
        static_cast<TOKEN_GROUPS*>(data)->GroupCount = 2;
        list[0] = {sids, kGroupEnabled};
        list[1] = {sids + kSid, s_facts.attributes};
        return TRUE;
    }

    static inline TokenFacts s_facts;
    static inline std::vector<TOKEN_INFORMATION_CLASS> s_asked;
    CSystemUtil::TokenInformationFn m_saved;
};
